// Images (PNG and JPEG) through the platform decoder: any bytes are refused
// with an error or decoded within the size limits; a small decoded picture
// survives a PNG round trip exactly.
#include "os/graphics/image_codec.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstring>

namespace {

constexpr int kRoundTripMaxPixels = 256 * 256;

bool samePixels(cairo_surface_t* a, cairo_surface_t* b)
{
    const int width = cairo_image_surface_get_width(a);
    const int height = cairo_image_surface_get_height(a);
    if (width != cairo_image_surface_get_width(b) || height != cairo_image_surface_get_height(b))
        return false;
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    for (int y = 0; y < height; ++y) {
        if (std::memcmp(os::surfaceRow(a, y), os::surfaceRow(b, y), size_t(width) * 4) != 0)
            return false;
    }
    return true;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    os::DecodeResult decoded = os::decodeImage(data, size);
    fuzz::check((decoded.surface != nullptr) == decoded.error.domain.empty(), "a surface and an error together");
    if (os::imageFileType(data, size) == os::ImageFileType::Jpeg) {
        // The reduced decode of large pictures (libjpeg's DCT scaling) reads
        // whatever the full decode reads (and pictures too large for it).
        os::DecodeResult reduced = os::decodeJpeg(data, size, 16);
        fuzz::check(reduced.surface || !decoded.surface, "a picture that decodes whole fails reduced");
    }
    if (!decoded.surface)
        return 0;
    cairo_surface_t* surface = decoded.surface.get();
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    fuzz::check(os::checkImageSize(width, height).empty(), "a decoded image beyond the limits");
    if (int64_t(width) * height <= kRoundTripMaxPixels) {
        os::EncodeResult png = os::encodePng(surface);
        fuzz::check(!png.bytes.empty(), "a decoded image does not encode");
        os::DecodeResult again = os::decodePng(png.bytes.data(), png.bytes.size());
        fuzz::check(again.surface && samePixels(surface, again.surface.get()), "a PNG round trip changed pixels");
    }
    return 0;
}
