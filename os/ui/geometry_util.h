#pragma once

// Small geometry helpers of the view system.

#include "os/graphics/Geometry.h"

namespace os {

// The inverse transform; the identity for a transform that has none.
AffineTransform invert(const AffineTransform& t);
// The smallest upright rectangle around `rect` mapped by `t`.
Rect boundingBox(const AffineTransform& t, Rect rect);
// The smallest rectangle holding both; an empty rectangle adds nothing.
Rect unionRect(Rect a, Rect b);
// The common part, empty (zero size) when there is none.
Rect intersectRect(Rect a, Rect b);
bool containsPoint(Rect rect, Point point);
double distance(Point a, Point b);

} // namespace os
