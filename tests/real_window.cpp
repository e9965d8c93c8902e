/*
 * Drives the application's window on an X display and reads back what it shows. The window id
 * found by name is handed to the other helpers: pointer actions run xdotool, while pictures and
 * the close request go through Xlib, on a connection opened for that call alone. Pictures are 320
 * by 480 pixels, and waiting for the screen means comparing one picture with the next. After a
 * failed test, a destructor keeps a last picture and prints the end of the program's log.
 */
#include "tests/real_window.h"

#include "app/state/state_files.h"
#include "os/data/atomic_file.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace e2e::real_window {

namespace fs = std::filesystem;
using test_support::waitFor;

// With --sync the search waits until the window appears, and timeout ends it after 20 seconds. 0
// means not found; of several matches, the first id is taken.
unsigned long findWindow()
{
    FILE* search = popen("timeout 20 xdotool search --sync --name '^Vesperine$' 2>/dev/null", "r");
    if (!search)
        return 0;
    unsigned long window = 0;
    if (std::fscanf(search, "%lu", &window) != 1)
        window = 0;
    pclose(search);
    return window;
}

// Without a display or an image the Screen comes back as constructed. The window must be visible
// and the whole area on the screen, or the X server answers with a BadMatch error.
Screen grab(unsigned long window)
{
    Screen screen;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return screen;
    if (XImage* image = XGetImage(display, window, 0, 0, 320, 480, AllPlanes, ZPixmap)) {
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 320; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                uint8_t* rgba = &screen.rgba[(size_t(y) * 320 + size_t(x)) * 4];
                // The pixel is read as red, green and blue from the high byte down: 0x336699 gives
                // 0x33, 0x66 and 0x99.
                rgba[0] = uint8_t(pixel >> 16);
                rgba[1] = uint8_t(pixel >> 8);
                rgba[2] = uint8_t(pixel);
                rgba[3] = 255;
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return screen;
}

void keep(const Screen& screen, const char* name)
{
    const char* folder = std::getenv("VESPERINE_SCREENSHOTS");
    if (!folder)
        return;
    auto context = os::BitmapContext::create(320, 480, os::PixelFormat::RGBA, os::Origin::TopLeft);
    std::copy(screen.rgba.begin(), screen.rgba.end(), context->data());
    const auto png = context->makeImage()->pngData();
    os::writeFileAtomically(fs::path(folder) / name, std::span<const uint8_t>(png.data(), png.size()));
}

namespace {

// The action must start with the coordinates, as they complete mousemove; further xdotool commands
// may follow, as in "10 20 click 1".
bool xdotool(unsigned long window, const std::string& action)
{
    const std::string command = "xdotool mousemove --sync --window " + std::to_string(window) + " " + action;
    return std::system(command.c_str()) == 0;
}

} // namespace

bool click(unsigned long window, int x, int y)
{
    return xdotool(window, std::to_string(x) + " " + std::to_string(y) + " click 1");
}

bool press(unsigned long window, int x, int y)
{
    return xdotool(window, std::to_string(x) + " " + std::to_string(y) + " mousedown 1 sleep 0.3 mouseup 1");
}

void pause(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Sends the message a window manager sends for its close button, so the program can end by itself.
// True means only that the event was sent, not that the window has closed.
bool closeWindow(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XCloseDisplay(display);
    return sent;
}

// Two equal pictures 0.2 seconds apart count as still. When the time runs out, the latest picture
// is returned although the screen may still be changing.
Screen still(unsigned long window, double seconds)
{
    Screen last = grab(window);
    waitFor(
        [&] {
            pause(0.2);
            Screen now = grab(window);
            const bool same = now.rgba == last.rgba;
            last = std::move(now);
            return same;
        },
        seconds);
    return last;
}

// Waits for a change before waiting for stillness: still() alone could take the unchanged screen,
// before the program has reacted, for the settled one.
Screen clickAndSettle(unsigned long window, int x, int y)
{
    const Screen before = grab(window);
    EXPECT_TRUE(click(window, x, y));
    EXPECT_TRUE(waitFor([&] { return grab(window).rgba != before.rgba; }, 20))
        << "nothing changed at " << x << ", " << y;
    return still(window);
}

bool isRedButton(const Screen& screen, int x, int y)
{
    const uint8_t* p = screen.at(x, y);
    return p[0] > 120 && p[1] < 70 && p[2] < 70;
}

FailureReport::FailureReport(unsigned long window, std::filesystem::path log, std::string shot)
    : m_window(window)
    , m_log(std::move(log))
    , m_shot(std::move(shot))
{
}

// The window must still be there for the picture, so declare the report after the object that owns
// the process; it is then destroyed first.
FailureReport::~FailureReport()
{
    if (!::testing::Test::HasFailure())
        return;
    keep(grab(m_window), m_shot.c_str());
    const std::string log = test_support::contentOf(m_log);
    // Prints at most the last 4000 bytes: a log of 10000 starts at 6000, a shorter one is printed
    // whole.
    std::fprintf(
        stderr, "the program's log ends:\n%s\n", log.substr(log.size() > 4000 ? log.size() - 4000 : 0).c_str());
}

std::vector<std::string> listedFaces(const std::filesystem::path& documents)
{
    const app::StateFile file =
        app::readStateFile((documents / "ModelDataTable.plist").string(), os::Value::Type::Array);
    std::vector<std::string> names;
    // (The value holds an array only when the file was read as one; the
    // name of the status enum is taken by a macro of the X headers.)
    if (file.value.type() == os::Value::Type::Array) {
        const auto& entries = file.value.asArray();
        // Starts at 1, leaving out the first entry: an array of three gives two names, an empty
        // one none.
        for (size_t i = 1; i < entries.size(); ++i)
            names.push_back(entries[i].asString());
    }
    return names;
}

} // namespace e2e::real_window
