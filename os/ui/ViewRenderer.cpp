/*
 * Draws a view tree depth first: each view's background, then its content, then its subviews in
 * order, so later ones land on top. Each level works in its own coordinates between a cairo save
 * and restore, which keeps its transform and clip from reaching its siblings.
 */
#include "os/ui/ViewRenderer.h"

#include "os/ui/View.h"

namespace os {

void ViewRenderer::render(cairo_t* cr, const View& view, double deviceScale, bool forScreen)
{
    const View::Geometry& g = forScreen ? view.m_presentation : view.m_model;
    // Returning here drops the subviews too.
    if (view.m_hidden || g.alpha <= 0)
        return;
    cairo_save(cr);
    AffineTransform place = View::toSuperview(g);
    cairo_matrix_t m;
    cairo_matrix_init(&m, place.a, place.b, place.c, place.d, place.tx, place.ty);
    cairo_transform(cr, &m);
    // A translucent view is drawn whole into a group and faded once. At alpha 0.5 an opaque
    // subview therefore still covers this view's background instead of blending with it.
    bool group = g.alpha < 1;
    if (view.m_clipsToBounds) {
        cairo_rectangle(cr, g.bounds.x(), g.bounds.y(), g.bounds.width(), g.bounds.height());
        cairo_clip(cr);
    }
    if (group)
        cairo_push_group(cr);
    paintBackground(cr, view, deviceScale, forScreen);
    const_cast<View&>(view).paintContent(cr, deviceScale, forScreen);
    for (auto& subview : view.m_subviews)
        render(cr, *subview, deviceScale, forScreen);
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, g.alpha);
    }
    cairo_restore(cr);
}

void ViewRenderer::paintBackground(cairo_t* cr, const View& view, double, bool forScreen)
{
    const Paint& paint = view.m_backgroundColor;
    if (paint.isClear())
        return;
    const Rect& b = forScreen ? view.m_presentation.bounds : view.m_model.bounds;
    cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
    if (const auto& image = paint.patternImage()) {
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image->surface());
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
        // Tiles start at the view's top-left corner, one image point per point.
        cairo_matrix_t tile;
        // Maps user space to image pixels, moving first and scaling second: with scale 2 and
        // bounds origin (5, 5), point (9, 5) reads pixel (8, 0).
        cairo_matrix_init_scale(&tile, image->scale(), image->scale());
        cairo_matrix_translate(&tile, -b.x(), -b.y());
        cairo_pattern_set_matrix(pattern, &tile);
        cairo_set_source(cr, pattern);
        cairo_fill(cr);
        // The context holds its own reference.
        cairo_pattern_destroy(pattern);
        return;
    }
    const Color& c = paint.color();
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
    cairo_fill(cr);
}

} // namespace os
