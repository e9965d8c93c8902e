/*
 * Each URL gets a tracker of its own, owned here and reporting back to the collection as its
 * delegate. Success and failure lead to the same deferred sweep, which drops the trackers that
 * have finished. Only the single-URL paths can send a URL through the shared statistics first, and
 * only when asked.
 */
#include "clients/ads/AdkClickTrackerCollection.h"

#include "clients/ads/AdkStatistics.h"

#include "os/core/RunLoop.h"

#include <algorithm>

AdkClickTrackerCollection& AdkClickTrackerCollection::sharedInstance()
{
    // Kept for the process: trackers still running at exit must not be
    // torn down after the libraries they use (the digest of their file's
    // name) were.
    static auto* collection = new AdkClickTrackerCollection;
    return *collection;
}

AdkClickTrackerCollection::~AdkClickTrackerCollection()
{
    // Trackers hold a bare pointer to this collection, so they are stopped before it goes.
    for (auto& tracker : m_trackers)
        tracker->reset();
}

void AdkClickTrackerCollection::trackURLs(const std::vector<Item>& items)
{
    for (const Item& item : items) {
        if (const os::Url* url = std::get_if<os::Url>(&item)) {
            start(*url);
            continue;
        }
        const os::Value& value = std::get<os::Value>(item);
        if (!value.isString())
            continue;
        if (std::optional<os::Url> url = os::Url::parse(value.asString()))
            start(*url);
    }
}

void AdkClickTrackerCollection::trackURL(const os::Url& url, bool appendSpamSignals)
{
    start(appendSpamSignals ? AdkStatistics::sharedStatistics().urlForClick(url) : url);
}

void AdkClickTrackerCollection::trackURLString(std::string_view text, bool appendSpamSignals)
{
    if (std::optional<os::Url> url = os::Url::parse(text))
        trackURL(*url, appendSpamSignals);
}

void AdkClickTrackerCollection::start(const os::Url& url)
{
    auto tracker = std::make_unique<AdkClickTracker>();
    tracker->setDelegate(this);
    AdkClickTracker& started = *tracker;
    // Stored before it starts, so the tracker already has its owner if a report comes early. The
    // reference stays good: moving the unique_ptr does not move the tracker.
    m_trackers.push_back(std::move(tracker));
    started.trackURL(url);
}

void AdkClickTrackerCollection::trackerDidRedirect(AdkClickTracker&, const std::optional<os::Url>&)
{
    scheduleCleanup();
}

void AdkClickTrackerCollection::trackerDidFailWithError(AdkClickTracker&, const std::optional<os::Error>&)
{
    scheduleCleanup();
}

void AdkClickTrackerCollection::scheduleCleanup()
{
    // Not now: the reporting tracker is still on the stack.
    std::weak_ptr<bool> alive = m_alive;
    os::RunLoop::current()->perform([this, alive] {
        if (alive.lock())
            cleanupTrackers();
    });
}

void AdkClickTrackerCollection::cleanupTrackers()
{
    // Removes all finished trackers at once; when two end in the same turn, the second clean-up
    // may find nothing left.
    std::erase_if(m_trackers, [](const std::unique_ptr<AdkClickTracker>& tracker) { return tracker->hasTracked(); });
}
