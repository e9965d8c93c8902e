// Pixel formats of the runtime's images: what the image decoders produce and
// what the GL backend uploads.
#pragma once

#include <cstdint>

namespace runtime {

// GL pixel formats of decoded images and masks (the values of GL_ALPHA,
// GL_LUMINANCE, GL_RGB and GL_RGBA, so that the texture upload passes them on
// unchanged).
enum : uint32_t {
    kImageFormatAlpha = 0x1906,
    kImageFormatLuminance = 0x1909,
    kImageFormatRgb = 0x1907,
    kImageFormatRgba = 0x1908,
};

} // namespace runtime
