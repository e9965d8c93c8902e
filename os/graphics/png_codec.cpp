#include "os/graphics/image_codec.h"

#include "os/graphics/png_read.h"

#include <png.h>

#include <algorithm>
#include <bit>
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
    // Set for decodePngRgba: the bytes and what it asked for.
    RgbaDecodeResult* rgba = nullptr;
    int minimumShortSide = 0;
    double scale = 1.0;         // set by the surface decode: pixels per pixel of the file
    std::vector<uint8_t> row;   // one decoded row (the whole picture when interlaced)
    std::vector<uint32_t> sums; // channel sums of the output row being gathered
};

void pngRecordError(png_structp png, png_const_charp message)
{
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error && error->empty())
        *error = message;
    png_longjmp(png, 1);
}

void pngIgnoreWarning(png_structp, png_const_charp) { }

// Reads the header and asks for rows of straight B, G, R, A words: false
// with state->error set when the size is refused. Sets the size and the
// number of interlace passes.
bool startBgraRows(
    png_structp png, png_infop info, PngReadState* state, png_uint_32& width, png_uint_32& height, int& passes)
{
    png_set_read_fn(png, &state->source, pngMemoryRead);
    // The size check below gives the clearer message; libpng's own limits
    // stay at the format's maximum.
    png_set_user_limits(png, PNG_USER_WIDTH_MAX, PNG_USER_HEIGHT_MAX);
    png_read_info(png, info);

    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    state->error = checkImageSize(width, height, &state->code);
    if (!state->error.empty())
        return false;

    setPngRgb8Transforms(png, info);
    png_set_bgr(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != 4 * static_cast<size_t>(width))
        png_error(png, "unexpected row layout after conversion");
    return true;
}

// The largest reduction (1, 2, 4 or 8) whose short side keeps at least
// minimumShortSide pixels, sides rounded up; as the JPEG decoder reduces.
unsigned reductionFor(png_uint_32 width, png_uint_32 height, int minimumShortSide)
{
    if (minimumShortSide <= 0)
        return 1;
    const png_uint_32 shortSide = std::min(width, height);
    unsigned denominator = 8;
    while (denominator > 1 && (shortSide + denominator - 1) / denominator < unsigned(minimumShortSide))
        denominator /= 2;
    return denominator;
}

// A premultiplied B, G, R, A row as R, G, B, A bytes, in place.
void swapRedAndBlue(uint8_t* row, png_uint_32 width)
{
    for (png_uint_32 x = 0; x < width; ++x) {
        uint32_t v;
        std::memcpy(&v, row + 4 * static_cast<size_t>(x), 4);
        v = (v & 0xff00ff00u) | ((v >> 16) & 0xffu) | ((v & 0xffu) << 16);
        std::memcpy(row + 4 * static_cast<size_t>(x), &v, 4);
    }
}

// Adds a row to the channel sums of its output row, each run of 2^shift
// pixels into one output pixel.
void addToSums(const uint8_t* row, png_uint_32 width, int shift, uint32_t* sums)
{
    for (png_uint_32 x = 0; x < width; ++x) {
        uint32_t* sum = sums + 4 * (x >> shift);
        const uint8_t* p = row + 4 * static_cast<size_t>(x);
        sum[0] += p[0];
        sum[1] += p[1];
        sum[2] += p[2];
        sum[3] += p[3];
    }
}

