/*
 * Reads camera frames from a V4L2 device through the kernel's memory-mapped streaming. Opening
 * checks the device and settles its format and size once; a start then maps and queues the buffers
 * and runs the loop on the capture thread. There a filled buffer is dequeued, converted, turned,
 * handed to the handler and queued again. Streaming is torn down at the end of that thread as well
 * as by start and the destructor, so m_streamMutex guards it and m_streaming makes a repeated
 * teardown do nothing.
 */
#include "os/media/V4L2FrameSource.h"

#include "os/core/log.h"
#include "os/media/media_error.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace os {

namespace {

// Formats in the order this source prefers them: compressed frames keep the
// device's frame rate at large sizes; then YUV as cameras give it; then RGB.
constexpr uint32_t kPreferredFormats[] = {
    V4L2_PIX_FMT_MJPEG,
    V4L2_PIX_FMT_JPEG,
    V4L2_PIX_FMT_YUYV,
    V4L2_PIX_FMT_UYVY,
    V4L2_PIX_FMT_NV12,
    V4L2_PIX_FMT_YUV420,
    V4L2_PIX_FMT_BGR24,
    V4L2_PIX_FMT_RGB24,
    V4L2_PIX_FMT_XBGR32,
    V4L2_PIX_FMT_ABGR32,
    V4L2_PIX_FMT_BGR32,
    V4L2_PIX_FMT_RGBX32,
    V4L2_PIX_FMT_RGBA32,
    V4L2_PIX_FMT_XRGB32,
    V4L2_PIX_FMT_ARGB32,
    V4L2_PIX_FMT_BGRX32,
    V4L2_PIX_FMT_BGRA32,
    V4L2_PIX_FMT_GREY,
};

constexpr int kFramesPerSecond = 24;

} // namespace

const V4L2Io& systemV4L2Io()
{
    static const V4L2Io io = {
        [](const char* path, int flags) { return ::open(path, flags); },
        [](int fd) { return ::close(fd); },
        [](int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); },
        [](size_t length, int fd, off_t offset) {
            void* address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
            // mmap reports failure with MAP_FAILED, which is not null; startStreaming tests for
            // null.
            return address == MAP_FAILED ? nullptr : address;
        },
        [](void* address, size_t length) { return ::munmap(address, length); },
    };
    return io;
}

V4L2FrameSource::V4L2FrameSource(std::string path, const V4L2Io& io, int fd)
    : m_path(std::move(path))
    , m_io(io)
    , m_fd(fd)
{
}

V4L2FrameSource::~V4L2FrameSource()
{
    // The loop uses the mapped buffers and the descriptor, so its thread ends first; stopStreaming
    // still needs the descriptor, so that is closed last.
    m_thread.stop();
    stopStreaming();
    if (m_fd >= 0)
        m_io.close(m_fd);
}

