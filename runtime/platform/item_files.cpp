#include "runtime/platform/item_files.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <limits>

#include "os/graphics/png_read.h"
#include "runtime/lib/runtime_core.h"
#include "runtime/platform/resource_scramble.h"

// libpng reports errors by longjmp back to decodePng, whose frame holds
// nothing but the jump target; everything the decode keeps lives in its
// DecodeJob.

namespace runtime {

namespace {

constexpr size_t kFileBlock = 1024;
constexpr size_t kPngSignatureLength = 8;
constexpr int kGreen = 1;

struct DecodeJob {
    os::PngMemorySource source;
    uint8_t* out;   // the caller's buffer; null: one is made for the picture
    size_t outSize; // its size, or the most bytes one made may have
    PngDecodeInfo info;
};

[[gnu::noinline]] bool decodePngBody(png_structp png, png_infop info, DecodeJob* job)
{
    png_set_read_fn(png, &job->source, os::pngMemoryRead);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int bytesPerPixel = os::pngRgb8BytesPerPixel(png, info);
    const size_t rowBytes = size_t{width} * static_cast<size_t>(bytesPerPixel);
    // Refused before a row is read: the image must fit the caller's buffer.
    if (uint64_t{rowBytes} * height > job->outSize)
        return false;
    // A buffer of the picture's own size, made only once libpng has read and
    // checked the header: bytes that merely claim a large picture cost none.
    if (!job->out && !(job->out = static_cast<uint8_t*>(zuMalloc(rowBytes * height))))
        return false;
    job->info = {png_get_bit_depth(png, info), png_get_color_type(png, info), static_cast<int32_t>(width),
        static_cast<int32_t>(height), bytesPerPixel};

    os::setPngRgb8Transforms(png, info);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != rowBytes)
        png_error(png, "unexpected row layout after conversion");
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 i = 0; i < height; ++i)
            png_read_row(png, job->out + size_t{height - 1 - i} * rowBytes, nullptr);
    }
    png_read_end(png, nullptr);
    return true;
}

bool decodePng(png_structp png, png_infop info, DecodeJob* job)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    return decodePngBody(png, info, job);
}

// Decodes `png` (taken and released, as by decodePngFromMemory) into
// job.out, or into a buffer it makes when job.out is null. Ensures: true
// with job.out and job.info set; or false with job.out as it was given.
bool runDecode(uint8_t* png, int32_t length, DecodeJob& job)
{
    uint8_t* const given = job.out;
    if (!png || length < static_cast<int32_t>(kPngSignatureLength) || png_sig_cmp(png, 0, kPngSignatureLength) != 0) {
        zuFree(png);
        return false;
    }
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop header = reader ? png_create_info_struct(reader) : nullptr;
    job.source.data = png;
    job.source.size = static_cast<size_t>(length);
    const bool decoded = header && decodePng(reader, header, &job);
    png_destroy_read_struct(reader ? &reader : nullptr, header ? &header : nullptr, nullptr);
    zuFree(png);
    if (!decoded && job.out != given) {
        zuFree(job.out);
        job.out = given;
    }
    return decoded;
}

// Reads, restores and decodes an item file into a new decode buffer of the
// picture's size. Ensures: the buffer with `info` filled, or null.
uint8_t* decodeItemFile(const char* path, PngDecodeInfo* info)
{
    int32_t length = 0;
    uint8_t* png = readWholeScrambledItemFile(path, &length);
    DecodeJob job{};
    job.outSize = kItemDecodeBufferSize;
    if (!runDecode(png, length, job))
        return nullptr;
    *info = job.info;
    return job.out;
}

size_t pixelCount(const PngDecodeInfo& info)
{
    return static_cast<size_t>(info.width) * static_cast<size_t>(info.height);
}

// Copies decoded RGBA rows into a new buffer, in reverse row order when asked.
uint8_t* copyRgbaRows(const uint8_t* decoded, const PngDecodeInfo& info, bool reverse)
{
    auto* pixels = static_cast<uint8_t*>(zuMalloc(pixelCount(info) * 4));
    if (!pixels)
        return nullptr;
    const size_t rowBytes = static_cast<size_t>(info.width) * 4;
    for (int32_t row = 0; row < info.height; ++row) {
        const int32_t from = reverse ? info.height - 1 - row : row;
        std::memcpy(
            pixels + static_cast<size_t>(row) * rowBytes, decoded + static_cast<size_t>(from) * rowBytes, rowBytes);
    }
    return pixels;
}

// The RGBA-only loaders: a copy of an RGBA file's rows, in file order when
// `topFirst`.
int loadRgbaOnly(const char* path, int32_t* width, int32_t* height, uint8_t** pixels, bool topFirst)
{
    *pixels = nullptr;
    PngDecodeInfo info;
    uint8_t* decoded = decodeItemFile(path, &info);
    if (!decoded)
        return 0;
    *width = info.width;
    *height = info.height;
    if (info.colorType == PNG_COLOR_TYPE_RGB_ALPHA)
        *pixels = copyRgbaRows(decoded, info, topFirst);
    zuFree(decoded);
    return *pixels ? 1 : 0;
}

} // namespace

