/*
 * Feeds libpng from a memory block and queues the conversions that bring a file's samples to 8-bit
 * RGB or RGBA; the position in the source record carries over from one read to the next.
 */
#include "os/graphics/png_read.h"

#include <cstring>

namespace os {

void pngMemoryRead(png_structp png, png_bytep out, size_t length)
{
    auto* source = static_cast<PngMemorySource*>(png_get_io_ptr(png));
    // Compares with what is left rather than adding to position, which could wrap; position never
    // passes size, so the subtraction cannot.
    if (length > source->size - source->position) {
        source->truncated = true;
        png_error(png, "data is truncated");
    }
    std::memcpy(out, source->data + source->position, length);
    source->position += length;
}

void setPngRgb8Transforms(png_structp png, png_infop info)
{
    int colorType = png_get_color_type(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_scale_16(png);
    if (!(colorType & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(png);
}

int pngRgb8BytesPerPixel(png_structp png, png_infop info)
{
    bool alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    return alpha ? 4 : 3;
}

} // namespace os
