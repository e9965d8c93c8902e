/*
 * Turns TGA records in memory, TGA files and other image files into heap pixel buffers. For TGA,
 * the first 12 bytes select the type, readBodyHeader checks the next six against the available
 * length and the size limits, and a decoder for that type copies or expands the pixels, swapping
 * blue and red for colour. Records and files share these decoders: a file's remainder is loaded
 * into memory and decoded from offset 0. A decoder returns the offset just past its pixels, so
 * that records can be read one after another, and fills the output once nothing can fail any more.
 */
#include "runtime/platform/image_decode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "os/graphics/BitmapContext.h"
#include "os/graphics/Image.h"

namespace runtime {

namespace {

// The first 12 header bytes of the types read, in the order they are tried.
constexpr uint8_t kTemplateTypes[] = {TGA_TYPE_TRUE_COLOR, TGA_TYPE_RLE_TRUE_COLOR, TGA_TYPE_GRAY};
constexpr size_t kBodyHeaderSize = 6; // width, height, bits per pixel, descriptor
// Run-length packets: a head byte of 128 or more repeats one pixel h - 127
// times, a smaller one is followed by h + 1 pixels.
constexpr uint8_t kRunFlag = 128;
// Both packet kinds reach this limit: head 127 announces 127 + 1 stored pixels, head 255 repeats
// one pixel 255 - 127 times.
constexpr size_t kMaxPacketPixels = 128;

// The image type whose template the 12 bytes match, or 0.
uint8_t matchTemplate(const uint8_t* header)
{
    // The expected bytes are zero except for the type at index 2, so at most one type can match,
    // and any other nonzero byte among the 12 rules out all three.
    for (uint8_t type : kTemplateTypes) {
        uint8_t expected[kTgaTemplateSize] = {};
        expected[2] = type;
        if (std::memcmp(header, expected, kTgaTemplateSize) == 0)
            return type;
    }
    return 0;
}

// Keeps colour images to 3 or 4 bytes a pixel. The callers rely on this when they treat any colour
// depth other than 32 as 24.
bool depthAllowed(uint8_t type, uint32_t bitsPerPixel)
{
    if (type == TGA_TYPE_GRAY)
        return bitsPerPixel == 8;
    return bitsPerPixel == 24 || bitsPerPixel == 32;
}

// Reads the 6 body-header bytes at `offset` for an image of `type`.
bool readBodyHeader(const uint8_t* bytes, size_t length, int64_t offset, uint8_t type, TgaHeaderInfo* info)
{
    // The order matters: a negative offset is refused before the cast to unsigned, and one past
    // the end before the subtraction, which would otherwise wrap to a huge remainder. With length
    // 10 and offset 6, 4 bytes remain and the header is refused.
    if (offset < 0 || static_cast<uint64_t>(offset) > length || length - static_cast<size_t>(offset) < kBodyHeaderSize)
        return false;
    const uint8_t* p = bytes + offset;
    // Sides are stored low byte first: bytes 0 and 2 give 0 | 2 << 8 = 512. The descriptor in p[5]
    // is not consulted, so it cannot change the row order.
    const uint32_t width = p[0] | p[1] << 8;
    const uint32_t height = p[2] | p[3] << 8;
    const uint32_t bitsPerPixel = p[4];
    // The pixel limit is needed besides the side limit: 16384 x 16384 passes the latter but has
    // 268,435,456 pixels against 67,108,864 allowed. At 4 bytes a pixel the largest buffer is 256
    // MiB.
    if (width == 0 || height == 0 || width > kMaxTgaSide || height > kMaxTgaSide ||
        uint64_t{width} * height > kMaxTgaPixels || !depthAllowed(type, bitsPerPixel))
        return false;
    *info = {type, width, height, bitsPerPixel};
    return true;
}

// The default case stands for 32, the one depth left after the checks in readBodyHeader.
uint32_t formatForDepth(uint32_t bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 8:
        return kImageFormatLuminance;
    case 24:
        return kImageFormatRgb;
    default:
        return kImageFormatRgba;
    }
}

// Hands the buffer over to `out`. It comes after the last check of a decode, because a failure
// return must leave `out` untouched.
void fillImage(DecodedImage* out, uint8_t* pixels, const TgaHeaderInfo& info)
{
    *out = {pixels, info.bitsPerPixel, info.width, info.height, formatForDepth(info.bitsPerPixel)};
}

// Stored blue, green, red (alpha) to red, green, blue (alpha).
template<size_t kBytes>
inline void putSwapped(uint8_t* destination, const uint8_t* source)
{
    // Writes index 0 before reading source[0], so source and destination must not overlap; pixels
    // already in place go through swapInPlace.
    destination[0] = source[2];
    destination[1] = source[1];
    destination[2] = source[0];
    if constexpr (kBytes == 4)
        destination[3] = source[3];
}

// kBytes is just the stride here: the alpha byte of a 4-byte pixel is stepped over unchanged.
template<size_t kBytes>
void swapInPlace(uint8_t* pixels, size_t count)
{
    for (size_t i = 0; i < count; ++i, pixels += kBytes) {
        const uint8_t first = pixels[0];
        pixels[0] = pixels[2];
        pixels[2] = first;
    }
}

// Expands run-length packets from [p, end) into exactly `count` pixels.
// Ensures: the end of the last packet read; null when a packet runs past the
// bytes or would produce more pixels than `count`. With null `pixels` the
// packets are only walked.
template<size_t kBytes>
const uint8_t* expandPackets(const uint8_t* p, const uint8_t* end, uint8_t* pixels, size_t count)
{
    // Counts pixels of the whole image, not of a row, so a packet may run on from one row into the
    // next.
    size_t left = count;
    while (left > 0) {
        if (p == end)
            return nullptr;
        const uint8_t head = *p++;
        const bool run = head >= kRunFlag;
        // Head 130 repeats one pixel 3 times; head 4 is followed by 5 pixels.
        const size_t n = run ? head - (kRunFlag - 1) : head + 1u;
        // A packet that reaches past the image is refused rather than cut short, which also keeps
        // the writes below inside the buffer.
        if (n > left)
            return nullptr;
        // A run stores a single pixel whatever its length; with 4-byte pixels, head 130 takes 4
        // bytes and head 4 takes 20. The bytes are checked here, before either branch reads them.
        const size_t consumed = run ? kBytes : n * kBytes;
        if (static_cast<size_t>(end - p) < consumed)
            return nullptr;
        if (!pixels) {
            // Walked only.
        } else if (run) {
            // The first pixel, then the rest by copies of what is written,
            // doubling: a few copies a packet instead of one a pixel.
            putSwapped<kBytes>(pixels, p);
            for (size_t done = 1; done < n;) {
                // For a run of 7, copies of 1, 2 and 3 pixels follow the first one. A copy is
                // never longer than what is already written, so source and destination do not
                // overlap, as memcpy requires.
                const size_t copied = std::min(done, n - done);
                std::memcpy(pixels + done * kBytes, pixels, copied * kBytes);
                done += copied;
            }
            pixels += n * kBytes;
        } else {
            for (size_t i = 0; i < n; ++i, pixels += kBytes)
                putSwapped<kBytes>(pixels, p + i * kBytes);
        }
        p += consumed;
        left -= n;
    }
    return p;
}

// Starts at the file's current position. fread returns 0 at the end and on an error alike, so a
// short read gives fewer bytes and is left to the length checks of the decoders.
std::vector<uint8_t> readRest(FILE* file)
{
    std::vector<uint8_t> bytes;
    uint8_t chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    return bytes;
}

// Copies an uncompressed body of `type` as stored.
int64_t copyStoredBody(DecodedImage* out, const uint8_t* bytes, size_t length, int64_t offset, uint8_t type)
{
    TgaHeaderInfo info;
    if (!readBodyHeader(bytes, length, offset, type, &info))
        return -1;
    const size_t start = static_cast<size_t>(offset) + kBodyHeaderSize;
    const size_t size = size_t{info.width} * info.height * (info.bitsPerPixel / 8);
    // readBodyHeader has shown that the six header bytes fit, so this subtraction cannot wrap.
    // Bytes beyond the body are accepted, since another record may follow: a 2 x 2 image of 24
    // bits takes 12 bytes and leaves the rest.
    if (length - start < size)
        return -1;
    auto* pixels = static_cast<uint8_t*>(std::malloc(size));
    if (!pixels)
        return -1;
    std::memcpy(pixels, bytes + start, size);
    fillImage(out, pixels, info);
    return static_cast<int64_t>(start + size);
}

using BodyDecoder = int64_t (*)(DecodedImage*, const uint8_t*, size_t, int64_t);

// The caller has consumed the template, so the body header sits at offset 0. A successful decode
// returns at least the six header bytes plus pixels, hence the test for a positive result.
int readTgaBodyFile(DecodedImage* out, FILE* file, BodyDecoder decode)
{
    const std::vector<uint8_t> body = readRest(file);
    // Closed before decoding, so the file is closed whether or not the body is valid.
    std::fclose(file);
    return decode(out, body.data(), body.size(), 0) > 0 ? 1 : 0;
}

} // namespace

