/*
 * Creates, checks, halves and converts cairo image surfaces. makeSurface turns down sizes that
 * checkImageSize refuses and passes cairo's result through adoptSurface, so a non-null Surface had
 * a good status when wrapped and is released with its last reference. The two row converters work
 * on plain 32-bit pixel rows, while halveSurface does the flushing and dirty marking around its
 * pixel loop.
 */
#include "os/graphics/surface.h"

namespace os {

namespace {

// x * a / 255 rounded to nearest, exact for all byte values.
inline uint8_t mulDiv255(unsigned x, unsigned a)
{
    // Adding t >> 8 corrects for dividing by 256 instead of 255: for 255 * 255, t is 65153 and the
    // result 255, not 254.
    unsigned t = x * a + 128;
    return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

// Sums four samples in every case; on an axis that is not halved the same sample is read twice.
// Halving only the width, 10 and 13 give (10 + 13 + 10 + 13 + 2) >> 2 = 12.
template<int BytesPerPixel>
void halveRows(cairo_surface_t* source, cairo_surface_t* target, bool halveWidth, bool halveHeight)
{
    int width = cairo_image_surface_get_width(target);
    int height = cairo_image_surface_get_height(target);
    int stepX = halveWidth ? BytesPerPixel : 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* top = surfaceRow(source, halveHeight ? 2 * y : y);
        const uint8_t* bottom = surfaceRow(source, halveHeight ? 2 * y + 1 : y);
        uint8_t* out = surfaceRow(target, y);
        int sourceStride = halveWidth ? 2 * BytesPerPixel : BytesPerPixel;
        for (int x = 0; x < width; ++x) {
            const uint8_t* a = top + x * sourceStride;
            const uint8_t* b = bottom + x * sourceStride;
            for (int c = 0; c < BytesPerPixel; ++c)
                out[x * BytesPerPixel + c] = static_cast<uint8_t>((a[c] + a[c + stepX] + b[c] + b[c + stepX] + 2) >> 2);
        }
    }
}

} // namespace

Surface halveSurface(cairo_surface_t* source, bool halveWidth, bool halveHeight)
{
    cairo_format_t format = cairo_image_surface_get_format(source);
    int width = cairo_image_surface_get_width(source);
    int height = cairo_image_surface_get_height(source);
    if ((format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_A8) || (halveWidth && width < 2) ||
        (halveHeight && height < 2))
        return nullptr;
    // An odd last row or column is dropped: width 5 gives 2, read from columns 0 to 3.
    Surface target = makeSurface(halveWidth ? width / 2 : width, halveHeight ? height / 2 : height, format);
    if (!target)
        return nullptr;
    cairo_surface_flush(source);
    cairo_surface_flush(target.get());
    if (format == CAIRO_FORMAT_ARGB32)
        halveRows<4>(source, target.get(), halveWidth, halveHeight);
    else
        halveRows<1>(source, target.get(), halveWidth, halveHeight);
    cairo_surface_mark_dirty(target.get());
    return target;
}

std::string checkImageSize(int64_t width, int64_t height, GraphicsErrorCode* code)
{
    // Written even when the size is accepted, so callers must judge by the returned string.
    if (code)
        *code = width <= 0 || height <= 0 ? GraphicsErrorCode::InvalidArgument : GraphicsErrorCode::TooLarge;
    if (width <= 0 || height <= 0)
        return "image has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    // Sides are tested first, which keeps the product small; 8192 x 6144 is exactly the pixel
    // limit and passes.
    if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels)
        return "image is too large (" + std::to_string(width) + " x " + std::to_string(height) +
            " pixels; the limit is " + std::to_string(kMaxImageSide) + " per side and " +
            std::to_string(kMaxImagePixels) + " in all)";
    return {};
}

Surface adoptSurface(cairo_surface_t* surface)
{
    if (!surface)
        return nullptr;
    // cairo reports failure through the status of a non-null surface; its reference is released
    // here, so the caller must not destroy it.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return Surface(surface, cairo_surface_destroy);
}

Surface makeSurface(int width, int height, cairo_format_t format)
{
    if (!checkImageSize(width, height).empty())
        return nullptr;
    // cairo hands out zero-filled memory for new image surfaces.
    return adoptSurface(cairo_image_surface_create(format, width, height));
}

void premultiplyRow(uint8_t* row, int width)
{
    for (int x = 0; x < width; ++x) {
        uint8_t* p = row + 4 * x;
        unsigned a = p[3];
        if (a == 255)
            continue;
        p[0] = mulDiv255(p[0], a);
        p[1] = mulDiv255(p[1], a);
        p[2] = mulDiv255(p[2], a);
    }
}

void unpremultiplyToRgba(const uint8_t* src, uint8_t* dst, int width)
{
    for (int x = 0; x < width; ++x) {
        const uint8_t* s = src + 4 * x;
        uint8_t* d = dst + 4 * x;
        unsigned a = s[3];
        // Alpha 0 would divide by zero, so its bytes are only reordered, as are opaque ones.
        if (a == 255 || a == 0) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        } else {
            auto un = [a](unsigned c) {
                // Rounds to nearest; the clamp catches colour above alpha, as 200 at alpha 100
                // gives 510.
                unsigned v = (c * 255 + a / 2) / a;
                return static_cast<uint8_t>(v > 255 ? 255 : v);
            };
            d[0] = un(s[2]);
            d[1] = un(s[1]);
            d[2] = un(s[0]);
        }
        d[3] = static_cast<uint8_t>(a);
    }
}

} // namespace os
