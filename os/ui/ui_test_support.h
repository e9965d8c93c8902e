#pragma once

// Shared by os/ui's tests: an application on virtual time with its driver,
// test pictures made in code, and golden screenshots.

#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/graphics/BitmapContext.h"
#include "os/ui/AlertView.h"
#include "os/ui/Application.h"
#include "os/ui/Driver.h"
#include "os/ui/View.h"
#include "os/ui/Window.h"
#include "tests/support/golden_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace os::test {

// The message of the topmost visible alert under `root`, if one shows.
inline std::optional<std::string> topAlertMessage(View& root)
{
    const auto& subviews = root.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if ((*it)->isHidden())
            continue;
        if (auto* alert = dynamic_cast<AlertView*>(it->get()); alert && alert->isVisible())
            return alert->message();
        if (auto inner = topAlertMessage(**it))
            return inner;
    }
    return std::nullopt;
}

class UiTest : public ::testing::Test {
protected:
    UiTest()
        : application(std::make_shared<ApplicationDelegate>())
        , driver(application)
    {
        application.window().makeKeyAndVisible();
    }
    ~UiTest() override { RunLoop::main()->setFramePacing(0); }

    Window& window() { return application.window(); }
    // A plain view added to the window.
    std::shared_ptr<View> addView(Rect frame, Color color)
    {
        auto view = std::make_shared<View>(frame);
        view->setBackgroundColor(color);
        window().addSubview(view);
        return view;
    }

    VirtualClockScope time;
    Application application;
    Driver driver;
};

// A picture of `size` points: `color` with a darker diagonal stripe, so that
// scaling and turning show.
inline std::shared_ptr<Image> testImage(int width, int height, Color color)
{
    auto context = BitmapContext::create(width, height, PixelFormat::BGRA, Origin::TopLeft);
    context->fillRect({0, 0, double(width), double(height)}, color);
    context->drawCustom([&](cairo_t* cr) {
        cairo_set_source_rgba(cr, color.red * 0.4, color.green * 0.4, color.blue * 0.4, 1);
        cairo_set_line_width(cr, std::max(2.0, width / 10.0));
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, width, height);
        cairo_stroke(cr);
    });
    return context->makeImage();
}

struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

// The straight colour of pixel (x, y) of an image (top-left origin).
inline Rgba pixelAt(const Image& image, int x, int y)
{
    cairo_surface_flush(image.surface());
    const uint8_t* p = surfaceRow(image.surface(), y) + 4 * x;
    int a = p[3];
    auto straight = [a](int c) { return a ? (c * 255 + a / 2) / a : 0; };
    return {straight(p[2]), straight(p[1]), straight(p[0]), a};
}

inline bool near(Rgba a, Rgba b, int tolerance = 2)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
        std::abs(a.a - b.a) <= tolerance;
}

// Golden screenshots, shared with every folder's screen tests.
using test_support::matchesGolden;
using test_support::screenshotPath;

} // namespace os::test
