/*
 * Converts transforms between the program's type and cairo's, works out how a stored bitmap lands
 * upright in a rectangle, and paints a surface through such a transform. A caller typically takes
 * the result of uprightImageTransform and hands it to paintSurface as sourceToUser with the same
 * rectangle. Painting first halves the source as needed, adjusting the transform in step, and then
 * fills the rectangle with a bilinear pattern.
 */
#include "os/graphics/image_paint.h"

#include <cmath>

namespace os {

cairo_matrix_t toCairo(const AffineTransform& t)
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

AffineTransform fromCairo(const cairo_matrix_t& m)
{
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

namespace {

// Bitmap pixel (u, v), v down, to the displayed picture's pixel grid (y down).
AffineTransform orientationTransform(ImageOrientation orientation, double w, double h)
{
    switch (orientation) {
    case ImageOrientation::Up:
        return {1, 0, 0, 1, 0, 0};
    case ImageOrientation::Down:
        return {-1, 0, 0, -1, w, h};
    // Example for the quarter turn: x' = v and y' = w - u, so the bitmap's top right corner (w, 0)
    // lands on (0, 0).
    case ImageOrientation::Left:
        return {0, -1, 1, 0, 0, w};
    case ImageOrientation::Right:
        return {0, 1, -1, 0, h, 0};
    case ImageOrientation::UpMirrored:
        return {-1, 0, 0, 1, w, 0};
    case ImageOrientation::DownMirrored:
        return {1, 0, 0, -1, 0, h};
    case ImageOrientation::LeftMirrored:
        return {0, 1, 1, 0, 0, 0};
    case ImageOrientation::RightMirrored:
        return {0, -1, -1, 0, h, w};
    }
    return {};
}

} // namespace

AffineTransform uprightImageTransform(const Image& image, Rect rect)
{
    double w = image.pixelWidth();
    double h = image.pixelHeight();
    bool quarter = isQuarterTurn(image.orientation());
    double shownWidth = quarter ? h : w;
    double shownHeight = quarter ? w : h;
    return orientationTransform(image.orientation(), w, h)
        .then({rect.width() / shownWidth, 0, 0, rect.height() / shownHeight, rect.minX(), rect.minY()});
}

void paintSurface(cairo_t* cr, cairo_surface_t* source, AffineTransform sourceToUser, Rect rect)
{
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    AffineTransform toDevice = sourceToUser.then(fromCairo(ctm));
    // Device pixels per source pixel along each source axis.
    double scaleX = std::hypot(toDevice.a, toDevice.b);
    double scaleY = std::hypot(toDevice.c, toDevice.d);
    Surface reduced;
    for (;;) {
        int width = cairo_image_surface_get_width(source);
        int height = cairo_image_surface_get_height(source);
        // At scaleX 0.2 the width is halved twice, 0.2 to 0.4 to 0.8. Each axis is judged
        // separately, and a side of one pixel is left alone.
        bool halveWidth = scaleX < 0.5 && width >= 2;
        bool halveHeight = scaleY < 0.5 && height >= 2;
        if (!halveWidth && !halveHeight)
            break;
        Surface half = halveSurface(source, halveWidth, halveHeight);
        if (!half)
            break;
        // The ratio is measured, not assumed to be 2, because an odd side cannot halve exactly.
        double fx = double(width) / cairo_image_surface_get_width(half.get());
        double fy = double(height) / cairo_image_surface_get_height(half.get());
        sourceToUser = AffineTransform::scaling(fx, fy).then(sourceToUser);
        scaleX *= fx;
        scaleY *= fy;
        reduced = std::move(half);
        source = reduced.get();
    }

    // Cairo wants the pattern matrix from user space to source, hence the inversion. A transform
    // that flattens the picture has no inverse, and nothing is painted.
    cairo_matrix_t userToSource = toCairo(sourceToUser);
    if (cairo_matrix_invert(&userToSource) != CAIRO_STATUS_SUCCESS)
        return;
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
    cairo_pattern_set_matrix(pattern, &userToSource);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    cairo_set_source(cr, pattern);
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
}

} // namespace os