int V4L2FrameSource::xioctl(unsigned long request, void* argument) const
{
    int result;
    // A signal may interrupt the call before it does anything, so EINTR is retried. Other errors,
    // EAGAIN among them, reach the caller with errno set.
    do {
        result = m_io.ioctl(m_fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

Error V4L2FrameSource::systemError(MediaErrorCode code, const std::string& what, int errorNumber) const
{
    return mediaError(code, what + " " + m_path + ": " + std::strerror(errorNumber));
}

std::unique_ptr<V4L2FrameSource> V4L2FrameSource::open(const std::string& path, Error* error, const V4L2Io& io)
{
    // O_NONBLOCK makes a dequeue with no frame ready fail with EAGAIN, which is how captureLoop
    // knows it has drained the queue.
    const int fd = io.open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        setError(error,
            mediaError(MediaErrorCode::CannotOpen, "cannot open the camera " + path + ": " + std::strerror(errno)));
        return nullptr;
    }
    // The source owns the descriptor from here, so each early return below closes it through the
    // destructor.
    std::unique_ptr<V4L2FrameSource> source(new V4L2FrameSource(path, io, fd));
    v4l2_capability capability{};
    if (source->xioctl(VIDIOC_QUERYCAP, &capability) < 0) {
        setError(error, mediaError(MediaErrorCode::Unsupported, path + " is not a video device"));
        return nullptr;
    }
    // `capabilities` covers the whole physical device, while `device_caps`, when the flag says it
    // is filled in, covers just the node that was opened.
    const uint32_t caps =
        (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) {
        setError(error, mediaError(MediaErrorCode::Unsupported, path + " is not a camera that streams video"));
        return nullptr;
    }
    if (!source->setFormat(error))
        return nullptr;
    return source;
}

bool V4L2FrameSource::setFormat(Error* error)
{
    std::vector<uint32_t> offered;
    // The first index the driver refuses ends the list; the limit of 64 ends it for a driver that
    // refuses none.
    for (uint32_t index = 0; index < 64; ++index) {
        v4l2_fmtdesc description{};
        description.index = index;
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(VIDIOC_ENUM_FMT, &description) < 0)
            break;
        offered.push_back(description.pixelformat);
    }
    uint32_t chosen = 0;
    // The outer loop runs over our preferences, so the device's own order does not matter: RGB24,
    // YUYV, MJPEG offered in that order still gives MJPEG.
    for (uint32_t preferred : kPreferredFormats) {
        if (std::find(offered.begin(), offered.end(), preferred) != offered.end()) {
            chosen = preferred;
            break;
        }
    }
    if (!chosen) {
        setError(error, mediaError(MediaErrorCode::Unsupported, m_path + " offers no picture format we can read"));
        return false;
    }
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = kRequestedWidth;
    format.fmt.pix.height = kRequestedHeight;
    format.fmt.pix.pixelformat = chosen;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    if (xioctl(VIDIOC_S_FMT, &format) < 0) {
        setError(error, systemError(MediaErrorCode::Unsupported, "cannot set the picture format of", errno));
        return false;
    }
    // The driver answers with what it will really send.
    if (!CapturedFrameConverter::canConvert(format.fmt.pix.pixelformat) || format.fmt.pix.width == 0 ||
        format.fmt.pix.height == 0) {
        setError(error, mediaError(MediaErrorCode::Unsupported, m_path + " sends frames we cannot read"));
        return false;
    }
    m_pixelFormat = format.fmt.pix.pixelformat;
    m_width = int(format.fmt.pix.width);
    m_height = int(format.fmt.pix.height);
    // Rows may be padded, so the stride is kept apart from the width.
    m_bytesPerLine = int(format.fmt.pix.bytesperline);

    v4l2_streamparm rate{};
    rate.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    rate.parm.capture.timeperframe = {1, kFramesPerSecond};
    // Not every device lets its rate be chosen; frames are paced here too.
    xioctl(VIDIOC_S_PARM, &rate);
    return true;
}

bool V4L2FrameSource::startStreaming(Error* error)
{
    std::lock_guard lock(m_streamMutex);
    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (xioctl(VIDIOC_REQBUFS, &request) < 0 || request.count < 2) {
        setError(error, systemError(MediaErrorCode::CannotRead, "cannot get frame buffers from", errno));
        return false;
    }
    // Set before the first buffer is mapped, so that after a failure below stopStreaming has
    // something to undo and releases what was set up so far.
    m_streaming = true;
    // The driver has rewritten request.count to the number it granted, which may differ from
    // kBufferCount.
    for (uint32_t index = 0; index < request.count; ++index) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        if (xioctl(VIDIOC_QUERYBUF, &buffer) < 0) {
            setError(error, systemError(MediaErrorCode::CannotRead, "cannot map the frame buffers of", errno));
            return false;
        }
        void* address = m_io.mmap(buffer.length, m_fd, off_t(buffer.m.offset));
        if (!address) {
            setError(error, systemError(MediaErrorCode::CannotRead, "cannot map the frame buffers of", errno));
            return false;
        }
        // Pushed in index order, so that m_buffers[i] is the driver's buffer i, as captureLoop
        // relies on; and before queueing, so that a failure there still gets it unmapped.
        m_buffers.push_back({address, buffer.length});
        if (xioctl(VIDIOC_QBUF, &buffer) < 0) {
            setError(error, systemError(MediaErrorCode::CannotRead, "cannot queue the frame buffers of", errno));
            return false;
        }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(VIDIOC_STREAMON, &type) < 0) {
        setError(error, systemError(MediaErrorCode::CannotRead, "cannot start", errno));
        return false;
    }
    return true;
}

