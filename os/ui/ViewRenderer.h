#pragma once

#include <cairo.h>

namespace os {

class View;

// Draws view trees with cairo: the screen's compositor and view snapshots.
class ViewRenderer {
public:
    // Draws `view` and its subviews into `cr`, whose user space is the
    // view's superview's coordinate system, at `deviceScale` pixels per
    // point. `forScreen` draws what the screen shows (animated values),
    // otherwise the model values.
    static void render(cairo_t* cr, const View& view, double deviceScale, bool forScreen);

private:
    static void paintBackground(cairo_t* cr, const View& view, double deviceScale, bool forScreen);
};

} // namespace os
