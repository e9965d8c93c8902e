/*
 * Follows a click URL through its redirects and tells the delegate where it led. trackURL()
 * fetches the URL as a cached file with this object as its delegate; the tracking ends at a final
 * answer, a failure or a redirect to a scheme that does not begin with "http". The first outcome
 * sets a flag that silences later ones until the next reset().
 */
#include "clients/ads/AdkClickTracker.h"

#include "clients/ads/AdkStatistics.h"

namespace {

// Trackings started while no background tasks were offered.
unsigned activeTrackingCount = 0;
bool backgroundTasksOffered = true;

constexpr std::string_view ErrorDomain = "Adk";
// Without a prefix, reset() would delete the copy that another cached file of the same URL relies
// on.
constexpr std::string_view FilePrefix = "track-";

}

AdkClickTracker::~AdkClickTracker()
{
    reset();
}

bool AdkClickTracker::activeTrackings()
{
    return activeTrackingCount != 0;
}

void AdkClickTracker::setBackgroundTasksOfferedForTesting(bool offered)
{
    backgroundTasksOffered = offered;
}

std::optional<os::Url> AdkClickTracker::trackingURL() const
{
    if (!m_tracker)
        return std::nullopt;
    // The last target asked for, which stays readable after the tracking has ended, until reset().
    return m_tracker->httpDestinationURL();
}

void AdkClickTracker::trackURL(const os::Url& url)
{
    // An earlier tracking is dropped without a report, and its copy is deleted.
    reset();
    beginBackgroundTask();
    m_work = os::beginPendingWork();
    m_tracker = std::make_shared<AdkCachedFile>(this, url, std::string(FilePrefix));
    m_tracker->validate();
}

void AdkClickTracker::reset()
{
    m_hasTracked = false;
    if (m_tracker) {
        // Cleared first, so that nothing reaches this object from a file that someone else still
        // holds.
        m_tracker->setDelegate(nullptr);
        m_tracker->invalidate();
        m_tracker.reset();
    }
    trackingEnded();
}

void AdkClickTracker::beginBackgroundTask()
{
    if (!backgroundTasksOffered) {
        ++activeTrackingCount;
        return;
    }
    // The tracking is abandoned when background time runs out.
    m_backgroundTask = os::beginBackgroundTask([this] { reset(); });
}

void AdkClickTracker::endBackgroundTask()
{
    if (m_backgroundTask != os::InvalidBackgroundTask) {
        os::endBackgroundTask(m_backgroundTask);
        // reset() comes through here again after a finished tracking; the cleared id keeps the
        // task from being ended twice.
        m_backgroundTask = os::InvalidBackgroundTask;
        return;
    }
    if (activeTrackingCount > 0)
        --activeTrackingCount;
}

void AdkClickTracker::trackingEnded()
{
    endBackgroundTask();
    m_work.reset();
}

std::optional<os::Error> AdkClickTracker::cachedFileShouldRedirectToURL(AdkCachedFile& file, const os::Url& url)
{
    std::string scheme = url.scheme();
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // "HTTPS" is lowered to "https" and followed; "tel" is not.
    if (scheme.rfind("http", 0) == 0)
        return std::nullopt;
    // Another application's link: the tracking is done; the stop that follows
    // comes after the end and is not reported.
    cachedFileDownloadDidEnd(file);
    return os::Error::withMessage(std::string(ErrorDomain), 0, "tracking ended at a link into another application");
}

void AdkClickTracker::cachedFileDownloadDidEnd(AdkCachedFile& file)
{
    if (m_hasTracked)
        return;
    m_hasTracked = true;
    // The statistics get the URL that was clicked, the delegate the one it led to. For a link into
    // another application that is the link itself, as the file records a target before asking
    // about it.
    if (file.sourceURL())
        AdkStatistics::sharedStatistics().addClickTrackingURL(*file.sourceURL());
    if (m_delegate)
        m_delegate->trackerDidRedirect(*this, trackingURL());
    trackingEnded();
}

void AdkClickTracker::cachedFileDownloadDidFail(AdkCachedFile&, const std::optional<os::Error>& error)
{
    if (m_hasTracked)
        return;
    m_hasTracked = true;
    if (m_delegate)
        m_delegate->trackerDidFailWithError(*this, error);
    trackingEnded();
}
