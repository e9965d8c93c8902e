/*
 * Encodes pixels held in memory into a PNG that is also held in memory: libpng hands each piece of
 * output to a callback, which appends it to the vector that is returned.
 */
#include "tools/mkres/png_write.h"

#include <png.h>

#include <stdexcept>

namespace mkres {

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void noFlush(png_structp) { }

} // namespace

std::vector<uint8_t> encodePng(const uint8_t* pixels, int width, int height, PngColor color)
{
    std::vector<uint8_t> out;
    // With null handlers libpng keeps its default error routine, which jumps to the setjmp point
    // below instead of returning.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("libpng cannot start");
    }
    // A libpng call that fails further down resumes here with a nonzero value, so this has to come
    // before them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng cannot encode the picture");
    }
    const int type = color == PngColor::Gray ? PNG_COLOR_TYPE_GRAY
        : color == PngColor::Rgb             ? PNG_COLOR_TYPE_RGB
                                             : PNG_COLOR_TYPE_RGB_ALPHA;
    png_set_write_fn(png, &out, appendBytes, noFlush);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, type, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding: 10 RGB pixels take 10 * 3 = 30 bytes, so row 2 starts at
    // byte 60.
    const size_t stride = size_t(width) * size_t(color);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + size_t(y) * stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace mkres
