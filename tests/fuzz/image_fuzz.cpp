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

// The surface's premultiplied B, G, R, A words as R, G, B, A bytes.
bool sameAsSurface(const os::RgbaDecodeResult& bytes, cairo_surface_t* surface)
{
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    if (bytes.width != width || bytes.height != height)
        return false;
    cairo_surface_flush(surface);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = os::surfaceRow(surface, y);
        const uint8_t* out = bytes.rgba.data() + size_t(y) * width * 4;
        for (int x = 0; x < 4 * width; x += 4)
            if (out[x] != row[x + 2] || out[x + 1] != row[x + 1] || out[x + 2] != row[x] || out[x + 3] != row[x + 3])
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
    if (os::imageFileType(data, size) == os::ImageFileType::Png) {
        // Row by row into bytes: the surface's pixels unreduced, and any
        // picture that decodes also decodes reduced.
        const os::RgbaDecodeResult bytes = os::decodePngRgba(data, size);
        fuzz::check(bytes.rgba.empty() == !decoded.surface, "the byte decode and the surface decode disagree");
        if (decoded.surface)
            fuzz::check(sameAsSurface(bytes, decoded.surface.get()), "the byte decode gives other pixels");
        const os::RgbaDecodeResult reduced = os::decodePngRgba(data, size, 16);
        fuzz::check(reduced.rgba.size() == size_t(reduced.width) * size_t(reduced.height) * 4,
            "a reduced picture of another length");
        fuzz::check(!reduced.rgba.empty() || !decoded.surface, "a picture that decodes whole fails reduced");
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
