#pragma once

#include "clients/ads/AdkCachedFile.h"

#include "os/core/pending_work.h"
#include "os/services/background_task.h"

#include <memory>
#include <optional>

class AdkClickTracker;

// Told once when a tracking ends; both optional.
class AdkClickTrackerDelegate {
public:
    virtual ~AdkClickTrackerDelegate() = default;
    virtual void trackerDidRedirect(AdkClickTracker& tracker, const std::optional<os::Url>& destination)
    {
        (void)tracker;
        (void)destination;
    }
    // No error for a final answer other than 200 and 304.
    virtual void trackerDidFailWithError(AdkClickTracker& tracker, const std::optional<os::Error>& error)
    {
        (void)tracker;
        (void)error;
    }
};

// Requests one tracking URL once: follows HTTP redirects, ends as a success
// at the first redirect that leaves HTTP (an application store's link)
// without following it, counts 200 and 304 as success and anything else as
// failure, and reports once. A background task is held while it runs, and
// pending work (os::PendingWork) for whoever drives the application. The
// body goes to a cached file of the tracker's own ("track-" names), so a
// tracker deleting it never deletes another owner's copy of the same URL.
// Main thread; the download runs on the main run loop.
class AdkClickTracker : public AdkCachedFileDelegate {
public:
    AdkClickTracker() = default;
    ~AdkClickTracker() override;
    AdkClickTracker(const AdkClickTracker&) = delete;
    AdkClickTracker& operator=(const AdkClickTracker&) = delete;

    // Trackings started while no background tasks were offered are still
    // running.
    static bool activeTrackings();
    // Test hook: whether the application offers background tasks (it does
    // unless turned off here).
    static void setBackgroundTasksOfferedForTesting(bool offered);

    AdkClickTrackerDelegate* delegate() const { return m_delegate; }
    void setDelegate(AdkClickTrackerDelegate* delegate) { m_delegate = delegate; }
    bool hasTracked() const { return m_hasTracked; }
    // The URL of the last request the download was about to send (the last
    // redirect target, a refused non-web one included).
    std::optional<os::Url> trackingURL() const;
    os::BackgroundTaskIdentifier backgroundTask() const { return m_backgroundTask; }

    void trackURL(const os::Url& url);
    // Abandons what runs: the download is cancelled, its file deleted, the
    // background task ended.
    void reset();

    std::optional<os::Error> cachedFileShouldRedirectToURL(AdkCachedFile& file, const os::Url& url) override;
    void cachedFileDownloadDidEnd(AdkCachedFile& file) override;
    void cachedFileDownloadDidFail(AdkCachedFile& file, const std::optional<os::Error>& error) override;

private:
    void beginBackgroundTask();
    void endBackgroundTask();
    void trackingEnded();

    AdkClickTrackerDelegate* m_delegate = nullptr;
    std::shared_ptr<AdkCachedFile> m_tracker;
    bool m_hasTracked = false;
    os::BackgroundTaskIdentifier m_backgroundTask = os::InvalidBackgroundTask;
    std::shared_ptr<os::PendingWork> m_work;
};
