#pragma once

// Plain geometry of the 2D drawing layer: points, sizes, rectangles, affine
// transforms and colours, all in double precision.
//
// The numbers mean whatever space they are used in; see BitmapContext.h for the
// two y-axis conventions (bottom-left and top-left origin).

namespace os {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(double x, double y, double width, double height)
        : origin{x, y}
        , size{width, height}
    {
    }

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    bool isEmpty() const { return !(size.width > 0) || !(size.height > 0); }
    bool operator==(const Rect&) const = default;
};

// Maps (x, y) to (a x + c y + tx, b x + d y + ty). Composition follows the
// usual 2D-graphics rule: concatenating T onto the current transform M makes
// points pass through T first, then M.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Turns +x towards +y: counter-clockwise on screen when y points up.
    static AffineTransform rotation(double radians);

    // The transform that applies *this first, then `next`.
    AffineTransform then(const AffineTransform& next) const;
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    bool operator==(const AffineTransform&) const = default;
};

// Straight (not premultiplied) colour, each component in [0, 1].
struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const Color&) const = default;
};

} // namespace os
