/*
 * Decodes JPEG data into a surface or into RGBA bytes, encodes a surface as JPEG, and reads the
 * orientation from Exif data. Each public entry point builds a state record, installs the error
 * manager, creates the libjpeg object and calls readJpeg or writeJpeg, which set the jump target
 * and run the body. Failures leave a message and code in the record, from which the entry point
 * builds its error after destroying the libjpeg object. The error manager must be in place before
 * the object is created, since libjpeg reports through it.
 */
#include "os/graphics/image_codec.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

// libjpeg reports errors through error_exit, which must not return; ours
// longjmps back to readJpeg or writeJpeg, whose frames hold nothing but the
// jump target. State that outlives the jump sits in the records below.

namespace os {

namespace {

// Both pointers lead into the state record that also holds this manager, so what a callback writes
// there is still readable after the jump.
struct JpegErrorManager {
    jpeg_error_mgr base; // first, so that cinfo->err can be cast back to this record
    jmp_buf jump;
    std::string* message;
    GraphicsErrorCode* code;
};

[[noreturn]] void jpegFail(j_common_ptr cinfo, const char* text)
{
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    // A message that is already set wins over the new text. The text is copied before the jump, so
    // it may sit in a frame that the jump discards, as in jpegErrorExit.
    if (manager->message->empty())
        *manager->message = text;
    longjmp(manager->jump, 1);
}

void jpegErrorExit(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    jpegFail(cinfo, text);
}

// libjpeg only warns when the data ends early and decodes the rest as gray;
// a picture with a missing part is refused instead. Other warnings (stray
// bytes between markers and the like) are common in real files and dropped.
void jpegEmitMessage(j_common_ptr cinfo, int level)
{
    // libjpeg passes a negative level for warnings and zero or more for trace output. The code is
    // replaced before the jump, so the caller sees Truncated and not the default Corrupt.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
        *reinterpret_cast<JpegErrorManager*>(cinfo->err)->code = GraphicsErrorCode::Truncated;
        jpegFail(cinfo, "data is truncated");
    }
}

void installErrorManager(JpegErrorManager* manager, std::string* message, GraphicsErrorCode* code)
{
    manager->code = code;
    // jpeg_std_error fills in the whole base record, so the two handlers have to be replaced after
    // it.
    jpeg_std_error(&manager->base);
    manager->base.error_exit = jpegErrorExit;
    manager->base.emit_message = jpegEmitMessage;
    manager->message = message;
}

Error jpegError(GraphicsErrorCode code, const std::string& message, const char* fallback)
{
    return graphicsError(code, "JPEG: " + (message.empty() ? std::string(fallback) : message));
}

// Lives in the frame of the entry point, above the one that calls setjmp, so its strings, vectors
// and surface are destroyed normally after a failed decode.
struct JpegReadState {
    jpeg_decompress_struct cinfo;
    JpegErrorManager error;
    std::string message;
    GraphicsErrorCode code = GraphicsErrorCode::Corrupt;
    Surface surface;
    std::vector<uint8_t> cmykRow;
    int orientation = 1;
    int minimumShortSide = 0;
    unsigned denominator = 1;
    std::vector<uint8_t>* rgba = nullptr; // set: decode into these bytes instead of a surface
    int width = 0;
    int height = 0;
    int fileWidth = 0;
    int fileHeight = 0;
};

// Rounded a * b / 255 without a division. For 200 and 100: t = 20128, t >> 8 = 78, and (20128 +
// 78) >> 8 = 78, as 20000 / 255 = 78.4.
inline uint8_t mul255(unsigned a, unsigned b)
{
    unsigned t = a * b + 128;
    return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

// Four-colour JPEGs: Adobe's writers store the inks inverted (255 = no ink).
void cmykToInternal(const uint8_t* cmyk, uint8_t* out, int width, bool inverted)
{
    for (int x = 0; x < width; ++x) {
        const uint8_t* s = cmyk + 4 * x;
        // Each value becomes the light that the ink lets through, 255 meaning no ink. Cyan governs
        // red, magenta green and yellow blue, each dimmed by black: values 255, 0, 255, 255 here
        // give B 255, G 0, R 255.
        unsigned c = inverted ? s[0] : 255u - s[0];
        unsigned m = inverted ? s[1] : 255u - s[1];
        unsigned y = inverted ? s[2] : 255u - s[2];
        unsigned k = inverted ? s[3] : 255u - s[3];
        uint8_t* d = out + 4 * x;
        d[0] = mul255(y, k);
        d[1] = mul255(m, k);
        d[2] = mul255(c, k);
        d[3] = 255;
    }
}

// The body of readJpeg, kept out of the frame that holds the jump target so
// that no C++ object of that frame can be clobbered by the jump. Between
// library calls it holds no objects with destructors.
[[gnu::noinline]] bool readJpegBody(JpegReadState* state, const uint8_t* bytes, size_t length)
{
    jpeg_decompress_struct* cinfo = &state->cinfo;
    // The data is not copied, so bytes must stay valid until decoding ends.
    jpeg_mem_src(cinfo, bytes, static_cast<unsigned long>(length));
    // Must come before jpeg_read_header, which otherwise skips these markers. Exif data travels in
    // APP1, and 0xffff keeps a marker of the greatest possible length whole.
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xffff);
    jpeg_read_header(cinfo, TRUE);
    // Checked before any pixel memory is allocated; an empty message means the size is accepted.
    state->message = checkImageSize(cinfo->image_width, cinfo->image_height, &state->code);
    if (!state->message.empty())
        return false;

    // APP1 can also carry data other than Exif, for which exifOrientation gives 1, so the search
    // goes on to the next marker.
    for (jpeg_saved_marker_ptr marker = cinfo->marker_list; marker; marker = marker->next) {
        int orientation = exifOrientation(marker->data, marker->data_length);
        if (orientation != 1) {
            state->orientation = orientation;
            break;
        }
    }

    bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    if (cmyk && state->rgba) {
        state->code = GraphicsErrorCode::UnknownFormat;
        state->message = "four-colour JPEGs are not decoded into bytes";
        return false;
    }
    // libjpeg turns YCCK into CMYK but not into RGB, so four-colour data is requested as CMYK and
    // converted row by row below.
    cinfo->out_color_space = cmyk ? JCS_CMYK : (state->rgba ? JCS_EXT_RGBA : JCS_EXT_BGRA);
    if (state->minimumShortSide > 0) {
        // The largest reduction (a power of two up to 8) that keeps the short
        // side at the size asked for; the decoder rounds its sides up.
        const unsigned shortSide = std::min(cinfo->image_width, cinfo->image_height);
        unsigned denominator = 8;
        // For a 3000 x 2000 file and a minimum of 300, 8 gives 250, which is too small, and 4
        // gives 500, so the picture is decoded at a quarter. A file already smaller than the
        // minimum ends at 1 and is not enlarged.
        while (denominator > 1 && (shortSide + denominator - 1) / denominator < unsigned(state->minimumShortSide))
            denominator /= 2;
        cinfo->scale_num = 1;
        cinfo->scale_denom = denominator;
        state->denominator = denominator;
    }
    jpeg_start_decompress(cinfo);

    // The output size reflects the scale chosen above and is known once decompression has started.
    int width = static_cast<int>(cinfo->output_width);
    int height = static_cast<int>(cinfo->output_height);
    if (state->rgba) {
        state->width = width;
        state->height = height;
        state->fileWidth = static_cast<int>(cinfo->image_width);
        state->fileHeight = static_cast<int>(cinfo->image_height);
        state->rgba->resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        while (cinfo->output_scanline < cinfo->output_height) {
            JSAMPROW row = state->rgba->data() + static_cast<size_t>(cinfo->output_scanline) * width * 4;
            jpeg_read_scanlines(cinfo, &row, 1);
        }
        jpeg_finish_decompress(cinfo);
        return true;
    }
    state->surface = makeSurface(width, height);
    if (!state->surface)
        jpegFail(reinterpret_cast<j_common_ptr>(cinfo), "out of memory");
    if (cmyk)
        state->cmykRow.resize(4 * static_cast<size_t>(width));
    cairo_surface_t* surface = state->surface.get();
    // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards, so
    // that it does not work from stale contents.
    cairo_surface_flush(surface);
    while (cinfo->output_scanline < cinfo->output_height) {
        uint8_t* row = surfaceRow(surface, static_cast<int>(cinfo->output_scanline));
        JSAMPROW target = cmyk ? state->cmykRow.data() : row;
        jpeg_read_scanlines(cinfo, &target, 1);
        if (cmyk)
            cmykToInternal(target, row, width, cinfo->saw_Adobe_marker);
    }
    jpeg_finish_decompress(cinfo);
    cairo_surface_mark_dirty(surface);
    return true;
}

bool readJpeg(JpegReadState* state, const uint8_t* bytes, size_t length)
{
    // setjmp gives 0 on the direct call and 1 when jpegFail jumps here. This frame must still be
    // active whenever that happens, so the body runs inside it.
    if (setjmp(state->error.jump))
        return false;
    return readJpegBody(state, bytes, length);
}

struct JpegWriteState {
    jpeg_compress_struct cinfo;
    JpegErrorManager error;
    std::string message;
    GraphicsErrorCode code = GraphicsErrorCode::EncodeFailed;
    // A null buffer with size 0 makes jpeg_mem_dest allocate its own memory with malloc, which
    // encodeJpeg releases with std::free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

[[gnu::noinline]] bool writeJpegBody(JpegWriteState* state, cairo_surface_t* surface, int quality)
{
    jpeg_compress_struct* cinfo = &state->cinfo;
    jpeg_mem_dest(cinfo, &state->buffer, &state->size);
    cinfo->image_width = static_cast<JDIMENSION>(cairo_image_surface_get_width(surface));
    cinfo->image_height = static_cast<JDIMENSION>(cairo_image_surface_get_height(surface));
    cinfo->input_components = 4;
    // The fourth byte is ignored, so alpha is dropped and premultiplied colours are written as
    // stored: translucent pixels look as if laid over black.
    cinfo->in_color_space = JCS_EXT_BGRX;
    // The defaults depend on the input colour space set above and reset the quality, so this call
    // belongs between the two.
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = surfaceRow(surface, static_cast<int>(cinfo->next_scanline));
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

bool writeJpeg(JpegWriteState* state, cairo_surface_t* surface, int quality)
{
    if (setjmp(state->error.jump))
        return false;
    return writeJpegBody(state, surface, quality);
}

uint16_t exifU16(const uint8_t* p, bool bigEndian)
{
    return bigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

uint32_t exifU32(const uint8_t* p, bool bigEndian)
{
    return bigEndian ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                     : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}

} // namespace

// Walks the first TIFF directory for the orientation tag. Missing, malformed or out-of-range data
// gives 1, which means upright.
int exifOrientation(const uint8_t* exif, size_t length)
{
    constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    constexpr uint16_t kOrientationTag = 0x0112;
    constexpr uint16_t kShortType = 3;
    constexpr size_t kEntrySize = 12;

    if (length < sizeof kExifHeader + 8 || std::memcmp(exif, kExifHeader, sizeof kExifHeader) != 0)
        return 1;
    const uint8_t* tiff = exif + sizeof kExifHeader;
    size_t size = length - sizeof kExifHeader;
    bool bigEndian;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else if (tiff[0] == 'I' && tiff[1] == 'I')
        bigEndian = false;
    else
        return 1;
    if (exifU16(tiff + 2, bigEndian) != 42)
        return 1;
    size_t directory = exifU32(tiff + 4, bigEndian);
    // Subtracting after the first test avoids the overflow that directory + 2 could cause where
    // size_t has 32 bits.
    if (directory > size || size - directory < 2)
        return 1;
    size_t count = exifU16(tiff + directory, bigEndian);
    size_t entries = directory + 2;
    // Refuses a count whose entries would run past the data. With 16 bytes left, 16 / 12 = 1, so a
    // count of 2 is rejected.
    if ((size - entries) / kEntrySize < count)
        return 1;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = tiff + entries + i * kEntrySize;
        if (exifU16(entry, bigEndian) != kOrientationTag)
            continue;
        if (exifU16(entry + 2, bigEndian) != kShortType)
            return 1;
        // A short is stored in the first two bytes of the entry's value field in either byte
        // order, so it is read there directly.
        int value = exifU16(entry + 8, bigEndian);
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

DecodeResult decodeJpeg(const uint8_t* bytes, size_t length, int minimumShortSide)
{
    DecodeResult result;
    if (imageFileType(bytes, length) != ImageFileType::Jpeg) {
        result.error = jpegError(GraphicsErrorCode::UnknownFormat, "not a JPEG file", "");
        return result;
    }

    JpegReadState state;
    state.minimumShortSide = minimumShortSide;
    state.cinfo.err = &state.error.base;
    installErrorManager(&state.error, &state.message, &state.code);
    jpeg_create_decompress(&state.cinfo);
    bool ok = readJpeg(&state, bytes, length);
    // Needed on success and failure alike; it also frees the saved markers.
    jpeg_destroy_decompress(&state.cinfo);

    if (!ok) {
        result.error = jpegError(state.code, state.message, "cannot decode");
        return result;
    }
    result.surface = std::move(state.surface);
    result.exifOrientation = state.orientation;
    // A denominator of 4 gives 0.25; without a minimum size it stays 1.
    result.scale = 1.0 / state.denominator;
    return result;
}

RgbaDecodeResult decodeJpegRgba(const uint8_t* bytes, size_t length, int minimumShortSide)
{
    RgbaDecodeResult result;
    if (imageFileType(bytes, length) != ImageFileType::Jpeg) {
        result.error = jpegError(GraphicsErrorCode::UnknownFormat, "not a JPEG file", "");
        return result;
    }
    JpegReadState state;
    state.minimumShortSide = minimumShortSide;
    state.rgba = &result.rgba;
    state.cinfo.err = &state.error.base;
    installErrorManager(&state.error, &state.message, &state.code);
    jpeg_create_decompress(&state.cinfo);
    bool ok = readJpeg(&state, bytes, length);
    jpeg_destroy_decompress(&state.cinfo);
    if (!ok) {
        // A failure midway can leave the vector sized and partly filled, so no partial picture is
        // handed out.
        result.rgba.clear();
        result.error = jpegError(state.code, state.message, "cannot decode");
        return result;
    }
    result.width = state.width;
    result.height = state.height;
    result.fileWidth = state.fileWidth;
    result.fileHeight = state.fileHeight;
    result.exifOrientation = state.orientation;
    result.scale = 1.0 / state.denominator;
    return result;
}

EncodeResult encodeJpeg(cairo_surface_t* surface, double quality)
{
    EncodeResult result;
    // Written as a negation so that NaN is refused too.
    if (!(quality >= 0 && quality <= 1)) {
        result.error = jpegError(GraphicsErrorCode::InvalidArgument, "quality must lie between 0 and 1", "");
        return result;
    }
    cairo_surface_flush(surface);

    JpegWriteState state;
    state.cinfo.err = &state.error.base;
    installErrorManager(&state.error, &state.message, &state.code);
    jpeg_create_compress(&state.cinfo);
    // Maps 0.85 to 85; anything that rounds to 0 is raised to 1, the lowest quality libjpeg uses.
    bool ok = writeJpeg(&state, surface, std::max(1, static_cast<int>(std::lround(quality * 100))));
    jpeg_destroy_compress(&state.cinfo);

    // The bytes are copied out before the buffer is freed. On failure the buffer may still be
    // null, which std::free accepts.
    if (ok)
        result.bytes.assign(state.buffer, state.buffer + state.size);
    else
        result.error = jpegError(state.code, state.message, "cannot encode");
    std::free(state.buffer);
    return result;
}

} // namespace os
