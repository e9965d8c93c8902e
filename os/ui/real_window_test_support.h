#pragma once

// Helpers of the real-window tests: screens shown in the window of an X
// server (Xvfb) and clicked through it with xdotool.

#include "os/data/atomic_file.h"
#include "os/graphics/BitmapContext.h"
#include "os/ui/PanelButton.h"
#include "os/ui/View.h"

// gtest before Xlib: Xlib defines None as a macro, which gtest uses as a name.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace os::test {

// The centre, in window points, of the visible alert or action sheet
// button titled `title`; nullopt while no such button shows.
inline std::optional<Point> alertButtonCentre(View& root, const std::string& title)
{
    for (const auto& view : root.subviews()) {
        if (view->isHidden())
            continue;
        if (auto* button = dynamic_cast<PanelButton*>(view.get()); button && button->currentTitle() == title)
            return button->convertPointToView({button->bounds().width() / 2, button->bounds().height() / 2}, nullptr);
        if (auto inner = alertButtonCentre(*view, title))
            return inner;
    }
    return std::nullopt;
}

// Clicks `point` of the X window through the X server.
inline bool clickWindow(unsigned long window, Point point)
{
    std::string command = "xdotool mousemove --sync --window " + std::to_string(window) + " " +
        std::to_string(int(point.x)) + " " + std::to_string(int(point.y)) + " click 1";
    return std::system(command.c_str()) == 0;
}

// The colour (0xRRGGBB) the X server shows at `point` of the window;
// nullopt when it cannot be read.
inline std::optional<uint32_t> windowPixel(unsigned long window, Point point)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    std::optional<uint32_t> colour;
    if (XImage* image = XGetImage(display, window, int(point.x), int(point.y), 1, 1, AllPlanes, ZPixmap)) {
        colour = uint32_t(XGetPixel(image, 0, 0) & 0xffffff);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return colour;
}

// Keeps what the X server shows in the window as a PNG for people to look
// at, when VESPERINE_SCREENSHOTS names a folder.
inline void keepWindowPicture(unsigned long window, const char* name)
{
    const char* folder = std::getenv("VESPERINE_SCREENSHOTS");
    Display* display = folder ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        return;
    if (XImage* image = XGetImage(display, window, 0, 0, 320, 480, AllPlanes, ZPixmap)) {
        auto context = BitmapContext::create(320, 480, PixelFormat::RGBA, Origin::TopLeft);
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 320; ++x) {
                unsigned long pixel = XGetPixel(image, x, y);
                uint8_t* rgba = context->data() + (size_t(y) * 320 + x) * 4;
                rgba[0] = uint8_t(pixel >> 16);
                rgba[1] = uint8_t(pixel >> 8);
                rgba[2] = uint8_t(pixel);
                rgba[3] = 255;
            }
        }
        XDestroyImage(image);
        auto png = context->makeImage()->pngData();
        writeFileAtomically(std::filesystem::path(folder) / name,
            std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    }
    XCloseDisplay(display);
}

}
