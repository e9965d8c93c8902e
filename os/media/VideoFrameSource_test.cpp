/*
 * Checks the path of a camera frame from raw bytes to handler: conversion to BGRA, the quarter
 * turn, V4L2 streaming and the choice of cameras from the environment. Streaming runs against
 * FakeCamera, which answers the source's system calls from memory and uses an eventfd as the
 * descriptor to poll. A test fills a buffer and signals the eventfd; the source's capture thread
 * wakes, dequeues and calls the handler, which stores copies in Received for the test thread to
 * wait on. Both helpers lock a mutex, as the two threads meet there.
 */
#include "os/media/CapturedFrameConverter.h"
#include "os/media/PictureFrameSource.h"
#include "os/media/V4L2FrameSource.h"
#include "os/media/VideoFrameSource.h"
#include "os/media/media_error.h"
#include "os/media/media_test_support.h"
#include "os/media/video_capture_test_support.h"

#include "os/core/log.h"
#include "os/graphics/BitmapContext.h"
#include "os/graphics/Image.h"
#include "tests/support/environment.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <fstream>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace {

using os::PixelBuffer;

// Channels in the order they have in a PixelBuffer's memory. Mind it when reading expected values:
// {0, 0, 255} is red.
struct Bgr {
    int b, g, r;
};

// Counts y in stored rows and does not look at rowsBottomUp(). Alpha is left out; a test that
// cares reads the fourth byte itself.
Bgr pixel(const PixelBuffer& frame, int x, int y)
{
    const uint8_t* p = frame.baseAddress() + size_t(y) * frame.bytesPerRow() + size_t(x) * 4;
    return {p[0], p[1], p[2]};
}

::testing::AssertionResult near(Bgr actual, Bgr expected, int tolerance = 3)
{
    // Each channel has to be within the tolerance by itself. The default of 3 leaves room for
    // rounding in YUV conversion; the JPEG test passes a wider one.
    if (std::abs(actual.b - expected.b) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.r - expected.r) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "B, G, R " << actual.b << ", " << actual.g << ", " << actual.r
                                         << " instead of " << expected.b << ", " << expected.g << ", " << expected.r;
}

// A YUYV frame of `width` x `height` (width even): white on the left half,
// black on the right (video levels, no colour).
std::vector<uint8_t> yuyvHalves(int width, int height)
{
    std::vector<uint8_t> frame(size_t(width) * height * 2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; x += 2) {
            // Four bytes carry two pixels, each with its own luma and both sharing one pair of
            // chroma values, hence the step of 2 and the even width. A row of 16 pixels takes 32
            // bytes.
            uint8_t* p = &frame[(size_t(y) * width + x) * 2];
            const uint8_t luma = x < width / 2 ? 235 : 16;
            p[0] = luma;
            p[1] = 128;
            p[2] = luma;
            p[3] = 128;
        }
    }
    return frame;
}

// ---- Conversion ----