void releaseDecodedImage(DecodedImage* image)
{
    std::free(image->pixels);
    image->pixels = nullptr;
}

bool readTgaRecordHeader(const uint8_t* bytes, size_t length, int64_t offset, TgaHeaderInfo* info)
{
    if (offset < 0 || static_cast<uint64_t>(offset) > length || length - static_cast<size_t>(offset) < kTgaHeaderSize)
        return false;
    // A type of 0 means no template matched, and the body header is then not read.
    const uint8_t type = matchTemplate(bytes + offset);
    return type != 0 && readBodyHeader(bytes, length, offset + static_cast<int64_t>(kTgaTemplateSize), type, info);
}

int64_t decodeTgaRecord(DecodedImage* out, const uint8_t* bytes, size_t length, int64_t offset)
{
    TgaHeaderInfo info;
    if (!readTgaRecordHeader(bytes, length, offset, &info))
        return -1;
    // Points at the six body-header bytes, not at the pixels, because the body decoders read and
    // check that header again themselves.
    const int64_t body = offset + static_cast<int64_t>(kTgaTemplateSize);
    switch (info.type) {
    case TGA_TYPE_TRUE_COLOR:
        return decodeTgaRgb(out, bytes, length, body);
    case TGA_TYPE_RLE_TRUE_COLOR:
        return decodeTgaRle(out, bytes, length, body);
    default:
        return decodeTgaGray(out, bytes, length, body);
    }
}

