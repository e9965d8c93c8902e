// The application's command line. Every option is one row of the table in
// command_line.cpp: its name, its value, its line of help and what it sets,
// so that the parser and --help cannot disagree.
#pragma once

#include <optional>
#include <string>

namespace app {

struct CommandLine {
    std::optional<std::string> script; // --script FILE: the automation commands to run
    int scale = 1;                     // --scale N: window pixels per point, 1 or 2
    bool help = false;                 // --help: print the help and exit
    bool verbose = false;              // --verbose: every log line on standard error too
};

// Reads argv[1] .. argv[argc - 1]; an option's value is the next argument or
// follows "=". Ensures: true with `line` filled; or false with `error` in
// one line: an unknown option, an argument that is not an option, a missing
// value, a scale other than 1 or 2, or a script file that cannot be read
// (with its path and why).
bool parseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& error);

// "usage: vesperine [options]" and one line per option.
std::string commandLineHelp();

// Whether the window would have nowhere to open: no script to run headless,
// no video driver chosen by the caller (SDL_VIDEODRIVER, e.g. "offscreen"
// for a run without a window on purpose), and neither DISPLAY nor
// WAYLAND_DISPLAY set. The program then says so (noDisplayMessage) rather
// than running unseen.
bool lacksDisplay(const CommandLine& line);
std::string noDisplayMessage();

} // namespace app
