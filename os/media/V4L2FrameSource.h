#pragma once

#include "os/media/CapturedFrameConverter.h"
#include "os/media/VideoFrameSource.h"
#include "os/media/capture_thread.h"
#include "os/media/media_error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace os {

// The system calls a V4L2 camera makes, replaceable for tests (a fake
// device). The descriptor `open` returns must be one poll() can wait on.
struct V4L2Io {
    std::function<int(const char* path, int flags)> open;
    std::function<int(int fd)> close;
    std::function<int(int fd, unsigned long request, void* argument)> ioctl;
    std::function<void*(size_t length, int fd, off_t offset)> mmap;
    std::function<int(void* address, size_t length)> munmap;
};
const V4L2Io& systemV4L2Io();

// A camera behind a V4L2 video device (linux/videodev2.h, no library):
// memory-mapped streaming of about 1280 x 720 frames in the device's best
// format (Motion-JPEG, then packed or planar YUV, then RGB), asked for 24
// frames a second. Frames are converted to BGRA and turned into the
// sensor's layout; when several are ready, only the newest is handed on.
// A device that fails while streaming (unplugged) ends the loop with a log
// line.
class V4L2FrameSource : public VideoFrameSource {
public:
    static constexpr int kRequestedWidth = 1280;
    static constexpr int kRequestedHeight = 720;
    static constexpr int kBufferCount = 4;

    // Opens the device and sets its format. Null, with the reason in
    // `error`, when the file cannot be opened, is not a video capture device
    // that streams, or offers no format this source converts.
    static std::unique_ptr<V4L2FrameSource> open(
        const std::string& path, Error* error, const V4L2Io& io = systemV4L2Io());
    ~V4L2FrameSource() override;

    bool start(FrameHandler handler, double minFrameDuration, Error* error) override;
    void stop() override;
    bool isRunning() const override { return m_thread.isRunning(); }

    // The format the device delivers (V4L2 fourcc) and its frame size.
    uint32_t pixelFormat() const { return m_pixelFormat; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    struct Buffer {
        void* address = nullptr;
        size_t length = 0;
    };

    V4L2FrameSource(std::string path, const V4L2Io& io, int fd);
    bool setFormat(Error* error);
    bool startStreaming(Error* error);
    void stopStreaming();
    void captureLoop(FrameHandler handler, double minFrameDuration);
    int xioctl(unsigned long request, void* argument) const;
    Error systemError(MediaErrorCode code, const std::string& what, int errorNumber) const;

    std::string m_path;
    V4L2Io m_io;
    int m_fd = -1;
    uint32_t m_pixelFormat = 0;
    int m_width = 0;
    int m_height = 0;
    int m_bytesPerLine = 0;
    std::vector<Buffer> m_buffers;
    bool m_streaming = false;
    std::mutex m_streamMutex;
    CapturedFrameConverter m_converter;
    std::unique_ptr<PixelBuffer> m_sensorFrame;
    CaptureThread m_thread;
};

}