int64_t skipTgaRecord(const uint8_t* bytes, size_t length, int64_t offset, TgaHeaderInfo* info)
{
    TgaHeaderInfo header;
    if (!readTgaRecordHeader(bytes, length, offset, &header))
        return -1;
    // Filled before the body is checked, so the caller can have the header even when the result is
    // -1 for a truncated body.
    if (info)
        *info = header;
    const size_t start = static_cast<size_t>(offset) + kTgaHeaderSize;
    const size_t pixelBytes = header.bitsPerPixel / 8;
    const size_t count = size_t{header.width} * header.height;
    // Uncompressed records end at a computed place: 10 x 10 pixels of 24 bits take 300 bytes after
    // the 18-byte header. Run-length ones have no stored size and must be walked packet by packet.
    if (header.type != TGA_TYPE_RLE_TRUE_COLOR)
        return length - start < count * pixelBytes ? -1 : static_cast<int64_t>(start + count * pixelBytes);
    const uint8_t* end = bytes + length;
    const uint8_t* next = pixelBytes == 4 ? expandPackets<4>(bytes + start, end, nullptr, count)
                                          : expandPackets<3>(bytes + start, end, nullptr, count);
    return next ? next - bytes : -1;
}

int64_t decodeTgaGray(DecodedImage* out, const uint8_t* bytes, size_t length, int64_t offset)
{
    return copyStoredBody(out, bytes, length, offset, TGA_TYPE_GRAY);
}

int64_t decodeTgaRgb(DecodedImage* out, const uint8_t* bytes, size_t length, int64_t offset)
{
    // Copied as stored first, then swapped in place. The swap cannot fail, so `out` being filled
    // already does no harm.
    const int64_t next = copyStoredBody(out, bytes, length, offset, TGA_TYPE_TRUE_COLOR);
    if (next < 0)
        return -1;
    const size_t count = size_t{out->width} * out->height;
    if (out->bitsPerPixel == 32)
        swapInPlace<4>(out->pixels, count);
    else
        swapInPlace<3>(out->pixels, count);
    return next;
}