TEST(CapturedFrameConverter, TurnsEachFormatIntoBgra)
{
    // Two pixels a row, two rows: red, green / blue, white where the format
    // has colour.
    struct Case {
        // `bytes` is the frame in memory order. Three corners are enough to tell exchanged rows
        // from exchanged columns, so the fourth is not compared.
        const char* name;
        uint32_t fourcc;
        std::vector<uint8_t> bytes;
        Bgr topLeft, topRight, bottomLeft;
    };
    const Bgr red{0, 0, 255}, green{0, 255, 0}, blue{255, 0, 0}, white{255, 255, 255}, black{0, 0, 0};
    // The V4L2 names do not always spell the byte order: XBGR32 lies in memory as B, G, R, X, so
    // red is 0, 0, 255, 0. The planar 2 x 2 frames have four luma bytes followed by one chroma
    // pair, 6 bytes in all.
    const Case cases[] = {
        {"RGB24", V4L2_PIX_FMT_RGB24, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}, red, green, blue},
        {"BGR24", V4L2_PIX_FMT_BGR24, {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255}, red, green, blue},
        {"XBGR32", V4L2_PIX_FMT_XBGR32, {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0}, red, green, blue},
        {"RGBA32", V4L2_PIX_FMT_RGBA32, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}, red,
            green, blue},
        {"GREY", V4L2_PIX_FMT_GREY, {255, 0, 0, 255}, white, black, black},
        {"YUYV", V4L2_PIX_FMT_YUYV, {235, 128, 235, 128, 16, 128, 16, 128}, white, white, black},
        {"UYVY", V4L2_PIX_FMT_UYVY, {128, 16, 128, 16, 128, 235, 128, 235}, black, black, white},
        {"NV12", V4L2_PIX_FMT_NV12, {235, 235, 16, 16, 128, 128}, white, white, black},
        {"YU12", V4L2_PIX_FMT_YUV420, {16, 16, 235, 235, 128, 128}, black, black, white},
    };
    // One converter serves all the cases, so a change of format between calls is exercised as
    // well.
    os::CapturedFrameConverter converter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(os::CapturedFrameConverter::canConvert(c.fourcc));
        os::Error error;
        // The stride is passed as 0, which has to work as rows without padding.
        const PixelBuffer* frame = converter.convert(c.fourcc, 2, 2, 0, c.bytes.data(), c.bytes.size(), &error);
        ASSERT_TRUE(frame) << error.localizedDescription();
        ASSERT_EQ(frame->width(), 2);
        ASSERT_EQ(frame->height(), 2);
        EXPECT_TRUE(near(pixel(*frame, 0, 0), c.topLeft));
        EXPECT_TRUE(near(pixel(*frame, 1, 0), c.topRight));
        EXPECT_TRUE(near(pixel(*frame, 0, 1), c.bottomLeft));
        // Alpha must come out opaque, even where the source has no alpha or, as in XBGR32, a zero
        // in the unused byte.
        EXPECT_EQ(frame->baseAddress()[3], 255);
    }
}

// Expected values are the fill colours scaled to bytes: 0.1 gives about 26 and 0.9 about 230. The
// pixels looked at, x = 8 and x = 56, lie well away from the edge at 32, where JPEG blurs the
// colours into each other.
TEST(CapturedFrameConverter, DecodesMotionJpegFrames)
{
    auto context = os::BitmapContext::create(64, 32, os::PixelFormat::RGBA, os::Origin::TopLeft);
    ASSERT_TRUE(context);
    context->fillRect({0, 0, 32, 32}, {0.9, 0.1, 0.1, 1});
    context->fillRect({32, 0, 32, 32}, {0.1, 0.1, 0.9, 1});
    const std::vector<uint8_t> jpeg = context->makeImage()->jpegData(0.95);
    os::CapturedFrameConverter converter;
    os::Error error;
    const PixelBuffer* frame = converter.convert(V4L2_PIX_FMT_MJPEG, 64, 32, 0, jpeg.data(), jpeg.size(), &error);
    ASSERT_TRUE(frame) << error.localizedDescription();
    EXPECT_EQ(frame->width(), 64);
    EXPECT_TRUE(near(pixel(*frame, 8, 16), {26, 26, 230}, 12));
    EXPECT_TRUE(near(pixel(*frame, 56, 16), {230, 26, 26}, 12));
}

