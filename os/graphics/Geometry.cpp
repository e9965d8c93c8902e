/*
 * Builds rotations and composes affine transforms, with the first one applied as the left factor.
 */
#include "os/graphics/Geometry.h"

#include <cmath>

namespace os {

AffineTransform AffineTransform::rotation(double radians)
{
    double s = std::sin(radians);
    double k = std::cos(radians);
    return {k, s, -s, k, 0, 0};
}

AffineTransform AffineTransform::then(const AffineTransform& m) const
{
    // scaling(2, 2).then(translation(1, 0)) takes (1, 0) to (3, 0).
    return {
        a * m.a + b * m.c,
        a * m.b + b * m.d,
        c * m.a + d * m.c,
        c * m.b + d * m.d,
        tx * m.a + ty * m.c + m.tx,
        tx * m.b + ty * m.d + m.ty,
    };
}

} // namespace os
