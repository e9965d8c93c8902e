#pragma once

// A drawing context over a buffer of 32-bit pixels: 8 bits per component,
// 4 x width bytes per row, the picture's top row first in memory, in one of
// the byte orders of pixel_format.h.
//
// Coordinates. One user-space unit is one pixel at first. The origin is
// chosen when the context is made:
//   Origin::BottomLeft  (the bitmap-context convention) (0, 0) is the
//                       bottom-left corner of the picture and y points up;
//                       the first row in memory is at y = height.
//   Origin::TopLeft     (the convention of view and image contexts) (0, 0) is
//                       the top-left corner and y points down; transform()
//                       starts as (1, 0, 0, -1, 0, height).
// The transform (translate, scale, rotate, concat) changes user space as
// usual: each call applies to points before the transform already in place,
// and rotate turns +x towards +y (counter-clockwise on screen when y points up).
//
// Images are drawn by two rules:
//   drawImage          the bitmap-context rule: the bitmap as stored, its top
//                      row at the rectangle's maximum y. Upright in a
//                      BottomLeft context, upside down in a TopLeft one.
//   drawImageUpright   the view rule: the image as displayed (orientation
//                      applied), its top at the rectangle's minimum y. Upright
//                      in a TopLeft context.
// Text (drawText) follows the view rule as well.
//
// Contexts over a caller's buffer draw into it: after every drawing call the
// buffer holds the picture, and bytes the caller writes between calls stay
// and are what the next call draws over. Colour in the buffer is
// premultiplied by alpha.

#include "os/graphics/Geometry.h"
#include "os/graphics/Image.h"
#include "os/graphics/pixel_format.h"
#include "os/graphics/text.h"

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace os {

enum class Origin { BottomLeft, TopLeft };

class BitmapContext {
public:
    // A context over a new zero-filled (transparent black) buffer it owns.
    // Null with `error` filled when the size is not positive or too large.
    static std::unique_ptr<BitmapContext> create(
        int width, int height, PixelFormat format, Origin origin = Origin::BottomLeft, Error* error = nullptr);
    // A context over the caller's buffer of height x 4 x width bytes, which
    // must outlive the context. Its pixels are the starting picture.
    static std::unique_ptr<BitmapContext> create(uint8_t* data, int width, int height, PixelFormat format,
        Origin origin = Origin::BottomLeft, Error* error = nullptr);
    ~BitmapContext();
    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    PixelFormat format() const { return m_format; }
    // The buffer: the caller's, or the one the context owns.
    uint8_t* data() { return m_data; }

    void translate(double tx, double ty);
    void scale(double sx, double sy);
    void rotate(double radians);
    void concat(const AffineTransform& transform);
    // User space to the bottom-left pixel space of the picture.
    AffineTransform transform() const;
    // save() pushes the transform and the mask clip; restore() pops them (a
    // restore without a save is ignored).
    void save();
    void restore();

    // Limits later drawing (until the matching restore) to where `mask` is
    // dark: the mask, laid into `rect` by the drawImage rule, lets through
    // 1 - its gray level (black paints, white blocks; transparent mask pixels
    // count as white). Nothing is drawn outside `rect`. Masks accumulate.
    void clipToMask(Rect rect, const Image& mask);

    void fillRect(Rect rect, Color color);
    void drawImage(const Image& image, Rect rect);
    void drawImageUpright(const Image& image, Rect rect);
    // Runs `paint` with the context's cairo context in its current state
    // (transform and mask clip applied); state changes made by `paint` are
    // undone afterwards. For drawing code that speaks cairo itself.
    void drawCustom(const std::function<void(cairo_t*)>& paint);
    // See text.h; returns the font size used.
    double drawText(std::string_view text, Rect rect, const TextStyle& style);

    // A copy of the picture as an image (scale 1, orientation Up). Without
    // alpha (RGBX) the image is opaque.
    std::shared_ptr<Image> makeImage() const;

private:
    BitmapContext(
        uint8_t* data, int width, int height, PixelFormat format, Surface surface, std::vector<uint8_t> ownedBuffer);
    static std::unique_ptr<BitmapContext> make(
        uint8_t* data, int width, int height, PixelFormat format, Origin origin, Error* error);

    // Every drawing call runs through here: it brings the caller's bytes in,
    // applies the mask clip, and writes the result back out.
    template<typename Paint>
    void draw(Paint&& paint);

    int m_width;
    int m_height;
    PixelFormat m_format;
    uint8_t* m_data;
    std::vector<uint8_t> m_ownedBuffer;
    Surface m_surface; // where cairo draws; the buffer itself for BGRA
    cairo_t* m_cr = nullptr;
    std::vector<Surface> m_clipMasks; // per saved state; null entries clip nothing
};

} // namespace os
