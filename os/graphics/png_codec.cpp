#include "os/graphics/image_codec.h"

#include "os/graphics/png_read.h"

#include <png.h>

#include <cstring>
#include <new>

// libpng reports errors by longjmp back to readPng or writePng, whose frames
// hold nothing but the jump target. Everything that must survive the jump
// lives in the state records below.

namespace os {

namespace {

constexpr size_t kPngSignatureLength = 8;
// Layout of the header chunk that follows the signature.
constexpr size_t kHeaderTypeOffset = 12;
constexpr size_t kWidthOffset = 16;
constexpr size_t kHeightOffset = 20;
constexpr size_t kSizeEnd = 24;

uint32_t bigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

struct PngReadState {
    PngMemorySource source;
    std::string error;
    GraphicsErrorCode code = GraphicsErrorCode::Corrupt;
    Surface surface;
};

void pngRecordError(png_structp png, png_const_charp message)
{
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error && error->empty())
        *error = message;
    png_longjmp(png, 1);
}

void pngIgnoreWarning(png_structp, png_const_charp) { }

// The whole decode; false with state->error set on failure. Kept out of the
// frame that holds the jump target (readPng) so that the jump clobbers
// nothing; between library calls it holds no objects with destructors.
[[gnu::noinline]] bool readPngBody(png_structp png, png_infop info, PngReadState* state)
{
    png_set_read_fn(png, &state->source, pngMemoryRead);
    // The size check below gives the clearer message; libpng's own limits
    // stay at the format's maximum.
    png_set_user_limits(png, PNG_USER_WIDTH_MAX, PNG_USER_HEIGHT_MAX);
    png_read_info(png, info);

    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    state->error = checkImageSize(width, height, &state->code);
    if (!state->error.empty())
        return false;

    setPngRgb8Transforms(png, info);
    png_set_bgr(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != 4 * static_cast<size_t>(width))
        png_error(png, "unexpected row layout after conversion");

    state->surface = makeSurface(static_cast<int>(width), static_cast<int>(height));
    if (!state->surface)
        png_error(png, "out of memory");
    cairo_surface_t* surface = state->surface.get();
    cairo_surface_flush(surface);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, surfaceRow(surface, static_cast<int>(y)), nullptr);
    png_read_end(png, nullptr);

    for (png_uint_32 y = 0; y < height; ++y)
        premultiplyRow(surfaceRow(surface, static_cast<int>(y)), static_cast<int>(width));
    cairo_surface_mark_dirty(surface);
    return true;
}

bool readPng(png_structp png, png_infop info, PngReadState* state)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    return readPngBody(png, info, state);
}

struct PngWriteState {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> row;
    std::string error;
};

Error pngError(GraphicsErrorCode code, const std::string& message, const char* fallback)
{
    return graphicsError(code, "PNG: " + (message.empty() ? std::string(fallback) : message));
}

void pngWriteToMemory(png_structp png, png_bytep data, size_t length)
{
    auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
    try {
        state->bytes.insert(state->bytes.end(), data, data + length);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}

void pngFlushNothing(png_structp) { }

[[gnu::noinline]] bool writePngBody(png_structp png, png_infop info, cairo_surface_t* surface, PngWriteState* state)
{
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    png_set_write_fn(png, state, pngWriteToMemory, pngFlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
        PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        unpremultiplyToRgba(surfaceRow(surface, y), state->row.data(), width);
        png_write_row(png, state->row.data());
    }
    png_write_end(png, nullptr);
    return true;
}

bool writePng(png_structp png, png_infop info, cairo_surface_t* surface, PngWriteState* state)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    return writePngBody(png, info, surface, state);
}

} // namespace

DecodeResult decodePng(const uint8_t* bytes, size_t length)
{
    DecodeResult result;
    if (length < kPngSignatureLength || png_sig_cmp(bytes, 0, kPngSignatureLength) != 0) {
        result.error = pngError(GraphicsErrorCode::UnknownFormat, "not a PNG file", "");
        return result;
    }

    // The size is checked before libpng runs: it reads past the header chunk
    // before it reports the size.
    if (length >= kSizeEnd && std::memcmp(bytes + kHeaderTypeOffset, "IHDR", 4) == 0) {
        GraphicsErrorCode code;
        std::string sizeError =
            checkImageSize(bigEndian32(bytes + kWidthOffset), bigEndian32(bytes + kHeightOffset), &code);
        if (!sizeError.empty()) {
            result.error = pngError(code, sizeError, "");
            return result;
        }
    }

    PngReadState state;
    state.source.data = bytes;
    state.source.size = length;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state.error, pngRecordError, pngIgnoreWarning);
    if (!png) {
        result.error =
            pngError(GraphicsErrorCode::Corrupt, "cannot create a reader for libpng " PNG_LIBPNG_VER_STRING, "");
        return result;
    }
    png_infop info = png_create_info_struct(png);
    bool ok = info && readPng(png, info, &state);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);

    if (!ok) {
        if (state.source.truncated)
            state.code = GraphicsErrorCode::Truncated;
        result.error = pngError(state.code, state.error, "cannot decode");
        return result;
    }
    result.surface = std::move(state.surface);
    return result;
}

EncodeResult encodePng(cairo_surface_t* surface)
{
    EncodeResult result;
    PngWriteState state;
    cairo_surface_flush(surface);
    state.row.resize(4 * static_cast<size_t>(cairo_image_surface_get_width(surface)));

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state.error, pngRecordError, pngIgnoreWarning);
    if (!png) {
        result.error =
            pngError(GraphicsErrorCode::EncodeFailed, "cannot create a writer for libpng " PNG_LIBPNG_VER_STRING, "");
        return result;
    }
    png_infop info = png_create_info_struct(png);
    bool ok = info && writePng(png, info, surface, &state);
    png_destroy_write_struct(&png, info ? &info : nullptr);

    if (!ok) {
        result.error = pngError(GraphicsErrorCode::EncodeFailed, state.error, "cannot encode");
        return result;
    }
    result.bytes = std::move(state.bytes);
    return result;
}

} // namespace os