TEST(CapturedFrameConverter, RefusesWhatItCannotRead)
{
    struct Case {
        const char* name;
        uint32_t fourcc;
        int width, height, bytesPerLine;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // The sizes sit just below the limit. YUYV at 4 x 4 needs 32 bytes and gets 31; NV12 at 2 x 2
    // needs 4 of luma and 2 of chroma and gets 5; an RGB24 row of 4 pixels needs 12 bytes and its
    // stride says 6.
    const Case cases[] = {
        {"short frame", V4L2_PIX_FMT_YUYV, 4, 4, 0, std::vector<uint8_t>(31),
            "a camera frame is shorter than its size"},
        {"short chroma", V4L2_PIX_FMT_NV12, 2, 2, 0, std::vector<uint8_t>(5),
            "a camera frame is shorter than its size"},
        {"rows too short", V4L2_PIX_FMT_RGB24, 4, 1, 6, std::vector<uint8_t>(12),
            "a camera frame's rows are too short"},
        {"unknown format", v4l2_fourcc('Z', 'Z', 'Z', 'Z'), 2, 2, 0, std::vector<uint8_t>(64),
            "the camera's pixel format is not known"},
        {"no size", V4L2_PIX_FMT_RGB24, 0, 2, 0, std::vector<uint8_t>(12), "a camera frame without pixels"},
    };
    os::CapturedFrameConverter converter;
    for (const Case& c : cases) {
        os::Error error;
        EXPECT_FALSE(
            converter.convert(c.fourcc, c.width, c.height, c.bytesPerLine, c.bytes.data(), c.bytes.size(), &error))
            << c.name;
        EXPECT_EQ(error.localizedDescription(), c.message) << c.name;
    }
    // Bytes that do not begin as a JPEG does, so decoding has to fail. Only the error code is
    // compared here, not the wording.
    const std::vector<uint8_t> garbage(200, 0x5a);
    os::Error error;
    EXPECT_FALSE(converter.convert(V4L2_PIX_FMT_MJPEG, 8, 8, 0, garbage.data(), garbage.size(), &error));
    EXPECT_EQ(error.code, int64_t(os::MediaErrorCode::CodecFailed));
}

TEST(VideoFrameSource, TheSensorLayoutIsTheUprightPictureTurnedAQuarterAnticlockwise)
{
    // 3 x 2, pixel values 1..6 in reading order.
    PixelBuffer upright(3, 2);
    // Numbering the blue byte of each pixel is enough to follow where the pixel goes.
    for (int i = 0; i < 6; ++i)
        upright.baseAddress()[i * 4] = uint8_t(i + 1);
    PixelBuffer sensor(2, 3);
    os::turnToSensorLayout(upright, sensor);
    // Read row by row, the 2 x 3 result is 3 6, 2 5, 1 4. Pixel 4, at column 0 and row 1 of the
    // upright picture, lands at column 1 and row 2.
    std::vector<int> read;
    for (int i = 0; i < 6; ++i)
        read.push_back(sensor.baseAddress()[i * 4]);
    // The top row 1 2 3 runs up the left column.
    EXPECT_EQ(read, (std::vector<int>{3, 6, 2, 5, 1, 4}));
}

// ---- A V4L2 device that a test drives ----

class FakeCamera {
public:
    // A buffer goes round: VIDIOC_QBUF marks it queued, a capture fills it, clears the mark and
    // puts its index in `done`, and VIDIOC_DQBUF hands that index to the source.
    struct Buffer {
        std::vector<uint8_t> memory;
        bool queued = false;
        uint32_t used = 0;
    };

    // An eventfd is a real descriptor that poll() can wait on; it reads as ready while its counter
    // is above zero. The calls in `io` capture `this`, so the camera must outlive any source
    // opened with them, which is why tests declare it first.
    FakeCamera()
        : fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        io.open = [this](const char*, int) {
            if (openError) {
                errno = openError;
                return -1;
            }
            // The source closes the descriptor it was given, so it gets a duplicate. Both refer to
            // the same counter, and a write to `fd` wakes a poll on the copy.
            return dup(fd);
        };
        io.close = [](int descriptor) { return ::close(descriptor); };
        io.ioctl = [this](int, unsigned long request, void* argument) { return control(request, argument); };
        io.mmap = [this](size_t length, int, off_t offset) -> void* {
            // Undoes the offset made for VIDIOC_QUERYBUF: 0x20000 is buffer 2. A length other than
            // the buffer's own is answered as a failed mapping.
            Buffer& buffer = buffers.at(size_t(offset) / 0x10000);
            return buffer.memory.size() == length ? buffer.memory.data() : nullptr;
        };
        io.munmap = [this](void*, size_t) {
            // The memory belongs to `buffers`, so there is nothing to release; the count lets a
            // test check that each mapping was undone.
            ++unmapped;
            return 0;
        };
    }
    ~FakeCamera() { ::close(fd); }

    // The device fills the oldest queued buffer with `bytes` and says so.
    bool capture(const std::vector<uint8_t>& bytes)
    {
        std::lock_guard lock(mutex);
        for (Buffer& buffer : buffers) {
            // Takes the lowest index that is queued and not already waiting in `done`.
            if (buffer.queued && std::find(done.begin(), done.end(), &buffer - buffers.data()) == done.end()) {
                std::copy(
                    bytes.begin(), bytes.begin() + std::min(bytes.size(), buffer.memory.size()), buffer.memory.begin());
                buffer.used = uint32_t(bytes.size());
                buffer.queued = false;
                done.push_back(size_t(&buffer - buffers.data()));
                // An eventfd takes 8-byte writes and adds the value to its counter, which makes
                // the descriptor readable and ends the source's poll.
                const uint64_t one = 1;
                return write(fd, &one, sizeof one) == sizeof one;
            }
        }
        // No buffer is queued, so the frame is lost, and the caller's ASSERT_TRUE shows it.
        return false;
    }

    // Plays the driver's side of ioctl. It is called from the test thread during open and start
    // and from the capture thread while streaming, so each request runs under the mutex. Requests
    // it does not know fail with ENOTTY, as on a device that is no camera.
    int control(unsigned long request, void* argument)
    {
        std::lock_guard lock(mutex);
        switch (request) {
        case VIDIOC_QUERYCAP: {
            if (!isCamera)
                return fail(ENOTTY);
            auto* caps = static_cast<v4l2_capability*>(argument);
            // With V4L2_CAP_DEVICE_CAPS set, the source has to judge by device_caps.
            caps->capabilities = capabilities | V4L2_CAP_DEVICE_CAPS;
            caps->device_caps = capabilities;
            return 0;
        }
        case VIDIOC_ENUM_FMT: {
            auto* description = static_cast<v4l2_fmtdesc*>(argument);
            // EINVAL past the last entry is how a driver ends the list of formats.
            if (description->index >= formats.size())
                return fail(EINVAL);
            description->pixelformat = formats[description->index];
            return 0;
        }
        case VIDIOC_S_FMT: {
            auto* format = static_cast<v4l2_format*>(argument);
            // Remembers what was asked and leaves the format as it is, but puts its own size over
            // the requested 1280 x 720, as a driver may. The stride fits YUYV, two bytes a pixel.
            requestedFormat = format->fmt.pix.pixelformat;
            format->fmt.pix.width = width;
            format->fmt.pix.height = height;
            format->fmt.pix.bytesperline = width * 2;
            return 0;
        }
        case VIDIOC_S_PARM:
            frameRate = static_cast<v4l2_streamparm*>(argument)->parm.capture.timeperframe;
            return 0;
        case VIDIOC_REQBUFS: {
            auto* request = static_cast<v4l2_requestbuffers*>(argument);
            // Each buffer holds one YUYV frame, 16 x 8 x 2 = 256 bytes by default. The count of
            // zero that the source sends on teardown leaves no buffers, and a restart begins with
            // fresh ones.
            buffers.assign(request->count, Buffer{std::vector<uint8_t>(size_t(width) * height * 2)});
            done.clear();
            return 0;
        }
        case VIDIOC_QUERYBUF: {
            auto* buffer = static_cast<v4l2_buffer*>(argument);
            buffer->length = uint32_t(buffers.at(buffer->index).memory.size());
            buffer->m.offset = buffer->index * 0x10000;
            return 0;
        }
        case VIDIOC_QBUF:
            buffers.at(static_cast<v4l2_buffer*>(argument)->index).queued = true;
            return 0;
        case VIDIOC_DQBUF: {
            // Checked before `done`, so a set error wins over a frame that is ready.
            if (dequeueError)
                return fail(dequeueError);
            // With nothing left, the counter is read down to zero; the descriptor is non-blocking,
            // so the read then fails and ends the loop. Otherwise poll would report it ready again
            // at once and the source would spin. A capture writes under the same mutex, so no
            // signal is lost in between.
            if (done.empty()) {
                uint64_t drained;
                while (read(fd, &drained, sizeof drained) > 0) { }
                return fail(EAGAIN);
            }
            auto* buffer = static_cast<v4l2_buffer*>(argument);
            buffer->index = uint32_t(done.front());
            buffer->bytesused = buffers[done.front()].used;
            done.pop_front();
            return 0;
        }
        case VIDIOC_STREAMON:
            streaming = true;
            return 0;
        case VIDIOC_STREAMOFF:
            streaming = false;
            return 0;
        }
        return fail(ENOTTY);
    }

    static int fail(int number)
    {
        errno = number;
        return -1;
    }

    int fd;
    os::V4L2Io io;
    std::mutex mutex;
    bool isCamera = true;
    uint32_t capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    std::vector<uint32_t> formats = {V4L2_PIX_FMT_YUYV};
    uint32_t width = 16;
    uint32_t height = 8;
    int openError = 0;
    int dequeueError = 0;
    uint32_t requestedFormat = 0;
    v4l2_fract frameRate{};
    std::vector<Buffer> buffers;
    // Indices of filled buffers waiting to be dequeued, oldest first.
    std::deque<size_t> done;
    bool streaming = false;
    int unmapped = 0;
};

