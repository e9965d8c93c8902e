// Pixel formats of the runtime's images: what the image decoders produce and
// what the GL backend uploads.
#pragma once

#include <cstdint>

namespace runtime {

// GL pixel formats of decoded images (the values of GL_LUMINANCE, GL_RGB and
// GL_RGBA, so that the texture upload passes them on unchanged).
enum : uint32_t {
    kImageFormatLuminance = 0x1909,
    kImageFormatRgb = 0x1907,
    kImageFormatRgba = 0x1908,
};

} // namespace runtime
