#pragma once

// The thumbnail loop of one opened album: a detached thread that fetches
// the thumbnails one at a time, in slot order (empty slots skipped, each
// fetch with the album pictures' time-out), and hands each to the main
// thread, waiting until it was taken before fetching the next.
//
// stop() (or the loop's end of life) is a cancellation token the thread
// tests before and after each fetch and while it waits: after stop(),
// nothing more reaches `deliver`, not even a thumbnail already handed to the
// main thread but not taken yet. Main thread only (the thread is its own).

#include "os/graphics/Image.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

class AlbumThumbnailLoop {
public:
    // On the main thread: the thumbnail of `slot` (null when its fetch
    // failed or brought no picture).
    using Deliver = std::function<void(int slot, std::shared_ptr<os::Image> thumbnail)>;

    // Starts the thread at once.
    AlbumThumbnailLoop(std::vector<std::string> thumbURLs, Deliver deliver);
    ~AlbumThumbnailLoop();
    AlbumThumbnailLoop(const AlbumThumbnailLoop&) = delete;
    AlbumThumbnailLoop& operator=(const AlbumThumbnailLoop&) = delete;

    void stop();

private:
    std::stop_source m_stop;
};