// Frames the handler got, in order.
struct Received {
    std::mutex mutex;
    // Copies, because the source may reuse its frame for the next one after the handler returns.
    std::vector<PixelBuffer> frames;
    void add(const PixelBuffer& frame)
    {
        std::lock_guard lock(mutex);
        frames.push_back(frame);
    }
    size_t count()
    {
        std::lock_guard lock(mutex);
        return frames.size();
    }
    bool waitFor(size_t n)
    {
        // Sleeps a millisecond up to 2000 times, so a frame that does not come fails the test
        // after some two seconds instead of hanging it.
        for (int i = 0; i < 2000 && count() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return count() >= n;
    }
};

TEST(V4L2FrameSource, StreamsTheNewestFrameTurnedIntoTheSensorLayout)
{
    FakeCamera camera;
    // Listed with the preferred format last, so taking the device's first offer would fail the
    // test.
    camera.formats = {V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG};
    os::Error error;
    auto source = os::V4L2FrameSource::open("/dev/video-fake", &error, camera.io);
    ASSERT_TRUE(source) << error.localizedDescription();
    // Motion-JPEG is asked for first; the device answers with its size.
    EXPECT_EQ(camera.requestedFormat, uint32_t(V4L2_PIX_FMT_MJPEG));
    EXPECT_EQ(camera.frameRate.denominator, 24u);
    // Opened again with YUYV alone, as the frames fed below are YUYV.
    camera.formats = {V4L2_PIX_FMT_YUYV};
    source = os::V4L2FrameSource::open("/dev/video-fake", &error, camera.io);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->width(), 16);
    EXPECT_EQ(source->height(), 8);

