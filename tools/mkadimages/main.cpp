// Draws the ad client's built-in images at single and double density and
// prints them as a C++ source file of Base64 PNG texts.

#include "clients/ads/Adk_HtkStringEncoding.h"

#include "os/graphics/BitmapContext.h"
#include "os/graphics/Image.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using Drawing = std::function<void(cairo_t*, double size)>;

std::string encodedPNG(int size, const Drawing& draw)
{
    auto context = os::BitmapContext::create(size, size, os::PixelFormat::BGRA, os::Origin::TopLeft);
    context->drawCustom([&](cairo_t* cr) { draw(cr, size); });
    auto png = context->makeImage()->pngData();
    return Adk_HtkStringEncoding::rfc4648Base64StringEncoding().encode(png);
}

// A white triangle about half the image wide, pointing left (-1) or right.
Drawing arrow(int direction)
{
    return [direction](cairo_t* cr, double s) {
        double half = s * 0.25;
        double tip = s / 2 + direction * half;
        double base = s / 2 - direction * half;
        cairo_move_to(cr, tip, s / 2);
        cairo_line_to(cr, base, s / 2 - s * 0.3);
        cairo_line_to(cr, base, s / 2 + s * 0.3);
        cairo_close_path(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_fill(cr);
    };
}

// A dark round button with a white ring and a white X.
void closeButton(cairo_t* cr, double s)
{
    double c = s / 2;
    double ring = s / 12.5;
    cairo_arc(cr, c, c, c - ring / 2, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0.1, 0.1, 0.1, 0.9);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_set_line_width(cr, ring);
    cairo_stroke(cr);
    double arm = s * 0.2;
    cairo_set_line_width(cr, s / 10);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, c - arm, c - arm);
    cairo_line_to(cr, c + arm, c + arm);
    cairo_move_to(cr, c + arm, c - arm);
    cairo_line_to(cr, c - arm, c + arm);
    cairo_stroke(cr);
}

void print(const char* name, int size, const Drawing& draw)
{
    std::printf("const char* const %s =\n    \"%s\";\n", name, encodedPNG(size, draw).c_str());
}

}

int main()
{
    std::printf("// Made by tools/mkadimages: do not edit.\n"
                "#include \"clients/ads/adk_intrinsic_image_data.h\"\n\n"
                "namespace adk_intrinsic_image_data {\n\n");
    print("kBrowserBack", 27, arrow(-1));
    print("kBrowserBack2x", 54, arrow(-1));
    print("kBrowserForward", 27, arrow(1));
    print("kBrowserForward2x", 54, arrow(1));
    print("kCloseButton", 25, closeButton);
    print("kCloseButton2x", 50, closeButton);
    std::printf("\n}\n");
    return 0;
}
