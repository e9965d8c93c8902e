#pragma once

// Painting bitmaps onto a cairo context with this layer's sampling rules,
// for drawing code that works on cairo directly (bitmap contexts, the view
// compositor).

#include "os/graphics/Geometry.h"
#include "os/graphics/Image.h"

#include <cairo.h>

namespace os {

// The cairo matrix of a transform, and back.
cairo_matrix_t toCairo(const AffineTransform& t);
AffineTransform fromCairo(const cairo_matrix_t& m);

// Maps the stored bitmap of `image` (pixel (u, v), v down) into `rect` of a
// user space with y down, turned by the image's orientation so that it is
// upright there: the view rule of BitmapContext::drawImageUpright.
AffineTransform uprightImageTransform(const Image& image, Rect rect);

// Fills `rect` of the user space of `cr` with `source`, placed by
// `sourceToUser`, its edge pixels extended beyond its bounds. Sampling is
// bilinear; a source shrunk to less than half its size is first halved (2 x 2
// averages) until it is not, so that every source pixel counts, at a fraction
// of the cost of a wide filter kernel.
void paintSurface(cairo_t* cr, cairo_surface_t* source, AffineTransform sourceToUser, Rect rect);

} // namespace os
