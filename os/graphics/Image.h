#pragma once

// An immutable picture: a bitmap of width x height pixels with a scale (pixels
// per point) and an orientation that says how the bitmap is turned for
// display. Pixels are kept as the drawing library keeps them: 8-bit
// premultiplied B, G, R, A. Images are shared (std::shared_ptr) and safe to
// read from several threads.
//
// Bitmap coordinates (pixelWidth, pixelHeight, subImage) count from the top-left
// pixel of the stored bitmap, y down. Sizes in points (size) are the bitmap
// turned by the orientation and divided by the scale.

#include "os/core/Error.h"
#include "os/graphics/Geometry.h"
#include "os/graphics/surface.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace os {

// How the stored bitmap is turned for display. The values are those of the
// image object the application was written for; orientationFromExif maps the
// Exif numbers 1 to 8.
enum class ImageOrientation {
    Up = 0,            // shown as stored (Exif 1)
    Down = 1,          // turned half round (Exif 3)
    Left = 2,          // turned a quarter counter-clockwise (Exif 8)
    Right = 3,         // turned a quarter clockwise (Exif 6)
    UpMirrored = 4,    // flipped left to right (Exif 2)
    DownMirrored = 5,  // flipped top to bottom (Exif 4)
    LeftMirrored = 6,  // transposed: the bitmap's rows become columns (Exif 5)
    RightMirrored = 7, // transposed and turned half round (Exif 7)
};

class Image {
public:
    // Decodes PNG or JPEG bytes. JPEG Exif orientation is kept as the image's
    // orientation; the bitmap itself stays as stored. On failure returns null
    // and fills `error` (graphics_error.h) when given.
    static std::shared_ptr<Image> fromData(std::span<const uint8_t> bytes, Error* error = nullptr);
    static std::shared_ptr<Image> fromFile(const std::string& path, Error* error = nullptr);
    // As fromFile, but a large JPEG is decoded reduced, to the fewest pixels
    // whose short side keeps at least minimumShortSide (decodeJpeg): a
    // picture meant for a small view costs a fraction of the time and
    // memory. The image's scale is then below 1 (1/2, 1/4 or 1/8), so its
    // size still tells the file's picture (rounded up to the reduction).
    static std::shared_ptr<Image> fromFile(const std::string& path, int minimumShortSide, Error* error = nullptr);

    // An image of the main bundle by file name, with or without extension
    // ("eye.png", "header_bg.jpg", "mouth" for "mouth.png"); the name may
    // include folders ("items/eye.png"). Images found are kept for the life
    // of the process and shared by later calls with the same name.
    static std::shared_ptr<Image> named(std::string_view name, Error* error = nullptr);

    // Wraps pixels the caller made: an ARGB32 image surface (premultiplied
    // B, G, R, A, as internally); null for any other surface.
    static std::shared_ptr<Image> fromSurface(
        Surface surface, double scale = 1.0, ImageOrientation orientation = ImageOrientation::Up);

    int pixelWidth() const { return cairo_image_surface_get_width(m_surface.get()); }
    int pixelHeight() const { return cairo_image_surface_get_height(m_surface.get()); }
    double scale() const { return m_scale; }
    ImageOrientation orientation() const { return m_orientation; }
    // Size in points as displayed: the bitmap's size divided by the scale, with
    // width and height exchanged for the quarter-turn orientations.
    Size size() const;

    // The pixels inside `rect` (bitmap coordinates, top-left origin), cut
    // where the rectangle leaves the bitmap; fractional edges are widened to
    // whole pixels. Null when nothing of the rectangle lies on the bitmap.
    // The cut shares the scale and orientation Up.
    std::shared_ptr<Image> subImage(Rect rect) const;

    // Encoded bytes; empty with `error` filled on failure. JPEG quality runs
    // from 0 to 1 (the application uses 0.9 and 1.0); JPEG has no alpha, so
    // translucent pixels come out as laid over black. PNG keeps alpha.
    std::vector<uint8_t> jpegData(double quality, Error* error = nullptr) const;
    std::vector<uint8_t> pngData(Error* error = nullptr) const;

    // The bitmap in the drawing library's own form, for the drawing code.
    cairo_surface_t* surface() const { return m_surface.get(); }

    Image(Surface surface, double scale, ImageOrientation orientation);

private:
    Surface m_surface;
    double m_scale;
    ImageOrientation m_orientation;
};

// Exif orientation number (1 to 8) to the image orientation; others give Up.
ImageOrientation orientationFromExif(int exif);

// Whether the orientation exchanges the bitmap's width and height for display.
bool isQuarterTurn(ImageOrientation orientation);

} // namespace os