// The rounded means of the sums, over blocks `rows` high (narrower at the
// right edge). Whole blocks hold a power of two of pixels, whose mean is a
// shift.
void storeMeans(const uint32_t* sums, png_uint_32 width, unsigned denominator, unsigned rows, uint8_t* out)
{
    const png_uint_32 outWidth = (width + denominator - 1) / denominator;
    for (png_uint_32 x = 0; x < outWidth; ++x) {
        const unsigned columns = std::min<png_uint_32>(denominator, width - x * denominator);
        const unsigned count = columns * rows;
        const uint32_t* sum = sums + 4 * x;
        if (std::has_single_bit(count)) {
            const int shift = std::countr_zero(count);
            for (int c = 0; c < 4; ++c)
                out[4 * x + c] = static_cast<uint8_t>((sum[c] + count / 2) >> shift);
        } else {
            for (int c = 0; c < 4; ++c)
                out[4 * x + c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
        }
    }
}

// Reads the picture's rows as premultiplied B, G, R, A words into the rows
// `outRow(y)` gives, reduced by `denominator`: each output pixel is the
// rounded mean of a block of denominator x denominator pixels (smaller at
// the right and bottom edges), so only one file row is held at a time.
// Unreduced rows are read straight into their place; a reduced interlaced
// file is read whole first. `finish(row, width)` sees every output row once
// it is complete. Holds no objects with destructors across library calls
// (libpng's errors jump out of it).
template<typename OutRow, typename Finish>
void readRows(png_structp png, PngReadState* state, png_uint_32 width, png_uint_32 height, int passes,
    unsigned denominator, OutRow outRow, Finish finish)
{
    const size_t rowBytes = 4 * static_cast<size_t>(width);
    const png_uint_32 outWidth = (width + denominator - 1) / denominator;
    if (denominator > 1) {
        try {
            state->row.resize(passes > 1 ? rowBytes * height : rowBytes);
            state->sums.assign(4 * static_cast<size_t>(outWidth), 0u);
        } catch (const std::bad_alloc&) {
            png_error(png, "out of memory");
        }
    }
    const auto sourceRow = [&](png_uint_32 y) {
        return denominator == 1 ? outRow(y) : state->row.data() + (passes > 1 ? y * rowBytes : 0);
    };
    for (int pass = 0; pass + 1 < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, sourceRow(y), nullptr);
    const int shift = std::countr_zero(denominator);
    for (png_uint_32 y = 0; y < height; ++y) {
        uint8_t* row = sourceRow(y);
        png_read_row(png, row, nullptr);
        premultiplyRow(row, static_cast<int>(width));
        if (denominator == 1) {
            finish(row, width);
            continue;
        }
        addToSums(row, width, shift, state->sums.data());
        const unsigned rows = y % denominator + 1;
        if (rows == denominator || y + 1 == height) {
            uint8_t* out = outRow(y / denominator);
            storeMeans(state->sums.data(), width, denominator, rows, out);
            finish(out, outWidth);
            std::fill(state->sums.begin(), state->sums.end(), 0u);
        }
    }
    png_read_end(png, nullptr);
}

// The decode of decodePng into a surface, reduced as the caller asked;
// false with state->error set on failure. Kept out of the frame that holds
// the jump target (readPng) so that the jump clobbers nothing.
[[gnu::noinline]] bool readPngBody(png_structp png, png_infop info, PngReadState* state)
{
    png_uint_32 width = 0, height = 0;
    int passes = 0;
    if (!startBgraRows(png, info, state, width, height, passes))
        return false;

    const unsigned denominator = reductionFor(width, height, state->minimumShortSide);
    state->surface = makeSurface(static_cast<int>((width + denominator - 1) / denominator),
        static_cast<int>((height + denominator - 1) / denominator));
    if (!state->surface)
        png_error(png, "out of memory");
    cairo_surface_t* surface = state->surface.get();
    cairo_surface_flush(surface);
    readRows(
        png, state, width, height, passes, denominator,
        [surface](png_uint_32 y) { return surfaceRow(surface, static_cast<int>(y)); }, [](uint8_t*, png_uint_32) {});
    cairo_surface_mark_dirty(surface);
    state->scale = 1.0 / denominator;
    return true;
}

// The decode of decodePngRgba: the rows of readRows turned into R, G, B, A
// bytes as each is complete.
[[gnu::noinline]] bool readPngRgbaBody(png_structp png, png_infop info, PngReadState* state)
{
    png_uint_32 width = 0, height = 0;
    int passes = 0;
    if (!startBgraRows(png, info, state, width, height, passes))
        return false;

    const unsigned denominator = reductionFor(width, height, state->minimumShortSide);
    const png_uint_32 outWidth = (width + denominator - 1) / denominator;
    const png_uint_32 outHeight = (height + denominator - 1) / denominator;
    RgbaDecodeResult& result = *state->rgba;
    try {
        result.rgba.resize(4 * static_cast<size_t>(outWidth) * outHeight);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
    uint8_t* rgba = result.rgba.data();
    const size_t outRowBytes = 4 * static_cast<size_t>(outWidth);
    readRows(
        png, state, width, height, passes, denominator,
        [rgba, outRowBytes](png_uint_32 y) { return rgba + y * outRowBytes; }, swapRedAndBlue);
    result.width = static_cast<int>(outWidth);
    result.height = static_cast<int>(outHeight);
    result.fileWidth = static_cast<int>(width);
    result.fileHeight = static_cast<int>(height);
    result.scale = 1.0 / denominator;
    return true;
}

bool readPng(png_structp png, png_infop info, PngReadState* state)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    return state->rgba ? readPngRgbaBody(png, info, state) : readPngBody(png, info, state);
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

namespace {

// Runs readPng over the bytes: true, or false with `error` set.
bool runPngReader(const uint8_t* bytes, size_t length, PngReadState& state, Error& error)
{
    if (length < kPngSignatureLength || png_sig_cmp(bytes, 0, kPngSignatureLength) != 0) {
        error = pngError(GraphicsErrorCode::UnknownFormat, "not a PNG file", "");
        return false;
    }

    // The size is checked before libpng runs: it reads past the header chunk
    // before it reports the size.
    if (length >= kSizeEnd && std::memcmp(bytes + kHeaderTypeOffset, "IHDR", 4) == 0) {
        GraphicsErrorCode code;
        std::string sizeError =
            checkImageSize(bigEndian32(bytes + kWidthOffset), bigEndian32(bytes + kHeightOffset), &code);
        if (!sizeError.empty()) {
            error = pngError(code, sizeError, "");
            return false;
        }
    }

    state.source.data = bytes;
    state.source.size = length;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state.error, pngRecordError, pngIgnoreWarning);
    if (!png) {
        error = pngError(GraphicsErrorCode::Corrupt, "cannot create a reader for libpng " PNG_LIBPNG_VER_STRING, "");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    bool ok = info && readPng(png, info, &state);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);

    if (ok)
        return true;
    if (state.source.truncated)
        state.code = GraphicsErrorCode::Truncated;
    error = pngError(state.code, state.error, "cannot decode");
    return false;
}

} // namespace

DecodeResult decodePng(const uint8_t* bytes, size_t length, int minimumShortSide)
{
    DecodeResult result;
    PngReadState state;
    state.minimumShortSide = minimumShortSide;
    if (runPngReader(bytes, length, state, result.error)) {
        result.surface = std::move(state.surface);
        result.scale = state.scale;
    }
    return result;
}

RgbaDecodeResult decodePngRgba(const uint8_t* bytes, size_t length, int minimumShortSide)
{
    RgbaDecodeResult result;
    PngReadState state;
    state.rgba = &result;
    state.minimumShortSide = minimumShortSide;
    if (!runPngReader(bytes, length, state, result.error)) {
        result.rgba.clear();
        result.width = result.height = result.fileWidth = result.fileHeight = 0;
    }
    return result;
}

EncodeResult encodePng(cairo_surface_t* surface, PngCompression compression)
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
    if (compression == PngCompression::Fast)
        png_set_compression_level(png, 1);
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
