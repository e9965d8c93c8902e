#pragma once

#include "os/core/Error.h"
#include "os/media/PixelBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace os {

// Turns the frames of a video device, in the device's pixel format (a V4L2
// fourcc), into BGRA pictures. Keeps its converters and buffers from frame
// to frame, so that a stream of frames of one size allocates nothing after
// the first. One thread at a time.
class CapturedFrameConverter {
public:
    CapturedFrameConverter();
    ~CapturedFrameConverter();
    CapturedFrameConverter(const CapturedFrameConverter&) = delete;
    CapturedFrameConverter& operator=(const CapturedFrameConverter&) = delete;

    // Whether frames of the fourcc can be converted: packed YUV 4:2:2 (YUYV,
    // UYVY), planar and semi-planar YUV 4:2:0 (YU12, NV12), RGB and BGR of
    // 24 and 32 bits, grey, and Motion-JPEG.
    static bool canConvert(uint32_t fourcc);

    // Converts one frame of `width` x `height` pixels, rows `bytesPerLine`
    // apart (0: as packed as the format allows), from `size` bytes at
    // `data`. The result, upright as the device saw it, lives until the next
    // call. Null, with the reason in `error`, for an unknown format, a frame
    // shorter than its size needs or a picture that does not decode.
    const PixelBuffer* convert(
        uint32_t fourcc, int width, int height, int bytesPerLine, const uint8_t* data, size_t size, Error* error);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}
