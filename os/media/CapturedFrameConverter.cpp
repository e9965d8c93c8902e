/*
 * Turns one captured frame, raw or Motion-JPEG, into a BGRA picture. A JPEG goes through an FFmpeg
 * decoder; a raw frame is measured, checked and copied into a padded buffer. Both paths end in
 * toBgra(), which converts with swscale and packs the rows into the PixelBuffer handed back. State
 * keeps the decoder, the scaler, the buffers and that picture between calls, so each successful
 * call overwrites or replaces the picture returned before it.
 */
#include "os/media/CapturedFrameConverter.h"

#include "os/media/ffmpeg_util.h"
#include "os/media/media_error.h"

#include <linux/videodev2.h>

#include <array>
#include <cstring>

namespace os {

namespace {

// Uncompressed formats: FFmpeg's name for the layout and the bytes of one
// pixel in the first plane (planar formats: of the luma plane).
struct RawFormat {
    uint32_t fourcc;
    AVPixelFormat format;
    int bytesPerPixel;
};

// The two libraries name layouts differently: V4L2's BGRA32 lies in memory as A, B, G, R, which
// FFmpeg calls ABGR. The FFmpeg names with a 0 ignore that byte. canConvert() and convert() share
// this table, so a new row serves both, but a planar format also needs its planes laid out in
// convert().
constexpr RawFormat kRawFormats[] = {
    {V4L2_PIX_FMT_YUYV, AV_PIX_FMT_YUYV422, 2},
    {V4L2_PIX_FMT_UYVY, AV_PIX_FMT_UYVY422, 2},
    {V4L2_PIX_FMT_YUV420, AV_PIX_FMT_YUV420P, 1},
    {V4L2_PIX_FMT_NV12, AV_PIX_FMT_NV12, 1},
    {V4L2_PIX_FMT_RGB24, AV_PIX_FMT_RGB24, 3},
    {V4L2_PIX_FMT_BGR24, AV_PIX_FMT_BGR24, 3},
    {V4L2_PIX_FMT_BGR32, AV_PIX_FMT_BGR0, 4},
    {V4L2_PIX_FMT_ABGR32, AV_PIX_FMT_BGRA, 4},
    {V4L2_PIX_FMT_XBGR32, AV_PIX_FMT_BGR0, 4},
    {V4L2_PIX_FMT_BGRA32, AV_PIX_FMT_ABGR, 4},
    {V4L2_PIX_FMT_BGRX32, AV_PIX_FMT_0BGR, 4},
    {V4L2_PIX_FMT_RGBA32, AV_PIX_FMT_RGBA, 4},
    {V4L2_PIX_FMT_RGBX32, AV_PIX_FMT_RGB0, 4},
    {V4L2_PIX_FMT_ARGB32, AV_PIX_FMT_ARGB, 4},
    {V4L2_PIX_FMT_XRGB32, AV_PIX_FMT_0RGB, 4},
    {V4L2_PIX_FMT_GREY, AV_PIX_FMT_GRAY8, 1},
};

const RawFormat* rawFormat(uint32_t fourcc)
{
    for (const RawFormat& raw : kRawFormats) {
        if (raw.fourcc == fourcc)
            return &raw;
    }
    return nullptr;
}

bool isJpeg(uint32_t fourcc)
{
    return fourcc == V4L2_PIX_FMT_MJPEG || fourcc == V4L2_PIX_FMT_JPEG;
}

} // namespace

// Memory from av_mallocz must go back through av_free, not delete[].
struct AvFree {
    void operator()(uint8_t* p) const { av_free(p); }
};
using AvBytes = std::unique_ptr<uint8_t[], AvFree>;

// A buffer of at least `size` bytes with FFmpeg's padding after them: its
// converters read and write a little past the ends of short rows.
uint8_t* paddedBuffer(AvBytes& buffer, size_t& capacity, size_t size)
{
    const size_t padded = size + 2 * AV_INPUT_BUFFER_PADDING_SIZE;
    if (capacity < padded) {
        // Growing drops the old contents, so callers must fill the buffer after this call. If the
        // allocation fails the capacity falls to 0 and the next call tries again.
        buffer.reset(static_cast<uint8_t*>(av_mallocz(padded)));
        capacity = buffer ? padded : 0;
    }
    return buffer.get();
}

struct CapturedFrameConverter::State {
    ffmpeg::Sws sws;
    AvBytes input;
    size_t inputCapacity = 0;
    AvBytes output;
    size_t outputCapacity = 0;
    // The source format and size that `sws` was built for; a frame that differs in any of them
    // needs a new context.
    AVPixelFormat swsFormat = AV_PIX_FMT_NONE;
    int swsWidth = 0;
    int swsHeight = 0;
    ffmpeg::CodecContext decoder;
    ffmpeg::Frame decoded;
    ffmpeg::Packet packet;
    std::unique_ptr<PixelBuffer> out;

