/*
 * Turns argv into a CommandLine by way of one table of options, and builds the help text from the
 * same table. parseCommandLine looks each argument up with find, works out its value, and hands
 * that to the row's apply function, which checks it and writes the CommandLine or sets the error.
 * Parsing stops at the first failure, leaving the fields set by earlier options in place.
 * lacksDisplay then reads the parsed result together with the environment.
 */
#include "app/shell/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <sys/stat.h>

namespace app {
namespace {

struct Option {
    std::string_view name;
    std::string_view value; // empty: a flag
    std::string_view help;
    bool (*apply)(CommandLine& line, std::string_view value, std::string& error);
};

// `text` as one line of a message: control characters (a newline in an
// argument would split the reason over lines) are shown as escapes.
std::string shown(std::string_view text)
{
    std::string result;
    for (const char c : text) {
        // The cast matters where char is signed: bytes from 0x80 up would compare as negative and
        // be escaped, whereas here UTF-8 text passes through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            result += c;
        } else if (c == '\n') {
            result += "\\n";
        } else if (c == '\t') {
            result += "\\t";
        } else {
            // Room for a backslash, x, two hex digits and the terminating null: byte 0x1b becomes
            // \x1b.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            result += escape;
        }
    }
    return result;
}

bool setScript(CommandLine& line, std::string_view value, std::string& error)
{
    const std::string path(value);
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0) {
        error = "cannot read the script " + shown(path) + ": " + std::strerror(errno);
        return false;
    }
    // The file type is tested first, so the trial open is only made on a regular file; opening a
    // FIFO, for instance, could block.
    if (!S_ISREG(info.st_mode) || !std::ifstream(path)) {
        error = "cannot read the script " + shown(path) + (S_ISDIR(info.st_mode) ? ": it is a folder" : "");
        return false;
    }
    line.script = path;
    return true;
}

bool setScale(CommandLine& line, std::string_view value, std::string& error)
{
    // Compares the text itself, so "", "02" and "2x" are all refused without any number
    // conversion.
    if (value != "1" && value != "2") {
        error = "--scale takes 1 or 2, not " + shown(value);
        return false;
    }
    line.scale = value == "2" ? 2 : 1;
    return true;
}

// Row order is the order of the help. A non-empty value field is both the placeholder printed
// there and the sign that the parser must find a value.
const Option kOptions[] = {
    {"--help", "", "print this help and exit",
        [](CommandLine& line, std::string_view, std::string&) {
            line.help = true;
            return true;
        }},
    {"--scale", "N", "show the 320 x 480 screen at N pixels per point in the window (1 or 2)", setScale},
    {"--script", "FILE", "run the automation commands of FILE (taps, drags, typing, screenshots)", setScript},
    {"--verbose", "", "show every line of the log on standard error, not only warnings",
        [](CommandLine& line, std::string_view, std::string&) {
            line.verbose = true;
            return true;
        }},
};

// Matches whole names only, with -h as an alias that the help does not list. The result points
// into the static table, or is null when nothing matches.
const Option* find(std::string_view name)
{
    for (const Option& option : kOptions) {
        if (option.name == name || (name == "-h" && option.name == "--help"))
            return &option;
    }
    return nullptr;
}

} // namespace

bool parseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.empty()) {
            error = "unexpected empty argument";
            return false;
        }
        const size_t equals = arg.find('=');
        // Without "=", equals is npos and substr yields the whole argument; "--scale=2" gives
        // "--scale".
        const std::string_view name = arg.substr(0, equals);
        const Option* option = arg.size() > 1 && arg.front() == '-' ? find(name) : nullptr;
        if (!option) {
            error = arg.front() == '-' ? "unknown option " + shown(name) : "unexpected argument " + shown(arg);
            return false;
        }
        std::string_view value;
        if (option->value.empty() && equals != std::string_view::npos) {
            error = std::string(name) + " takes no value";
            return false;
        }
        if (!option->value.empty()) {
            if (equals != std::string_view::npos) {
                // Only the first "=" splits, so "--script=a=b" names the file "a=b". An empty
                // value, as in "--scale=", is left to apply to judge.
                value = arg.substr(equals + 1);
            } else if (i + 1 < argc) {
                // Takes the next argument whatever it looks like, even one starting with "-", and
                // advances i so that it is not parsed again as an option.
                value = argv[++i];
            } else {
                error = std::string(name) + " needs a value (" + std::string(option->value) + ")";
                return false;
            }
        }
        if (!option->apply(line, value, error))
            return false;
        // Help ends parsing with success, so "--help --bogus" is accepted while "--bogus --help"
        // fails.
        if (line.help)
            return true;
    }
    return true;
}

std::string commandLineHelp()
{
    // The widest left column, counted as name, space and placeholder: "--script FILE" makes it 13.
    size_t width = 0;
    for (const Option& option : kOptions)
        width = std::max(width, option.name.size() + (option.value.empty() ? 0 : option.value.size() + 1));
    std::string text = "usage: vesperine [options]\n\nOptions:\n";
    for (const Option& option : kOptions) {
        std::string left(option.name);
        if (!option.value.empty())
            left += " " + std::string(option.value);
        // The unsigned subtraction cannot wrap, because width is the maximum over these same
        // strings. "--help" gets 13 - 6 + 2 = 9 spaces.
        text += "  " + left + std::string(width - left.size() + 2, ' ') + std::string(option.help) + "\n";
    }
    text += "\nThe log goes to vesperine.log in $XDG_STATE_HOME/vesperine (~/.local/state/vesperine),\n"
            "or in Library/Logs of $VESPERINE_HOME when that is set.\n";
    return text;
}

bool lacksDisplay(const CommandLine& line)
{
    // A variable that is set but empty counts as not set.
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return !line.script && !set("SDL_VIDEODRIVER") && !set("DISPLAY") && !set("WAYLAND_DISPLAY");
}

// The ways out offered here mirror the conditions in lacksDisplay, so the two need to change
// together.
std::string noDisplayMessage()
{
    return "vesperine: there is no display here (DISPLAY and WAYLAND_DISPLAY are not set), so the window cannot "
           "open.\n"
           "  Run it on a desktop, or drive it headless with a script of taps, waits and screenshots:\n"
           "    vesperine --script FILE   (tests/sessions/new_face.txt of the source tree is one)\n"
           "  or run it in a virtual X server: xvfb-run -a vesperine\n"
           "  (SDL_VIDEODRIVER=offscreen runs it without a window on purpose.)\n";
}

} // namespace app