int64_t decodeTgaRle(DecodedImage* out, const uint8_t* bytes, size_t length, int64_t offset)
{
    TgaHeaderInfo info;
    if (!readBodyHeader(bytes, length, offset, TGA_TYPE_RLE_TRUE_COLOR, &info))
        return -1;
    const size_t start = static_cast<size_t>(offset) + kBodyHeaderSize;
    const size_t pixelBytes = info.bitsPerPixel / 8;
    const size_t count = size_t{info.width} * info.height;
    // Even all-run packets need this many bytes; a shorter body is refused
    // before its buffer is allocated.
    const size_t leastPackets = (count + kMaxPacketPixels - 1) / kMaxPacketPixels;
    // For 512 x 512 pixels of 32 bits, at least 2,048 packets of 5 bytes are needed, so fewer than
    // 10,240 remaining bytes are refused.
    if (length - start < leastPackets * (1 + pixelBytes))
        return -1;
    auto* pixels = static_cast<uint8_t*>(std::malloc(count * pixelBytes));
    if (!pixels)
        return -1;
    const uint8_t* end = bytes + length;
    const uint8_t* next = pixelBytes == 4 ? expandPackets<4>(bytes + start, end, pixels, count)
                                          : expandPackets<3>(bytes + start, end, pixels, count);
    if (!next) {
        // The buffer still belongs to this function until fillImage hands it over, so a bad packet
        // must free it here.
        std::free(pixels);
        return -1;
    }
    fillImage(out, pixels, info);
    return next - bytes;
}

int loadTextureFile(DecodedImage* out, const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::printf("Could not open texture file\n%s", path);
        return 0;
    }
    // Reading just the template leaves the stream at the body header, where the readTga functions
    // expect it. They also take over closing the file.
    uint8_t header[kTgaTemplateSize];
    if (std::fread(header, 1, sizeof header, file) != sizeof header) {
        std::fclose(file);
        return 0;
    }
    switch (matchTemplate(header)) {
    case TGA_TYPE_TRUE_COLOR:
        return readTgaRgbFile(out, file);
    case TGA_TYPE_RLE_TRUE_COLOR:
        return readTgaRleFile(out, file);
    case TGA_TYPE_GRAY:
        return readTgaGrayFile(out, file);
    default:
        // The system reader opens the path again from the start, because its decoder needs the 12
        // bytes already consumed here.
        std::fclose(file);
        return readImageFileWithSystem(out, path);
    }
}

int readTgaGrayFile(DecodedImage* out, FILE* file)
{
    return readTgaBodyFile(out, file, decodeTgaGray);
}
int readTgaRgbFile(DecodedImage* out, FILE* file)
{
    return readTgaBodyFile(out, file, decodeTgaRgb);
}
int readTgaRleFile(DecodedImage* out, FILE* file)
{
    return readTgaBodyFile(out, file, decodeTgaRle);
}

int readImageFileWithSystem(DecodedImage* out, const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return 0;
    const std::vector<uint8_t> bytes = readRest(file);
    std::fclose(file);
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = decodeImageWithSystem(bytes.data(), bytes.size(), &width, &height);
    if (!pixels)
        return 0;
    *out = {pixels, 32, static_cast<uint32_t>(width), static_cast<uint32_t>(height), kImageFormatRgba};
    return 1;
}

uint8_t* decodeImageWithSystem(const uint8_t* bytes, size_t length, int32_t* width, int32_t* height)
{
    std::printf("png_data length:%u\x81_n", static_cast<unsigned>(length));
    const std::shared_ptr<os::Image> image = os::Image::fromData(std::span(bytes, length));
    if (!image)
        return nullptr;
    const int w = image->pixelWidth();
    const int h = image->pixelHeight();
    // Zeroed memory gives a fully transparent canvas, so transparent parts of the image do not
    // pick up leftover heap contents. The cast to size_t comes before the multiplication, which
    // keeps it out of int range problems.
    auto* pixels = static_cast<uint8_t*>(std::calloc(size_t(w) * 4, size_t(h)));
    if (!pixels)
        return nullptr;
    std::unique_ptr<os::BitmapContext> context =
        os::BitmapContext::create(pixels, w, h, os::PixelFormat::RGBA, os::Origin::BottomLeft);
    if (!context) {
        // The buffer was allocated here, not by the context, so it is released by hand when the
        // context cannot be created.
        std::free(pixels);
        return nullptr;
    }
    // Upside down, so that the first row in memory is the image's bottom row.
    context->translate(0, h);
    // Together with the translation this maps height y to h - y: with h = 100, 0 goes to 100 and
    // 30 to 70. Swapping the two calls would flip the shift as well and put the image outside the
    // canvas.
    context->scale(1, -1);
    context->drawImage(*image, os::Rect(0, 0, w, h));
    *width = w;
    *height = h;
    // The caller owns the buffer from here and frees it with std::free.
    return pixels;
}

} // namespace runtime