void V4L2FrameSource::stopStreaming()
{
    std::lock_guard lock(m_streamMutex);
    if (!m_streaming)
        return;
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    xioctl(VIDIOC_STREAMOFF, &type);
    // Unmapped before the buffers are given back below, since a driver may refuse to free buffers
    // that are still mapped. The zero count left in `release` is what asks for freeing.
    for (const Buffer& buffer : m_buffers)
        m_io.munmap(buffer.address, buffer.length);
    m_buffers.clear();
    v4l2_requestbuffers release{};
    release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    release.memory = V4L2_MEMORY_MMAP;
    xioctl(VIDIOC_REQBUFS, &release);
    m_streaming = false;
}

bool V4L2FrameSource::start(FrameHandler handler, double minFrameDuration, Error* error)
{
    // The old loop has to be gone before its buffers are unmapped and m_buffers is filled anew.
    m_thread.stop();
    stopStreaming();
    if (!startStreaming(error)) {
        stopStreaming();
        return false;
    }
    // The thread tears streaming down itself, so the device is released also when the loop ends
    // through a failure or a stop() from inside the handler.
    m_thread.start([this, handler = std::move(handler), minFrameDuration] {
        captureLoop(handler, minFrameDuration);
        stopStreaming();
    });
    return true;
}

void V4L2FrameSource::stop()
{
    m_thread.stop();
}

void V4L2FrameSource::captureLoop(FrameHandler handler, double minFrameDuration)
{
    using Clock = std::chrono::steady_clock;
    // A tenth of slack lets through frames that come slightly early. At 1/24 s the limit is 37.5
    // ms instead of 41.7, so a frame after 40 ms is kept rather than dropped until the next one at
    // 80.
    const auto pace = std::chrono::duration<double>(minFrameDuration * 0.9);
    // Far enough back that the first frame passes the pace check.
    Clock::time_point last = Clock::now() - std::chrono::hours(1);
    // The second descriptor wakes the poll when the thread is asked to stop, without waiting for a
    // frame or the timeout.
    pollfd watched[2] = {{m_fd, POLLIN, 0}, {m_thread.wakeDescriptor(), POLLIN, 0}};
    while (!m_thread.stopRequested()) {
        if (poll(watched, 2, 1000) < 0) {
            if (errno == EINTR)
                continue;
            os::log("camera %s: %s", m_path.c_str(), std::strerror(errno));
            return;
        }
        if (m_thread.stopRequested())
            return;
        // Errors and hang-ups go on to the dequeue too, whose errno tells what happened.
        if (!(watched[0].revents & (POLLIN | POLLERR | POLLHUP)))
            continue;

        // Of the frames ready, only the newest counts.
        v4l2_buffer newest{};
        bool have = false;
        for (;;) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            if (xioctl(VIDIOC_DQBUF, &buffer) < 0) {
                if (errno == EAGAIN)
                    break;
                os::log("camera %s stopped: %s", m_path.c_str(), std::strerror(errno));
                return;
            }
            // The older frame goes straight back to the driver, so the loop holds at most one
            // buffer while draining.
            if (have)
                xioctl(VIDIOC_QBUF, &newest);
            newest = buffer;
            have = true;
        }
        if (!have || newest.index >= m_buffers.size())
            continue;
        const Clock::time_point now = Clock::now();
        if (now - last >= pace) {
            last = now;
            Error error;
            const Buffer& mapped = m_buffers[newest.index];
            // A byte count of zero is taken as a full buffer, and a count beyond the mapping is
            // cut to it, so the converter stays inside mapped memory.
            const size_t used = newest.bytesused ? std::min<size_t>(newest.bytesused, mapped.length) : mapped.length;
            const PixelBuffer* frame = m_converter.convert(m_pixelFormat, m_width, m_height, m_bytesPerLine,
                static_cast<const uint8_t*>(mapped.address), used, &error);
            if (frame) {
                // The turned frame has width and height swapped, 1280 x 720 becoming 720 x 1280,
                // and is reused while the size stays. A handler that wants to keep a frame must
                // copy it, as the next one overwrites it.
                if (!m_sensorFrame || m_sensorFrame->width() != frame->height() ||
                    m_sensorFrame->height() != frame->width())
                    m_sensorFrame = std::make_unique<PixelBuffer>(frame->height(), frame->width());
                turnToSensorLayout(*frame, *m_sensorFrame);
                handler(*m_sensorFrame);
            }
        }
        // Queued only after conversion, since the driver may overwrite a queued buffer. On a stop
        // this is skipped: turning the stream off takes the buffers back anyway.
        if (!m_thread.stopRequested())
            xioctl(VIDIOC_QBUF, &newest);
    }
}

}
