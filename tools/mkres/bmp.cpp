/*
 * Encodes a grey image in memory as an uncompressed 24-bit BMP, headers first and then the pixels.
 * Values are copied in the order given, so the first row of `gray` becomes the bottom row of the
 * picture.
 */
#include "tools/mkres/bmp.h"

#include "tools/mkres/byte_writer.h"

#include <stdexcept>

namespace mkres {

std::vector<uint8_t> encodeGrayBmp(int32_t width, int32_t height, const std::vector<uint8_t>& gray)
{
    // BMP rows are padded to a multiple of four bytes and no padding is written here. A width of
    // 64 gives 192 bytes and passes; 30 gives 90 and is refused.
    if (width <= 0 || height <= 0 || (width * 3) % 4 != 0 ||
        gray.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        throw std::invalid_argument("bitmap needs positive sizes, unpadded rows and one value a pixel");

    constexpr uint32_t kInfoHeaderSize = 40;
    constexpr uint16_t kPlanes = 1;
    constexpr uint16_t kBitsPerPixel = 24;
    constexpr uint32_t kPixelsPerMetre = 2835; // 72 dots per inch
    const uint32_t pixelBytes = static_cast<uint32_t>(gray.size() * 3);

    ByteWriter out;
    out.text("BM");
    out.le32(static_cast<uint32_t>(kBmpHeaderSize) + pixelBytes);
    out.le32(0); // reserved
    out.le32(static_cast<uint32_t>(kBmpHeaderSize));
    out.le32(kInfoHeaderSize);
    out.leInt(width);
    out.leInt(height); // positive: rows stored bottom-up
    out.le16(kPlanes);
    out.le16(kBitsPerPixel);
    out.le32(0); // no compression
    out.le32(pixelBytes);
    out.le32(kPixelsPerMetre);
    out.le32(kPixelsPerMetre);
    out.le32(0); // no palette
    out.le32(0);
    for (uint8_t v : gray) {
        out.byte(v);
        out.byte(v);
        out.byte(v);
    }
    return out.take();
}

} // namespace mkres
