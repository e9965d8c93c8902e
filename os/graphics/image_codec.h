#pragma once

// PNG and JPEG decoding and encoding between byte buffers and surfaces.
// Decoders never read outside the buffer they are given, check the size a
// header claims before allocating, and report any fault as an error (see
// graphics_error.h) with no surface.

#include "os/graphics/surface.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace os {

enum class ImageFileType { Unknown, Png, Jpeg };

// Recognises a file by its signature.
ImageFileType imageFileType(const uint8_t* bytes, size_t length);

struct DecodeResult {
    Surface surface;         // ARGB32, premultiplied; null on failure
    int exifOrientation = 1; // 1 to 8 as the JPEG's Exif data says; 1 for PNG
    double scale = 1.0;      // pixels per pixel of the file (below 1 when decoded reduced)
    Error error;             // why there is no surface
};

// With minimumShortSide > 0, a large PNG is reduced by 2, 4 or 8 while its
// rows are read (each pixel the mean of its block), keeping at least that
// many pixels on the short side, so that only the reduced picture is held.
DecodeResult decodePng(const uint8_t* bytes, size_t length, int minimumShortSide = 0);
// With minimumShortSide > 0, a large JPEG is decoded at the smallest of
// 1/8, 1/4, 1/2 and full scale (libjpeg's DCT scaling, far cheaper than a
// full decode) whose short side still has at least that many pixels.
DecodeResult decodeJpeg(const uint8_t* bytes, size_t length, int minimumShortSide = 0);
// A JPEG decoded straight into R, G, B, A bytes (alpha 255), top row first,
// reduced as decodeJpeg reduces it, for callers that want bytes rather than
// a surface: one pass, no second copy. Four-colour JPEGs are refused (decode
// those through decodeJpeg); the Exif orientation is reported, not applied.
struct RgbaDecodeResult {
    std::vector<uint8_t> rgba; // empty on failure
    int width = 0;
    int height = 0;
    int fileWidth = 0; // the picture as stored, before any reduction
    int fileHeight = 0;
    int exifOrientation = 1;
    double scale = 1.0;
    Error error;
};
RgbaDecodeResult decodeJpegRgba(const uint8_t* bytes, size_t length, int minimumShortSide = 0);
// A PNG decoded row by row into premultiplied R, G, B, A bytes, top row
// first. With minimumShortSide > 0 a large picture is reduced as decodeJpeg
// reduces (by 2, 4 or 8, sides rounded up), each pixel the rounded mean of
// the premultiplied pixels of its block: memory for one row and the reduced
// picture (an interlaced file needs the whole picture once). Unreduced, the
// bytes are decodePng's surface in R, G, B, A order.
RgbaDecodeResult decodePngRgba(const uint8_t* bytes, size_t length, int minimumShortSide = 0);

// Sniffs the format; anything but PNG or JPEG is refused. minimumShortSide
// as for decodePng and decodeJpeg.
DecodeResult decodeImage(const uint8_t* bytes, size_t length, int minimumShortSide = 0);

struct EncodeResult {
    std::vector<uint8_t> bytes; // empty on failure
    Error error;
};

// JPEG of the surface's colour as stored (premultiplied colour, which is the
// picture laid over black); quality 0 to 1 as libjpeg's 0 to 100.
EncodeResult encodeJpeg(cairo_surface_t* surface, double quality);
// How hard a PNG's deflate works: Small is zlib's default, for files the
// application keeps; Fast is zlib's quickest level, for pictures written to
// be read back soon (a script's screenshots), about four times quicker for a
// file about a fifth larger. The pixels are the same either way.
enum class PngCompression { Small, Fast };

// 8-bit RGBA PNG with straight (not premultiplied) colour.
EncodeResult encodePng(cairo_surface_t* surface, PngCompression compression = PngCompression::Small);

// Orientation value (1 to 8) of an Exif block (the APP1 payload starting with
// "Exif\0\0"), or 1 when there is none or the block is malformed.
int exifOrientation(const uint8_t* exif, size_t length);

} // namespace os
