#pragma once

// The album list's covers, loaded through the main run loop (never blocking
// it): a few at a time, the rest queued, each with the album pictures'
// time-out, so a stalled host delays only its own covers. Main thread only.

#include "os/core/pending_work.h"
#include "os/graphics/Image.h"
#include "os/net/UrlConnection.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AlbumCoverLoader {
public:
    static constexpr size_t MaxLoads = 4;
    // The cover, or null when the load failed, timed out or brought no
    // picture. Called on the main run loop, never from inside load().
    using Arrived = std::function<void(std::shared_ptr<os::Image>)>;

    AlbumCoverLoader() = default;
    // Cancels every load: nothing arrives any more.
    ~AlbumCoverLoader();
    AlbumCoverLoader(const AlbumCoverLoader&) = delete;
    AlbumCoverLoader& operator=(const AlbumCoverLoader&) = delete;

    // Queues the cover at `url`; false (and nothing arrives) for a URL that
    // cannot be fetched: empty, unreadable, not http or https.
    bool load(const std::string& url, Arrived arrived);
    void cancelAll();

    // Loads running or waiting.
    size_t pendingCount() const { return m_running.size() + m_waiting.size(); }

private:
    class Load;
    struct Waiting {
        os::UrlRequest request;
        Arrived arrived;
    };

    void startNext();
    void finished(Load& load, std::shared_ptr<os::Image> image);

    std::deque<Waiting> m_waiting;
    std::vector<std::shared_ptr<Load>> m_running;
};
