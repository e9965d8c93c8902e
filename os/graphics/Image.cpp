/*
 * Turns encoded bytes, files, bundle resources and finished surfaces into shared images, and
 * measures, cuts and encodes them. Encoded input goes through decodeImage, and fromSurface then
 * checks the resulting surface and wraps it with the decoder's scale and orientation. Loading from
 * a path adds checks on the file before reading, and loading by name adds a bundle lookup and a
 * process-wide cache guarded by a mutex. Decoding and file faults come back as null with the
 * caller's error filled.
 */
#include "os/graphics/Image.h"

#include "os/data/Bundle.h"
#include "os/data/atomic_file.h"
#include "os/graphics/image_codec.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace os {

namespace {

// Larger files are refused before reading: no image this layer accepts needs
// more bytes compressed than kMaxImagePixels pixels take uncompressed.
constexpr uintmax_t kMaxImageFileSize = 4 * static_cast<uintmax_t>(kMaxImagePixels);

// The same fault, its message prefixed with where the bytes came from.
Error prefixed(const Error& error, const std::string& origin)
{
    // Error holds its code as a plain number, so it is cast back to the enum here; the code
    // survives and only the text grows.
    return graphicsError(static_cast<GraphicsErrorCode>(error.code), origin + ": " + error.localizedDescription());
}

} // namespace

ImageOrientation orientationFromExif(int exif)
{
    switch (exif) {
    case 2:
        return ImageOrientation::UpMirrored;
    case 3:
        return ImageOrientation::Down;
    case 4:
        return ImageOrientation::DownMirrored;
    case 5:
        return ImageOrientation::LeftMirrored;
    case 6:
        return ImageOrientation::Right;
    case 7:
        return ImageOrientation::RightMirrored;
    case 8:
        return ImageOrientation::Left;
    default:
        return ImageOrientation::Up;
    }
}

bool isQuarterTurn(ImageOrientation orientation)
{
    switch (orientation) {
    case ImageOrientation::Left:
    case ImageOrientation::Right:
    case ImageOrientation::LeftMirrored:
    case ImageOrientation::RightMirrored:
        return true;
    default:
        return false;
    }
}

// A scale of zero, below zero or NaN becomes 1.0, because size() divides by it.
Image::Image(Surface surface, double scale, ImageOrientation orientation)
    : m_surface(std::move(surface))
    , m_scale(scale > 0 ? scale : 1.0)
    , m_orientation(orientation)
{
}

std::shared_ptr<Image> Image::fromSurface(Surface surface, double scale, ImageOrientation orientation)
{
    // The null test comes first so cairo is not asked about a missing surface. ARGB32 is required
    // because subImage steps through rows at four bytes per pixel.
    if (!surface || cairo_image_surface_get_format(surface.get()) != CAIRO_FORMAT_ARGB32)
        return nullptr;
    return std::make_shared<Image>(std::move(surface), scale, orientation);
}

namespace {

std::shared_ptr<Image> decoded(std::span<const uint8_t> bytes, int minimumShortSide, Error* error)
{
    DecodeResult decoded = decodeImage(bytes.data(), bytes.size(), minimumShortSide);
    if (!decoded.surface) {
        setError(error, std::move(decoded.error));
        return nullptr;
    }
    return Image::fromSurface(std::move(decoded.surface), decoded.scale, orientationFromExif(decoded.exifOrientation));
}

} // namespace

std::shared_ptr<Image> Image::fromData(std::span<const uint8_t> bytes, Error* error)
{
    // A short side of 0 turns reduction off, so these bytes are decoded at full size.
    return decoded(bytes, 0, error);
}

std::shared_ptr<Image> Image::fromFile(const std::string& path, Error* error)
{
    return fromFile(path, 0, error);
}

std::shared_ptr<Image> Image::fromFile(const std::string& path, int minimumShortSide, Error* error)
{
    std::error_code code;
    // With an error_code the query reports trouble through its results instead of throwing.
    // Symbolic links are followed, so a link to a regular file passes.
    const auto type = std::filesystem::status(path, code).type();
    if (type != std::filesystem::file_type::regular) {
        const std::string why = type == std::filesystem::file_type::not_found ? std::strerror(ENOENT)
            : type == std::filesystem::file_type::directory                   ? "it is a folder"
            : code                                                            ? code.message()
                                                                              : "it is not a file";
        setError(error, graphicsError(GraphicsErrorCode::CannotRead, "cannot open image file " + path + ": " + why));
        return nullptr;
    }
    uintmax_t size = std::filesystem::file_size(path, code);
    if (code || size > kMaxImageFileSize) {
        setError(error,
            graphicsError(GraphicsErrorCode::TooLarge,
                "image file " + path + " is too large (" + std::to_string(size) + " bytes)"));
        return nullptr;
    }
    const std::optional<Bytes> bytes = readFile(path);
    if (!bytes) {
        setError(error, graphicsError(GraphicsErrorCode::CannotRead, "cannot read image file " + path));
        return nullptr;
    }
    // The fault is collected locally first so that the path can be put in front of it before the
    // caller sees it.
    Error decodeError;
    auto image = decoded(*bytes, minimumShortSide, &decodeError);
    if (!image)
        setError(error, prefixed(decodeError, path));
    return image;
}

