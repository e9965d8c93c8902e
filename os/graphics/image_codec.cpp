/*
 * Chooses the PNG or JPEG decoder by the leading signature bytes, so file names play no part, and
 * hands the bytes and the short side on unchanged.
 */
#include "os/graphics/image_codec.h"

#include <cstring>

namespace os {

ImageFileType imageFileType(const uint8_t* bytes, size_t length)
{
    static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static constexpr uint8_t kJpeg[3] = {0xff, 0xd8, 0xff};
    // Length is tested first so that memcmp does not read past a short buffer; an empty one falls
    // through to Unknown.
    if (length >= sizeof kPng && std::memcmp(bytes, kPng, sizeof kPng) == 0)
        return ImageFileType::Png;
    if (length >= sizeof kJpeg && std::memcmp(bytes, kJpeg, sizeof kJpeg) == 0)
        return ImageFileType::Jpeg;
    return ImageFileType::Unknown;
}

DecodeResult decodeImage(const uint8_t* bytes, size_t length, int minimumShortSide)
{
    switch (imageFileType(bytes, length)) {
    case ImageFileType::Png:
        return decodePng(bytes, length, minimumShortSide);
    case ImageFileType::Jpeg:
        return decodeJpeg(bytes, length, minimumShortSide);
    case ImageFileType::Unknown:
        break;
    }
    DecodeResult result;
    // Empty input ends here too and gets a message of its own.
    result.error = graphicsError(GraphicsErrorCode::UnknownFormat,
        length == 0 ? "no image data" : "unknown image format (neither PNG nor JPEG)");
    return result;
}

} // namespace os
