/*
 * Fetches an album's thumbnails on a detached thread and passes them to the main thread one by
 * one, with a Handover holding the thread back until each is taken. The thread and the posted
 * tasks work on copies of the stop token and on shared pointers, never on the AlbumThumbnailLoop
 * itself, so they may outlive it.
 */
#include "share/AlbumThumbnailLoop.h"

#include "share/album_images.h"

#include "os/core/Thread.h"
#include "os/core/pending_work.h"

#include <condition_variable>
#include <mutex>

namespace {

// The hand-over of one thumbnail: the thread waits until the main thread
// has taken it, or the loop is stopped.
struct Handover {
    std::mutex mutex;
    // The _any variant is needed because its wait accepts a stop token.
    std::condition_variable_any taken;
    bool done = false;

    void markTaken()
    {
        std::lock_guard lock(mutex);
        done = true;
        taken.notify_all();
    }
    void waitUntilTaken(std::stop_token stop)
    {
        std::unique_lock lock(mutex);
        // Testing `done` also covers a markTaken() that ran before this wait began.
        taken.wait(lock, stop, [this] { return done; });
    }
};

void runLoop(std::stop_token stop, const std::vector<std::string>& urls,
    const std::shared_ptr<AlbumThumbnailLoop::Deliver>& deliver)
{
    for (size_t slot = 0; slot < urls.size() && !stop.stop_requested(); ++slot) {
        // Skipped slots keep their number: with slot 1 empty, slots 0 and 2 are delivered.
        if (urls[slot].empty())
            continue;
        std::shared_ptr<os::Image> thumbnail = share::fetchAlbumImage(urls[slot]);
        if (stop.stop_requested())
            return;
        // Shared, since after a stop the thread can leave while the posted task still has to call
        // markTaken().
        auto handover = std::make_shared<Handover>();
        os::performOnMainThread(
            [stop, deliver, handover, slot, thumbnail = std::move(thumbnail)]() mutable {
                if (!stop.stop_requested())
                    (*deliver)(static_cast<int>(slot), std::move(thumbnail));
                handover->markTaken();
            },
            false);
        handover->waitUntilTaken(stop);
    }
}

}

AlbumThumbnailLoop::AlbumThumbnailLoop(std::vector<std::string> thumbURLs, Deliver deliver)
{
    auto shared = std::make_shared<Deliver>(std::move(deliver));
    os::detachThread([stop = m_stop.get_token(), urls = std::move(thumbURLs), shared,
                         work = os::beginPendingWork()] { runLoop(stop, urls, shared); },
        "album thumbnails");
}

AlbumThumbnailLoop::~AlbumThumbnailLoop()
{
    stop();
}

void AlbumThumbnailLoop::stop()
{
    m_stop.request_stop();
}