std::shared_ptr<Image> Image::named(std::string_view name, Error* error)
{
    static std::mutex mutex;
    static std::unordered_map<std::string, std::shared_ptr<Image>> cache;

    // "items/eye.png" splits into stem "items/eye" and type ".png"; "mouth" keeps its name and
    // gets ".png". The type is read first because replace_extension changes file in place.
    std::filesystem::path file(name);
    std::string type = file.has_extension() ? file.extension().string() : ".png";
    std::string stem = file.has_extension() ? file.replace_extension().string() : std::string(name);
    std::optional<std::filesystem::path> path = Bundle::main().pathForResource(stem, type);
    if (!path) {
        setError(error,
            graphicsError(GraphicsErrorCode::CannotRead, "no image named " + std::string(name) + " in the bundle"));
        return nullptr;
    }

    // The lock is held through the decode, so threads asking for the same picture decode it once,
    // while requests for other names wait. The key is the resolved path, which lets "eye" and
    // "eye.png" share one entry.
    std::lock_guard lock(mutex);
    if (auto found = cache.find(path->string()); found != cache.end())
        return found->second;
    auto image = fromFile(path->string(), error);
    // Failures are not stored, so a later call tries the file again.
    if (image)
        cache.emplace(path->string(), image);
    return image;
}

Size Image::size() const
{
    // A 6 x 4 bitmap at scale 2 measures 3 x 2 points, or 2 x 3 when shown with a quarter turn.
    double w = pixelWidth() / m_scale;
    double h = pixelHeight() / m_scale;
    return isQuarterTurn(m_orientation) ? Size{h, w} : Size{w, h};
}

std::shared_ptr<Image> Image::subImage(Rect rect) const
{
    // Written as a negated test so that a NaN width or height is refused too.
    if (!(rect.width() > 0 && rect.height() > 0))
        return nullptr;
    // On a 4 x 3 bitmap, {0.5, 0.5, 1, 1} runs from floor(0.5) = 0 to ceil(1.5) = 2 on both axes,
    // giving 2 x 2 pixels. The casts to int wait until the edges are known to lie on the bitmap,
    // so a huge rectangle cannot overflow them.
    double x0 = std::floor(std::max(0.0, rect.minX()));
    double y0 = std::floor(std::max(0.0, rect.minY()));
    double x1 = std::ceil(std::min<double>(pixelWidth(), rect.maxX()));
    double y1 = std::ceil(std::min<double>(pixelHeight(), rect.maxY()));
    if (!(x1 > x0 && y1 > y0))
        return nullptr;

    int left = static_cast<int>(x0);
    int top = static_cast<int>(y0);
    int width = static_cast<int>(x1) - left;
    int height = static_cast<int>(y1) - top;
    Surface cut = makeSurface(width, height);
    if (!cut)
        return nullptr;
    // Cairo wants a flush before its pixels are touched directly and mark_dirty after they are
    // changed. Rows are copied one at a time because the two surfaces may have different strides.
    cairo_surface_flush(m_surface.get());
    cairo_surface_flush(cut.get());
    for (int y = 0; y < height; ++y)
        std::memcpy(
            surfaceRow(cut.get(), y), surfaceRow(m_surface.get(), top + y) + 4 * left, 4 * static_cast<size_t>(width));
    cairo_surface_mark_dirty(cut.get());
    return fromSurface(std::move(cut), m_scale);
}

std::vector<uint8_t> Image::jpegData(double quality, Error* error) const
{
    // The encoder gets only the surface and the quality, so scale and orientation do not reach the
    // file.
    EncodeResult encoded = encodeJpeg(m_surface.get(), quality);
    if (encoded.bytes.empty())
        setError(error, std::move(encoded.error));
    // The move is spelled out because a member of a local variable is not moved implicitly on
    // return.
    return std::move(encoded.bytes);
}

std::vector<uint8_t> Image::pngData(Error* error) const
{
    EncodeResult encoded = encodePng(m_surface.get());
    if (encoded.bytes.empty())
        setError(error, std::move(encoded.error));
    return std::move(encoded.bytes);
}

} // namespace os
