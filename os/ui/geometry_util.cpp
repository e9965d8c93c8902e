/*
 * Computes inverses, bounds, overlaps and distances for transforms, rectangles and points, with
 * empty rectangles and transforms that cannot be inverted given defined results.
 */
#include "os/ui/geometry_util.h"

#include <algorithm>
#include <cmath>

namespace os {

AffineTransform invert(const AffineTransform& t)
{
    double det = t.a * t.d - t.b * t.c;
    // A determinant this close to zero would blow up the divisions below.
    if (std::abs(det) < 1e-12)
        return {};
    double a = t.d / det, b = -t.b / det, c = -t.c / det, d = t.a / det;
    // The offset is undone through the inverted matrix: scaling by 2 and moving by 10 inverts to
    // scaling by 0.5 and moving by -5, so 16 maps back to 3.
    return {a, b, c, d, -(a * t.tx + c * t.ty), -(b * t.tx + d * t.ty)};
}

Rect boundingBox(const AffineTransform& t, Rect rect)
{
    Point corners[4] = {t.apply({rect.minX(), rect.minY()}), t.apply({rect.maxX(), rect.minY()}),
        t.apply({rect.minX(), rect.maxY()}), t.apply({rect.maxX(), rect.maxY()})};
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (auto& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

Rect unionRect(Rect a, Rect b)
{
    // Without this, an empty rectangle at the origin would stretch the result to {0, 0}.
    if (a.isEmpty())
        return b.isEmpty() ? Rect{} : b;
    if (b.isEmpty())
        return a;
    double minX = std::min(a.minX(), b.minX());
    double minY = std::min(a.minY(), b.minY());
    return {minX, minY, std::max(a.maxX(), b.maxX()) - minX, std::max(a.maxY(), b.maxY()) - minY};
}

Rect intersectRect(Rect a, Rect b)
{
    double minX = std::max(a.minX(), b.minX());
    double minY = std::max(a.minY(), b.minY());
    double maxX = std::min(a.maxX(), b.maxX());
    double maxY = std::min(a.maxY(), b.maxY());
    // Rectangles that merely share an edge count as not overlapping.
    if (maxX <= minX || maxY <= minY)
        return {};
    return {minX, minY, maxX - minX, maxY - minY};
}

bool containsPoint(Rect rect, Point point)
{
    // The right and bottom edges are excluded, so a point on the border of two adjoining
    // rectangles belongs to one only.
    return point.x >= rect.minX() && point.x < rect.maxX() && point.y >= rect.minY() && point.y < rect.maxY();
}

double distance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace os
