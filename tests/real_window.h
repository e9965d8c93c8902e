#pragma once

// The application's window on an X server (Xvfb), driven as a person
// drives it: the mouse moved and clicked with xdotool, the picture read
// back from the server. For the end-to-end tests that need a real window.

#include "tests/screen_test_util.h"

#include <filesystem>
#include <string>
#include <vector>

namespace e2e::real_window {

// The program's window, found by its title within 20 s; 0 when none came.
unsigned long findWindow();

// What the window shows (320 x 480).
Screen grab(unsigned long window);

// Keeps `screen` as a PNG file `name` when VESPERINE_SCREENSHOTS names a
// folder.
void keep(const Screen& screen, const char* name);

// A click at (x, y) of the window; false when xdotool failed.
bool click(unsigned long window, int x, int y);
// A finger held a moment, long enough for the face's frames to see it.
bool press(unsigned long window, int x, int y);
// Asks the window to close, as a window manager's close button does.
bool closeWindow(unsigned long window);

void pause(double seconds);

// Waits until the window shows the same picture twice 0.2 s apart (what
// slides or fades has ended) and answers that picture.
Screen still(unsigned long window, double seconds = 20);

// Clicks a screen that does not move by itself and waits until the window
// has changed and come to rest.
Screen clickAndSettle(unsigned long window, int x, int y);

// Whether the pixel is the red of the point editor's Done button.
bool isRedButton(const Screen& screen, int x, int y);

// Kept for the length of a test: when the test has failed by its end, what
// the window showed is kept as `shot` and the end of the program's log
// (the file `log`) is printed.
class FailureReport {
public:
    FailureReport(unsigned long window, std::filesystem::path log, std::string shot);
    ~FailureReport();
    FailureReport(const FailureReport&) = delete;
    FailureReport& operator=(const FailureReport&) = delete;

private:
    unsigned long m_window;
    std::filesystem::path m_log;
    std::string m_shot;
};

// The names of the saved faces after the sample face, read from the face
// table in `documents` without repairing or rewriting it (the program may
// write it while a test waits).
std::vector<std::string> listedFaces(const std::filesystem::path& documents);

} // namespace e2e::real_window
