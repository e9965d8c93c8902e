#pragma once

#include "clients/ads/AdkClickTracker.h"

#include "os/core/Value.h"

#include <memory>
#include <variant>
#include <vector>

// Starts trackings and keeps them until they end: a finished tracker is let
// go (and its file deleted) one run-loop turn after its report. Main thread.
class AdkClickTrackerCollection : public AdkClickTrackerDelegate {
public:
    static AdkClickTrackerCollection& sharedInstance();

    AdkClickTrackerCollection() = default;
    ~AdkClickTrackerCollection() override;
    AdkClickTrackerCollection(const AdkClickTrackerCollection&) = delete;
    AdkClickTrackerCollection& operator=(const AdkClickTrackerCollection&) = delete;

    // One tracking per URL and per text that is a URL; other items are
    // skipped. Nothing is appended to these URLs.
    using Item = std::variant<os::Value, os::Url>;
    void trackURLs(const std::vector<Item>& items);
    // With `appendSpamSignals` the click is counted first and the URL goes
    // through the statistics' click rewriting.
    void trackURL(const os::Url& url, bool appendSpamSignals);
    void trackURLString(std::string_view text, bool appendSpamSignals);

    size_t trackerCount() const { return m_trackers.size(); }

    void trackerDidRedirect(AdkClickTracker& tracker, const std::optional<os::Url>& destination) override;
    void trackerDidFailWithError(AdkClickTracker& tracker, const std::optional<os::Error>& error) override;

private:
    void start(const os::Url& url);
    void scheduleCleanup();
    void cleanupTrackers();

    std::vector<std::unique_ptr<AdkClickTracker>> m_trackers;
    // Gone with the collection, so a clean-up scheduled before does nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