int32_t countFileBytes(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return 0;
    uint8_t block[kFileBlock];
    uint64_t total = 0;
    for (;;) {
        const size_t got = std::fread(block, 1, kFileBlock, file);
        total += got;
        if (got < kFileBlock || total > uint64_t{std::numeric_limits<int32_t>::max()})
            break;
    }
    std::fclose(file);
    return total > uint64_t{std::numeric_limits<int32_t>::max()} ? 0 : static_cast<int32_t>(total);
}

void readWholeFile(const char* path, int32_t* length, uint8_t** buffer)
{
    *length = 0;
    *buffer = nullptr;
    const int32_t size = countFileBytes(path);
    if (size <= 0)
        return;
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return;
    auto* bytes = static_cast<uint8_t*>(zuMalloc(static_cast<size_t>(size)));
    const size_t got = bytes ? std::fread(bytes, 1, static_cast<size_t>(size), file) : 0;
    std::fclose(file);
    if (got == 0) {
        zuFree(bytes);
        return;
    }
    *length = static_cast<int32_t>(got);
    *buffer = bytes;
}

uint8_t* readScrambledItemFile(const char* path, int32_t fileLength, int32_t* outLength)
{
    *outLength = 0;
    if (fileLength <= 0)
        return nullptr;
    auto* restored = static_cast<uint8_t*>(zuMalloc(static_cast<size_t>(fileLength)));
    if (!restored)
        return nullptr;
    const int32_t header = readScrambledResource(path, restored, fileLength);
    uint8_t* image = nullptr;
    if (header >= 0 && header < fileLength) {
        const int32_t length = fileLength - header;
        image = static_cast<uint8_t*>(zuMalloc(static_cast<size_t>(length)));
        if (image) {
            std::memcpy(image, restored + header, static_cast<size_t>(length));
            *outLength = length;
        }
    }
    zuFree(restored);
    return image;
}

uint8_t* readWholeScrambledItemFile(const char* path, int32_t* outLength)
{
    return readScrambledItemFile(path, countFileBytes(path), outLength);
}

int decodePngFromMemory(uint8_t* png, int32_t length, uint8_t* out, size_t outSize, PngDecodeInfo* info)
{
    DecodeJob job{};
    job.out = out;
    job.outSize = outSize;
    if (!out) {
        zuFree(png);
        return 1;
    }
    if (!runDecode(png, length, job))
        return 1;
    *info = job.info;
    return 0;
}

int loadItemPngAsRgba(const char* path, int32_t* width, int32_t* height, uint8_t** pixels)
{
    *pixels = nullptr;
    PngDecodeInfo info;
    uint8_t* decoded = decodeItemFile(path, &info);
    if (!decoded)
        return 0;
    *width = info.width;
    *height = info.height;
    if (info.bytesPerPixel == 4) {
        *pixels = copyRgbaRows(decoded, info, false);
    } else if ((*pixels = static_cast<uint8_t*>(zuMalloc(pixelCount(info) * 4)))) {
        const size_t count = pixelCount(info);
        for (size_t k = 0; k < count; ++k) {
            std::memcpy(*pixels + 4 * k, decoded + 3 * k, 3);
            (*pixels)[4 * k + 3] = 255;
        }
    }
    zuFree(decoded);
    return *pixels ? 1 : 0;
}

int loadItemPngRgbaOnly(const char* path, int32_t* width, int32_t* height, uint8_t** pixels)
{
    return loadRgbaOnly(path, width, height, pixels, false);
}

int loadItemPngRgbaFlipped(const char* path, int32_t* width, int32_t* height, uint8_t** pixels)
{
    return loadRgbaOnly(path, width, height, pixels, true);
}

int zur_getGfromPngDll11(const char* path, uint8_t** map, int32_t* width, int32_t* height)
{
    *map = nullptr;
    std::printf("%s\n", path);
    PngDecodeInfo info;
    uint8_t* decoded = decodeItemFile(path, &info);
    if (!decoded)
        return 0;
    *width = info.width;
    *height = info.height;
    const size_t count = pixelCount(info);
    *map = static_cast<uint8_t*>(zuMalloc(count > 0 ? count : 1));
    if (*map) {
        std::printf(
            "zur_getGfromPngDll11 dsize rsize %d x %d : %d x %d\n", info.width, info.height, info.width, info.height);
        const size_t step = static_cast<size_t>(info.bytesPerPixel);
        for (size_t k = 0; k < count; ++k)
            (*map)[k] = decoded[k * step + kGreen];
    }
    zuFree(decoded);
    return *map ? 1 : 0;
}

} // namespace runtime
