// Image decoding for the face runtime and the face synthesis: TGA records
// held in memory (the images inside a face package), TGA files on disk, and
// any other file format through the platform's image decoder.
//
// Rows are never flipped or reordered: they stay in the order the file
// stores them, which the GL texture upload takes as bottom row first.
// Stored TGA pixels are blue, green, red (and alpha); decoded pixels are red,
// green, blue (and alpha), packed, 1, 3 or 4 bytes each.
//
// Every reader is told how many bytes it may read and refuses a header or a
// body that runs past them, an image side or pixel count beyond the limits
// below, and run-length packets that would write past the image. A refused
// decode leaves its output untouched and allocates nothing that outlives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runtime/lib/image_formats.h"

namespace runtime {

// A decoded image. `pixels` comes from the process heap (std::malloc) and
// belongs to whoever receives the image; releaseDecodedImage frees it.
struct DecodedImage {
    uint8_t* pixels;
    uint32_t bitsPerPixel; // 8, 24 or 32
    uint32_t width;
    uint32_t height;
    uint32_t format; // kImageFormatLuminance, kImageFormatRgb or kImageFormatRgba
};

// Frees the pixels (null is fine) and clears the pointer.
void releaseDecodedImage(DecodedImage* image);

// Size of the fixed TGA header, and of its first part that is compared with
// the templates of the three image types read.
constexpr size_t kTgaHeaderSize = 18;
constexpr size_t kTgaTemplateSize = 12;

// TGA image types read and written.
enum : uint8_t { TGA_TYPE_TRUE_COLOR = 2, TGA_TYPE_GRAY = 3, TGA_TYPE_RLE_TRUE_COLOR = 10 };

// Largest image a reader accepts: sides up to 16384 and at most 64 Mi pixels.
constexpr uint32_t kMaxTgaSide = 16384;
constexpr uint64_t kMaxTgaPixels = 64ull * 1024 * 1024;

// What a TGA header says about the image that follows it.
struct TgaHeaderInfo {
    uint8_t type; // TGA_TYPE_*
    uint32_t width;
    uint32_t height;
    uint32_t bitsPerPixel;
};

// Reads and checks the 18-byte header at `offset` of `length` bytes without
// decoding anything: its first 12 bytes must match one of the templates
// (image-ID length 0, no colour map, type 2, 10 or 3, zero origin), the sides
// must be nonzero and within the limits and the depth allowed for the type
// (8 for gray, 24 or 32 for true colour). Ensures: true with `info` filled.
bool readTgaRecordHeader(const uint8_t* bytes, size_t length, int64_t offset, TgaHeaderInfo* info);

// Decodes the TGA record at `offset` of `length` bytes.
// Ensures: the offset just past the record's pixel data (where the next
// record of a package starts) with `out` filled; or -1 and `out` untouched
// when the header matches no template, the body is invalid or runs past the
// end, or memory runs out.
int64_t decodeTgaRecord(DecodedImage* out, const uint8_t* bytes, size_t length, int64_t offset);

// Where the TGA record at `offset` ends, found without decoding it (its
// run-length packets are walked, nothing is allocated): what decodeTgaRecord
// returns for it, or -1 where decodeTgaRecord refuses it (but for memory).
// `info` gets the header when it is given.
int64_t skipTgaRecord(const uint8_t* bytes, size_t length, int64_t offset, TgaHeaderInfo* info = nullptr);

// The type-specific bodies of decodeTgaRecord, from `offset`, the 6 bytes
// after the template (width, height, bits per pixel, descriptor). Same results.
int64_t decodeTgaGray(DecodedImage* out, const uint8_t* bytes, size_t length, int64_t offset);
int64_t decodeTgaRgb(DecodedImage* out, const uint8_t* bytes, size_t length, int64_t offset);
int64_t decodeTgaRle(DecodedImage* out, const uint8_t* bytes, size_t length, int64_t offset);

// Reads an image file: a TGA file of type 2, 10 or 3 by its header, any other
// file (PNG, JPEG) through readImageFileWithSystem.
// Ensures: 1 with `out` filled; 0 after printing "Could not open texture
// file\n<path>" when the file cannot be opened; 0 without a message when it
// holds fewer than 12 bytes or its image cannot be decoded.
int loadTextureFile(DecodedImage* out, const char* path);

// Decode the rest of `file`, positioned just after a matching template, as
// the body of their type; each closes the file. Ensures: 1, or 0 with `out`
// untouched.
int readTgaGrayFile(DecodedImage* out, FILE* file);
int readTgaRgbFile(DecodedImage* out, FILE* file);
int readTgaRleFile(DecodedImage* out, FILE* file);

// Reads the whole file and decodes it with decodeImageWithSystem.
// Ensures: 1 with a 32-bit RGBA image in `out`; 0 when the file cannot be
// read or decoded.
int readImageFileWithSystem(DecodedImage* out, const char* path);

// Decodes PNG or JPEG bytes through the platform image decoder.
// Ensures: a new std::malloc'd buffer of width x height RGBA pixels, 8 bits
// per channel with premultiplied alpha, rows bottom-up (the image's bottom
// row first), and the size in `width` and `height`; null when the bytes
// cannot be decoded.
uint8_t* decodeImageWithSystem(const uint8_t* bytes, size_t length, int32_t* width, int32_t* height);

} // namespace runtime