    // Scales nothing: converts `planes` of `format` into the BGRA buffer.
    bool toBgra(
        AVPixelFormat format, int width, int height, const uint8_t* const planes[4], const int strides[4], Error* error)
    {
        if (!sws || swsFormat != format || swsWidth != width || swsHeight != height) {
            sws.reset(sws_getContext(
                width, height, format, width, height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
            swsFormat = format;
            swsWidth = width;
            swsHeight = height;
        }
        if (!sws) {
            setError(error, mediaError(MediaErrorCode::Unsupported, "cannot convert the camera's frames"));
            return false;
        }
        if (!out || out->width() != width || out->height() != height)
            out = std::make_unique<PixelBuffer>(width, height);
        const int rowBytes = out->bytesPerRow();
        // Rows are padded to a multiple of 64 bytes for the converter: a row of 400 bytes gets a
        // stride of 448.
        const int stride = FFALIGN(rowBytes, 64);
        // One spare row is added, so writes past the end of the last row stay inside the buffer.
        uint8_t* scratch = paddedBuffer(output, outputCapacity, size_t(stride) * (height + 1));
        if (!scratch || !out->baseAddress()) {
            setError(error, mediaError(MediaErrorCode::OutOfMemory, "no memory for a camera frame"));
            return false;
        }
        uint8_t* destination[4] = {scratch, nullptr, nullptr, nullptr};
        const int destinationStrides[4] = {stride, 0, 0, 0};
        // swscale returns the number of rows it wrote; anything but the full height counts as a
        // failure.
        if (sws_scale(sws.get(), planes, strides, 0, height, destination, destinationStrides) != height) {
            setError(error, mediaError(MediaErrorCode::CodecFailed, "a camera frame cannot be converted"));
            return false;
        }
        // The scratch stride can be wider than the picture's, so each row is copied alone and its
        // padding left behind.
        for (int row = 0; row < height; ++row)
            std::memcpy(out->baseAddress() + size_t(row) * rowBytes, scratch + size_t(row) * stride, size_t(rowBytes));
        return true;
    }
};

CapturedFrameConverter::CapturedFrameConverter()
    : m_state(std::make_unique<State>())
{
}

// Defined here because unique_ptr needs the complete State to delete it.
CapturedFrameConverter::~CapturedFrameConverter() = default;

bool CapturedFrameConverter::canConvert(uint32_t fourcc)
{
    return rawFormat(fourcc) || isJpeg(fourcc);
}

const PixelBuffer* CapturedFrameConverter::convert(
    uint32_t fourcc, int width, int height, int bytesPerLine, const uint8_t* data, size_t size, Error* error)
{
    // The upper bound also keeps the later int arithmetic in range: 16384 pixels of 4 bytes make a
    // row of 65536 bytes.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || !data) {
        setError(error, mediaError(MediaErrorCode::InvalidArgument, "a camera frame without pixels"));
        return nullptr;
    }
    State& s = *m_state;
    if (isJpeg(fourcc)) {
        // The decoder is opened at the first JPEG frame and then kept. A failed opening leaves it
        // null, so the next frame tries again.
        if (!s.decoder) {
            ffmpeg::quietLogging();
            const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
            s.decoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
            if (!s.decoder || avcodec_open2(s.decoder.get(), codec, nullptr) < 0) {
                s.decoder.reset();
                setError(error, mediaError(MediaErrorCode::Unsupported, "no Motion-JPEG decoder"));
                return nullptr;
            }
            s.decoded.reset(av_frame_alloc());
            s.packet.reset(av_packet_alloc());
        }
        // The packet borrows the caller's bytes. It has no reference-counted buffer of its own, so
        // FFmpeg copies what it needs when the packet is sent.
        s.packet->data = const_cast<uint8_t*>(data);
        s.packet->size = static_cast<int>(size);
        int result = avcodec_send_packet(s.decoder.get(), s.packet.get());
        if (result >= 0)
            result = avcodec_receive_frame(s.decoder.get(), s.decoded.get());
        // Cleared on success and failure alike, so that the kept packet does not point into the
        // device's buffer after the call.
        s.packet->data = nullptr;
        s.packet->size = 0;
        if (result < 0) {
            // Resets the decoder, so that a damaged frame leaves nothing behind for the next one.
            avcodec_flush_buffers(s.decoder.get());
            setError(error, mediaError(MediaErrorCode::CodecFailed, "a camera frame does not decode", result));
            return nullptr;
        }
        AVFrame* frame = s.decoded.get();
        // The size comes from the decoded picture, not from the `width` and `height` arguments.
        const bool converted = s.toBgra(static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
            frame->data, frame->linesize, error);
        av_frame_unref(frame);
        return converted ? s.out.get() : nullptr;
    }

    const RawFormat* raw = rawFormat(fourcc);
    if (!raw) {
        setError(error, mediaError(MediaErrorCode::Unsupported, "the camera's pixel format is not known"));
        return nullptr;
    }
    // A YUYV frame 640 pixels wide with no stride given gets 640 * 2 = 1280 bytes per row.
    const size_t stride = bytesPerLine > 0 ? size_t(bytesPerLine) : size_t(width) * raw->bytesPerPixel;
    if (stride < size_t(width) * raw->bytesPerPixel) {
        setError(error, mediaError(MediaErrorCode::InvalidArgument, "a camera frame's rows are too short"));
        return nullptr;
    }
    // The planes after the first, for the 4:2:0 formats.
    const size_t lumaBytes = stride * height;
    // Rounded up, because an odd last row still has chroma: 481 rows need 241.
    const size_t chromaRows = size_t(height + 1) / 2;
    size_t needed = lumaBytes;
    std::array<const uint8_t*, 4> planes = {data, nullptr, nullptr, nullptr};
    std::array<int, 4> strides = {int(stride), 0, 0, 0};
    if (raw->format == AV_PIX_FMT_YUV420P) {
        // For 640x480 at stride 640 the luma takes 307200 bytes and each chroma plane 320 * 240 =
        // 76800. The planes start at 0, 307200 and 384000, and the frame needs 460800 bytes.
        const size_t chromaStride = (stride + 1) / 2;
        planes[1] = data + lumaBytes;
        planes[2] = planes[1] + chromaStride * chromaRows;
        strides[1] = strides[2] = int(chromaStride);
        needed += 2 * chromaStride * chromaRows;
    } else if (raw->format == AV_PIX_FMT_NV12) {
        // NV12 interleaves both chroma components in one plane, so its rows are as long as the
        // luma rows and there are half as many.
        planes[1] = data + lumaBytes;
        strides[1] = int(stride);
        needed += stride * chromaRows;
    }
    // Checked before any pixel is read. A larger buffer is accepted and its surplus ignored.
    if (size < needed) {
        setError(error, mediaError(MediaErrorCode::InvalidArgument, "a camera frame is shorter than its size"));
        return nullptr;
    }
    // The device's buffer may end right after the frame: the converter
    // reads a padded copy.
    uint8_t* copy = paddedBuffer(s.input, s.inputCapacity, needed);
    if (!copy) {
        setError(error, mediaError(MediaErrorCode::OutOfMemory, "no memory for a camera frame"));
        return nullptr;
    }
    std::memcpy(copy, data, needed);
    // Moves each plane to the same offset in the copy; unused planes stay null.
    for (auto& plane : planes) {
        if (plane)
            plane = copy + (plane - data);
    }
    return s.toBgra(raw->format, width, height, planes.data(), strides.data(), error) ? s.out.get() : nullptr;
}

}