    Received received;
    // A minimum duration of 0 turns pacing off, so no frame is dropped for coming too soon.
    ASSERT_TRUE(source->start([&](const PixelBuffer& frame) { received.add(frame); }, 0, &error))
        << error.localizedDescription();
    EXPECT_TRUE(camera.streaming);
    EXPECT_TRUE(source->isRunning());
    ASSERT_TRUE(camera.capture(yuyvHalves(16, 8)));
    ASSERT_TRUE(received.waitFor(1));
    {
        const PixelBuffer& frame = received.frames[0];
        // 16 x 8 upright is 8 x 16 turned: white (the left half) below.
        ASSERT_EQ(frame.width(), 8);
        ASSERT_EQ(frame.height(), 16);
        // Upright column c lands in row 15 - c: row 2 shows column 13, in the black half, and row
        // 13 shows column 2, in the white one.
        EXPECT_TRUE(near(pixel(frame, 4, 2), {0, 0, 0}));
        EXPECT_TRUE(near(pixel(frame, 4, 13), {255, 255, 255}));
    }

    // Two frames ready before the loop looks: only the second is handed on.
    source->stop();
    EXPECT_FALSE(source->isRunning());
    // Holds right after stop() because the capture thread turns the stream off before it ends, and
    // stop() waits for it.
    EXPECT_FALSE(camera.streaming);
    received.frames.clear();
    ASSERT_TRUE(source->start([&](const PixelBuffer& frame) { received.add(frame); }, 0, &error));
    // Held: the loop cannot dequeue until both are done.
    std::unique_lock hold(camera.mutex);
    // Does the work of capture() without its lock, which this thread already holds and cannot take
    // twice, and without the signal, so that both frames are done before the loop is woken.
    auto fill = [&](uint8_t luma) {
        for (auto& buffer : camera.buffers) {
            if (buffer.queued &&
                std::find(camera.done.begin(), camera.done.end(), &buffer - camera.buffers.data()) ==
                    camera.done.end()) {
                for (size_t i = 0; i < buffer.memory.size(); i += 2) {
                    buffer.memory[i] = luma;
                    buffer.memory[i + 1] = 128;
                }
                buffer.used = uint32_t(buffer.memory.size());
                buffer.queued = false;
                camera.done.push_back(size_t(&buffer - camera.buffers.data()));
                return;
            }
        }
    };
    // Black first, then white: the colour that arrives tells which of the two frames was handed
    // on.
    fill(16);
    fill(235);
    const uint64_t two = 2;
    ASSERT_EQ(write(camera.fd, &two, sizeof two), ssize_t(sizeof two));
    hold.unlock();
    ASSERT_TRUE(received.waitFor(1));
    // Gives a wrongly delivered second frame time to show up before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(received.count(), 1u);
    EXPECT_TRUE(near(pixel(received.frames[0], 4, 4), {255, 255, 255}));
    source.reset();
    EXPECT_FALSE(camera.streaming);
    // Two starts mapped four buffers each, so 8 are unmapped. The first source was opened but not
    // started and adds none.
    EXPECT_EQ(camera.unmapped, 2 * os::V4L2FrameSource::kBufferCount);
}

