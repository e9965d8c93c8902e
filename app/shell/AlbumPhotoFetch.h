#pragma once

// One web-album photo fetched off the main thread: the load runs on a worker
// thread's run loop, which also decodes the picture into RGBA bytes, and the
// outcome comes back on the main thread. The load is bounded: at most
// MaximumLength bytes, a deadline of Deadline seconds (grown by the
// announced length at MinimumRate) and MinimumRate bytes a second.
//
//   m_fetch = AlbumPhotoFetch::start(url, [](AlbumPhotoFetch::Outcome outcome) { ... });
//   m_fetch->cancel(); // nothing is reported after it
//
// Made and cancelled on the main thread.

#include "app/shell/rgba_image.h"

#include "os/core/Error.h"
#include "os/core/Thread.h"
#include "os/core/Url.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AlbumPhotoFetch : public std::enable_shared_from_this<AlbumPhotoFetch> {
public:
    // The service's pictures are a few megabytes, and a well-compressed
    // photo of the 48 megapixels the decoders take stays under it. A longer
    // answer is a photo that did not arrive.
    static constexpr uint64_t MaximumLength = 32 * 1024 * 1024;
    static constexpr double Deadline = 30;
    static constexpr uint64_t MinimumRate = 16 * 1024;

    struct Outcome {
        // The photo, when it arrived and is a picture.
        RgbaImage photo;
        // Why it did not: the load's error (domain "os.net"); none when the
        // answer came but is no picture (or an error page).
        std::optional<os::Error> error;

        bool arrived() const { return photo.bytes != nullptr; }
    };
    using Completion = std::function<void(Outcome outcome)>;

    // Starts fetching `url`; `completion` runs on the main thread once,
    // unless the fetch is cancelled first.
    static std::shared_ptr<AlbumPhotoFetch> start(const os::Url& url, Completion completion);

    // Stops the load (on its thread); the completion is not called.
    void cancel();
    bool isCancelled() const { return m_cancelled; }

    AlbumPhotoFetch(const AlbumPhotoFetch&) = delete;
    AlbumPhotoFetch& operator=(const AlbumPhotoFetch&) = delete;

private:
    class Load;

    explicit AlbumPhotoFetch(Completion completion);
    // The worker thread's body: the load, then the decoding.
    void run(const os::Url& url);
    static Outcome decoded(const os::Bytes& body);

    Completion m_completion;
    std::shared_ptr<os::Thread> m_worker;
    // Worker thread only.
    std::shared_ptr<Load> m_load;
    std::atomic<bool> m_cancelled = false;
};
