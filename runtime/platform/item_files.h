// Item files: the images of the selectable face parts, PNG files stored
// scrambled (resource_scramble.h) among the application's resources, and the
// loaders that turn them into what the face-part loader needs (RGBA pixels
// for item textures and layers, the green channel as an 8-bit map). Also the
// two whole-file helpers the face-part loader uses for its text files.
//
// Decoding goes through libpng (the installed library's own version string)
// straight into a decode buffer of the picture's own size, at most
// kItemDecodeBufferSize bytes, made only once libpng has read and checked the
// file's header: bytes that are no PNG file, or claim a larger picture than
// their header's checksum vouches for, cost no buffer. Decoded
// rows are 8-bit RGB or RGBA, stored bottom row first: the file's first row
// becomes the buffer's last.
//
// Every buffer handed out comes from zuMalloc and belongs to the caller
// (zuFree). Loaders print nothing but what is said below; libpng reports its
// own errors on standard error.
#pragma once

#include <cstddef>
#include <cstdint>

namespace runtime {

// The largest decoded item image: 512 x 512 RGBA.
constexpr size_t kItemDecodeBufferSize = 512 * 512 * 4;

// What a decode found: the file's header values and the bytes per pixel of
// the rows written (3 for RGB, 4 for RGBA).
struct PngDecodeInfo {
    int32_t bitDepth;
    int32_t colorType; // PNG colour type: 0 gray, 2 RGB, 3 palette, 4 gray + alpha, 6 RGBA
    int32_t width;
    int32_t height;
    int32_t bytesPerPixel;
};

// The file's size, found by reading it in blocks of 1024 bytes; 0 when it
// cannot be opened (or is larger than an i32 counts).
int32_t countFileBytes(const char* path);

// Reads the whole file into a new buffer. Ensures: `length` the bytes read
// and `buffer` holding them; length 0 and a null buffer when the file cannot
// be opened, is empty or no memory is left.
void readWholeFile(const char* path, int32_t* length, uint8_t** buffer);

// Reads `fileLength` bytes of a scrambled item file, restores them and hands
// out the bytes behind the restored header (an image file).
// Ensures: the new buffer with `outLength` its length; null with outLength 0
// when the file cannot be read as long as fileLength, the header length is
// not smaller than the file, or no memory is left.
uint8_t* readScrambledItemFile(const char* path, int32_t fileLength, int32_t* outLength);

// readScrambledItemFile over the whole file (countFileBytes).
uint8_t* readWholeScrambledItemFile(const char* path, int32_t* outLength);

// Decodes the PNG file in `png` (length bytes; the decode takes it and
// zuFrees it whatever happens) into `out` (outSize bytes), bottom row first:
// palettes become RGB, gray below 8 bits 8 bits, a transparency chunk an
// alpha channel, 16-bit samples 8 bits, gray RGB.
// Ensures: 0 with `info` filled and width x height x bytesPerPixel bytes
// written; 1 with `info` and `out` untouched when the signature does not
// match, the decoded image would not fit outSize (found from the header,
// before any row is read), or libpng reports an error (corrupt or truncated
// data).
int decodePngFromMemory(uint8_t* png, int32_t length, uint8_t* out, size_t outSize, PngDecodeInfo* info);

// Load an item file as RGBA pixels (width x height x 4, bottom row first).
// Each ensures 1 with width, height and pixels set; or 0 with nothing handed
// out (pixels null) when the file cannot be read or decoded or memory runs
// out.
// loadItemPngAsRgba: any image; RGB pixels get alpha 255.
int loadItemPngAsRgba(const char* path, int32_t* width, int32_t* height, uint8_t** pixels);
// loadItemPngRgbaOnly: only a PNG of colour type 6 (RGBA) hands out pixels;
// for other types width and height are still set after a successful decode.
int loadItemPngRgbaOnly(const char* path, int32_t* width, int32_t* height, uint8_t** pixels);
// loadItemPngRgbaFlipped: as loadItemPngRgbaOnly, top row first as in the
// file.
int loadItemPngRgbaFlipped(const char* path, int32_t* width, int32_t* height, uint8_t** pixels);

// Loads an item file's green channel as a width x height map, bottom row
// first. Prints the path, then "zur_getGfromPngDll11 dsize rsize W x H :
// W x H". Ensures: 1 with the map; 0 with nothing handed out when the file
// cannot be read or decoded.
int zur_getGfromPngDll11(const char* path, uint8_t** map, int32_t* width, int32_t* height);

} // namespace runtime