TEST(V4L2FrameSource, StopsFromInsideItsHandlerAndStartsAgain)
{
    FakeCamera camera;
    os::Error error;
    auto source = os::V4L2FrameSource::open("/dev/video-fake", &error, camera.io);
    ASSERT_TRUE(source);
    std::atomic<int> frames{0};
    // Here stop() runs on the capture thread, so it must not wait for that thread to end. The
    // count goes up after it, so a test that sees the new count knows the stop was already asked
    // for.
    auto stopAtOnce = [&](const PixelBuffer&) {
        source->stop();
        ++frames;
    };
    // The second round shows that a source can start again after its loop was ended from inside
    // the handler.
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(source->start(stopAtOnce, 0, &error));
        ASSERT_TRUE(camera.capture(yuyvHalves(16, 8)));
        for (int i = 0; i < 2000 && frames < round; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(frames, round);
        EXPECT_FALSE(source->isRunning());
    }
}

TEST(V4L2FrameSource, ADeviceThatFailsWhileStreamingEndsTheLoop)
{
    FakeCamera camera;
    os::Error error;
    auto source = os::V4L2FrameSource::open("/dev/video-fake", &error, camera.io);
    ASSERT_TRUE(source);
    os::LogCapture log;
    ASSERT_TRUE(source->start([](const PixelBuffer&) {}, 0, &error));
    // Set after the start, so that streaming begins normally. The capture below serves to wake the
    // poll; the dequeue then fails with ENODEV and its frame is not delivered.
    camera.dequeueError = ENODEV;
    ASSERT_TRUE(camera.capture(yuyvHalves(16, 8)));
    for (int i = 0; i < 2000 && !log.contains("camera /dev/video-fake stopped: No such device"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(log.contains("camera /dev/video-fake stopped: No such device"));
    // The log line is written before the thread has finished, so the end of running is waited for
    // separately.
    for (int i = 0; i < 2000 && source->isRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(source->isRunning());
}

TEST(V4L2FrameSource, OnlyAStreamingCameraWithAFormatItReadsOpens)
{
    struct Case {
        const char* name;
        std::function<void(FakeCamera&)> setUp;
        const char* message;
    };
    // Each case breaks one thing in a camera that would otherwise open, so the message shows which
    // check refused it. H.264 stands for a format missing from the source's preferences.
    const Case cases[] = {
        {"missing", [](FakeCamera& c) { c.openError = ENOENT; },
            "cannot open the camera /dev/video-fake: No such file or directory"},
        {"not a device", [](FakeCamera& c) { c.isCamera = false; }, "/dev/video-fake is not a video device"},
        {"no streaming", [](FakeCamera& c) { c.capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE; },
            "/dev/video-fake is not a camera that streams video"},
        {"an output", [](FakeCamera& c) { c.capabilities = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING; },
            "/dev/video-fake is not a camera that streams video"},
        {"unknown formats", [](FakeCamera& c) { c.formats = {v4l2_fourcc('H', '2', '6', '4')}; },
            "/dev/video-fake offers no picture format we can read"},
    };
    for (const Case& c : cases) {
        FakeCamera camera;
        c.setUp(camera);
        os::Error error;
        EXPECT_FALSE(os::V4L2FrameSource::open("/dev/video-fake", &error, camera.io)) << c.name;
        EXPECT_EQ(error.localizedDescription(), c.message) << c.name;
    }
    // A real character device that is no camera.
    os::Error error;
    // Goes through the real system calls: /dev/null opens, but fails the capability query.
    EXPECT_FALSE(os::V4L2FrameSource::open("/dev/null", &error));
    EXPECT_EQ(error.localizedDescription(), "/dev/null is not a video device");
}

// ---- The configured cameras ----

class ConfiguredCameras : public ::testing::Test {
protected:
    // A 40 x 20 picture: red left half, blue right half.
    std::string writePicture(const std::string& name)
    {
        auto context = os::BitmapContext::create(40, 20, os::PixelFormat::RGBA, os::Origin::TopLeft);
        context->fillRect({0, 0, 20, 20}, {1, 0, 0, 1});
        context->fillRect({20, 0, 20, 20}, {0, 0, 1, 1});
        const std::string path = scratch / name;
        std::vector<uint8_t> png = context->makeImage()->pngData();
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete when its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        return path;
    }

    os::media_test::ScratchDirectory scratch;
};

TEST_F(ConfiguredCameras, TheEnvironmentNamesTheBackAndFrontCameras)
{
    const std::string picture = writePicture("face.png");
    using enum os::CameraPosition;
    struct Case {
        std::optional<std::string> back, front;
        std::vector<std::string> paths;
        std::vector<os::CameraPosition> positions;
    };
    // Only existence counts here, so /dev/null is listed although it would not open as a camera.
    // When the back camera's path is gone, the front one stays and keeps its position instead of
    // moving up.
    const Case cases[] = {
        {std::nullopt, std::nullopt, {}, {}},
        {picture, std::nullopt, {picture}, {Back}},
        {"/dev/null", picture, {"/dev/null", picture}, {Back, Front}},
        {(scratch / "gone.png"), picture, {picture}, {Front}},
        {"", std::nullopt, {}, {}},
    };
    for (const Case& c : cases) {
        test_support::EnvironmentScope back("VESPERINE_CAMERA", c.back);
        test_support::EnvironmentScope front("VESPERINE_FRONT_CAMERA", c.front);
        std::vector<std::string> paths;
        std::vector<os::CameraPosition> positions;
        for (const os::VideoCaptureDevice& device : os::videoCaptureDevices()) {
            paths.push_back(device.path);
            positions.push_back(device.position);
        }
        EXPECT_EQ(paths, c.paths);
        EXPECT_EQ(positions, c.positions);
    }
}

TEST_F(ConfiguredCameras, APictureIsTheStandInCameraAndTestsBringTheirOwn)
{
    os::Error error;
    // The path is a regular file and not a character device, so it opens as a picture.
    auto source = os::openVideoFrameSource({writePicture("face.png"), os::CameraPosition::Back}, &error);
    ASSERT_TRUE(source) << error.localizedDescription();
    Received received;
    ASSERT_TRUE(source->start([&](const PixelBuffer& frame) { received.add(frame); }, 0.01, &error));
    // Three frames out of one still picture show that it is delivered again and again.
    ASSERT_TRUE(received.waitFor(3));
    // Stopped before frames[0] is looked at, since another arriving frame could move the vector's
    // storage under the reference.
    source->stop();
    const PixelBuffer& frame = received.frames[0];
    // 40 x 20 turned: the red left half at the bottom.
    ASSERT_EQ(frame.width(), 20);
    ASSERT_EQ(frame.height(), 40);
    // Row 35 shows upright column 39 - 35 = 4, in the red half, and row 5 shows column 34, in the
    // blue one.
    EXPECT_TRUE(near(pixel(frame, 10, 35), {0, 0, 255}));
    EXPECT_TRUE(near(pixel(frame, 10, 5), {255, 0, 0}));

    EXPECT_FALSE(os::openVideoFrameSource({(scratch / "gone.png"), os::CameraPosition::Back}, &error));

    // A test's own source.
    os::test::TestFrameSource* made = nullptr;
    os::setVideoFrameSourceFactory([&](const os::VideoCaptureDevice&, os::Error*) {
        auto own = std::make_unique<os::test::TestFrameSource>();
        // The factory returns the source as its interface, so this pointer of the concrete type is
        // kept for calling deliver(). It does not own the source; `own` in the test does.
        made = own.get();
        return own;
    });
    // No such device needs to exist, as an installed factory is asked before the path is looked
    // at.
    auto own = os::openVideoFrameSource({"/dev/video7", os::CameraPosition::Front}, &error);
    // Removed at once, because the factory refers to a local of this test and would otherwise stay
    // installed after it. The source already made is unaffected.
    os::setVideoFrameSourceFactory(nullptr);
    ASSERT_TRUE(own);
    EXPECT_EQ(own.get(), made);
    PixelBuffer handed(4, 4);
    // Before the start there is no handler to take the frame, so delivery reports false.
    EXPECT_FALSE(made->deliver(handed));
    received.frames.clear();
    ASSERT_TRUE(own->start([&](const PixelBuffer& f) { received.add(f); }, 1.0 / 24, &error));
    EXPECT_TRUE(made->deliver(handed));
    // Checked without waiting: the handler has to have run by the time deliver() returns.
    EXPECT_EQ(received.count(), 1u);
}

} // namespace
