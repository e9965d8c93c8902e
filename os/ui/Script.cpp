/*
 * Turns the text of a driver script into checked commands and plays them through a Driver.
 * Script::parse cuts the text into lines, and parseLine matches each against kSyntax or against
 * the commands that take free text, checking counts and ranges as it goes. Script::run relies on
 * those checks: it indexes and casts the stored numbers without looking again. A new command
 * therefore needs a Kind, a rule in the parser and a case in run that agree on the order of its
 * numbers. Both stages stop at the first fault and report it with the script's name and line.
 */
#include "os/ui/Script.h"

#include "os/data/atomic_file.h"
#include "os/ui/Driver.h"
#include "os/ui/GLView.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace os {

namespace {

// How long wait-background waits by default, in real seconds.
constexpr double kDefaultBackgroundWait = 60;
// Seconds of the application's clock, which wait-enabled itself moves on; the other two defaults
// are real seconds, during which that clock stands still.
constexpr double kDefaultEnabledWait = 10;
constexpr double kDefaultColourWait = 10;

// The numbers a command takes: a value outside its range is a script
// error, found before anything runs. The ranges are wide for what a screen
// of 320 x 480 points and the application's clocks (the daily present)
// need, and narrow enough that every command ends and converts exactly.
struct NumberRange {
    double lowest;
    double highest;
    bool whole;
    // Follows the limits in the fault text, so it has to read on from them: "from 0 to 99 as a
    // button index".
    const char* what; // "seconds", "a button index"
};

// Points off the 320 x 480 screen are let through, so "wait-colour 160 900 ..." parses and fails
// only when it runs.
constexpr NumberRange kCoordinate{-10000, 10000, false, "points"};
constexpr NumberRange kGestureSeconds{0, 60, false, "seconds"};
constexpr NumberRange kAdvanceSeconds{0, 86400, false, "seconds"};
constexpr NumberRange kWaitSeconds{0, 3600, false, "seconds"};
constexpr NumberRange kEnabledWaitSeconds{0, 60, false, "seconds"};
// Whole, so that the cast to int in Script::run drops nothing: 1.5 is refused instead of pressing
// button 1.
constexpr NumberRange kButtonIndex{0, 99, true, "as a button index"};
// The span of a uint8_t, to which Script::run casts each channel.
constexpr NumberRange kColourChannel{0, 255, true, "as a colour channel"};

// One row describes a command whose arguments are all numbers, in the fixed order coordinates,
// channels, last. parseLine works out from it how many words are allowed and which range each word
// is checked against.
struct Syntax {
    const char* name;
    ScriptCommand::Kind kind;
    size_t coordinates;      // X Y pairs' numbers first
    size_t channels;         // then this many colour channels (red, green, blue)
    const NumberRange* last; // then one more number, or none
    // Lets the last number be left out; Script::run then finds a shorter list and puts its default
    // in.
    bool lastOptional;
    const char* usage;
};

// type, key, screenshot and open-url have no row, as parseLine takes them before it searches here.
// A row with no coordinates, channels or last number accepts no arguments, so "settle 1" gets the
// usage message.
constexpr Syntax kSyntax[] = {
    {"tap", ScriptCommand::Kind::Tap, 2, 0, nullptr, false, "tap X Y"},
    {"drag", ScriptCommand::Kind::Drag, 4, 0, &kGestureSeconds, true, "drag X1 Y1 X2 Y2 [SECONDS]"},
    {"pinch", ScriptCommand::Kind::Pinch, 8, 0, &kGestureSeconds, true,
        "pinch AX1 AY1 BX1 BY1 AX2 AY2 BX2 BY2 [SECONDS]"},
    {"alert-button", ScriptCommand::Kind::AlertButton, 0, 0, &kButtonIndex, false, "alert-button INDEX"},
    {"advance", ScriptCommand::Kind::Advance, 0, 0, &kAdvanceSeconds, false, "advance SECONDS"},
    {"settle", ScriptCommand::Kind::Settle, 0, 0, nullptr, false, "settle"},
    {"wait-background", ScriptCommand::Kind::WaitBackground, 0, 0, &kWaitSeconds, true, "wait-background [SECONDS]"},
    {"wait-enabled", ScriptCommand::Kind::WaitEnabled, 2, 0, &kEnabledWaitSeconds, true, "wait-enabled X Y [SECONDS]"},
    {"wait-colour", ScriptCommand::Kind::WaitColour, 2, 3, &kWaitSeconds, true,
        "wait-colour X Y RED GREEN BLUE [SECONDS]"},
    {"draw-every-frame", ScriptCommand::Kind::DrawEveryFrame, 0, 0, nullptr, false, "draw-every-frame"},
    {"resign-active", ScriptCommand::Kind::ResignActive, 0, 0, nullptr, false, "resign-active"},
    {"become-active", ScriptCommand::Kind::BecomeActive, 0, 0, nullptr, false, "become-active"},
};

// Also strips a carriage return from the back, so that lines ending in CR LF parse like the
// others. The result is a view into the caller's text and is valid no longer than that text.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Splits at runs of white space, so several blanks between two numbers count as one and no empty
// word comes out.
std::vector<std::string> words(std::string_view s)
{
    std::vector<std::string> out;
    std::istringstream in{std::string(s)};
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

// Accepts a word only if strtod uses all of it: "two" uses nothing, and "3x" stops at the x.
std::optional<double> number(const std::string& word)
{
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(word.c_str(), &end);
    // 1e999 overflows and sets ERANGE, while the words inf and nan parse without it and are caught
    // by isfinite. rangeFault then compares finite values only.
    if (end == word.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string where(const std::string& name, int line)
{
    return name + ":" + std::to_string(line) + ": ";
}

// %g drops trailing zeros, so 60 prints as "60" and 0.05 as "0.05". Its six significant digits are
// enough for the range limits, such as 86400.
std::string numberText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// An empty text when `value` lies in `range`, else what is wrong.
std::string rangeFault(const std::string& word, double value, const NumberRange& range, const Syntax& syntax)
{
    // Both ends belong to the range. Comparing with floor finds fractions: 1.5 differs from 1, 2
    // equals 2.
    if (value >= range.lowest && value <= range.highest && (!range.whole || value == std::floor(value)))
        return {};
    return "'" + word + "' is out of range: " + syntax.name + " takes " + (range.whole ? "whole numbers " : "") +
        "from " + numberText(range.lowest) + " to " + numberText(range.highest) + " " + range.what +
        " (usage: " + syntax.usage + ")";
}

// The command of one non-blank line, or an error message.
std::optional<ScriptCommand> parseLine(std::string_view line, int number_, std::string* message)
{
    // With no blank in the line this is npos: the whole line becomes the name and rest stays
    // empty.
    size_t space = line.find_first_of(" \t");
    std::string name(line.substr(0, space));
    std::string_view rest = space == std::string_view::npos ? std::string_view() : trim(line.substr(space));
    // Settle is only a starting value; both paths that return a command set the kind first.
    ScriptCommand command{ScriptCommand::Kind::Settle, number_, {}, {}};

    // These take everything after the name as one string, so blanks and # inside it are kept:
    // "type a # b" types "a # b".
    if (name == "type" || name == "screenshot" || name == "open-url" || name == "key") {
        if (rest.empty()) {
            *message = name == "type" ? "type needs the text to type"
                : name == "key"       ? "key takes return or backspace"
                                      : name + " needs " + (name == "screenshot" ? "a file path" : "a URL");
            return std::nullopt;
        }
        command.text = std::string(rest);
        command.kind = name == "type" ? ScriptCommand::Kind::Type
            : name == "key"           ? ScriptCommand::Kind::Key
            : name == "screenshot"    ? ScriptCommand::Kind::Screenshot
                                      : ScriptCommand::Kind::OpenUrl;
        // Refused while parsing, because Script::run takes any text other than "return" for
        // backspace.
        if (command.kind == ScriptCommand::Kind::Key && command.text != "return" && command.text != "backspace") {
            *message = "key takes return or backspace, not '" + command.text + "'";
            return std::nullopt;
        }
        return command;
    }

    for (const Syntax& syntax : kSyntax) {
        if (name != syntax.name)
            continue;
        auto args = words(rest);
        // For wait-colour, fixed is 2 + 3 = 5, most is 6, and least is 5 because its time is
        // optional. For tap all three are 2.
        const size_t fixed = syntax.coordinates + syntax.channels;
        const size_t most = fixed + (syntax.last ? 1 : 0);
        const size_t least = syntax.lastOptional ? fixed : most;
        if (args.size() < least || args.size() > most) {
            *message = std::string("usage: ") + syntax.usage;
            return std::nullopt;
        }
        for (size_t i = 0; i < args.size(); ++i) {
            auto value = number(args[i]);
            if (!value) {
                *message = "'" + args[i] + "' is not a number (usage: " + syntax.usage + ")";
                return std::nullopt;
            }
            // The position picks the range: in wait-colour, words 0 and 1 are coordinates, 2 to 4
            // are channels and 5 is the time. *syntax.last is reached only when it is set, since
            // without it the count check allows no word beyond fixed.
            const NumberRange& range = i < syntax.coordinates ? kCoordinate : i < fixed ? kColourChannel : *syntax.last;
            *message = rangeFault(args[i], *value, range, syntax);
            if (!message->empty())
                return std::nullopt;
            command.numbers.push_back(*value);
        }
        command.kind = syntax.kind;
        return command;
    }
    *message = "unknown command '" + name + "'";
    return std::nullopt;
}

} // namespace

// The whole text is parsed before a Script is given back, so a fault on the last line keeps the
// first from running too. Text without commands gives an empty script, not an error.
std::optional<Script> Script::parse(std::string_view source, const std::string& name, std::string* error)
{
    Script script;
    script.m_name = name;
    int lineNumber = 0;
    while (!source.empty() || lineNumber == 0) {
        // Blank and comment lines count as well, so the number is the line's place in the text.
        ++lineNumber;
        size_t end = source.find('\n');
        // The last line may lack its newline: end is then npos, the line is all that is left, and
        // source becomes empty, which ends the loop.
        std::string_view line = trim(source.substr(0, end));
        source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
        if (line.empty() || line.front() == '#') {
            if (source.empty())
                break;
            continue;
        }
        std::string message;
        auto command = parseLine(line, lineNumber, &message);
        if (!command) {
            if (error)
                *error = where(name, lineNumber) + message;
            return std::nullopt;
        }
        script.m_commands.push_back(std::move(*command));
    }
    return script;
}

std::optional<Script> Script::load(const std::filesystem::path& path, std::string* error)
{
    Error readError;
    auto bytes = readFile(path, &readError);
    if (!bytes) {
        if (error)
            *error = path.string() + ": cannot read the script: " + readError.localizedDescription();
        return std::nullopt;
    }
    // The commands keep copies of their text and numbers, so none of them points into bytes once
    // they are freed. Passing the path as the name makes a fault read "PATH:LINE: ...".
    return parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), path.string(), error);
}

bool Script::run(Driver& driver, std::string* error) const
{
    // Returns false so that a failing case can return its result directly. What earlier commands
    // did is not undone.
    auto fail = [&](const ScriptCommand& command, const std::string& message) {
        if (error)
            *error = where(m_name, command.line) + message;
        return false;
    };
    for (const ScriptCommand& c : m_commands) {
        const auto& n = c.numbers;
        switch (c.kind) {
        case ScriptCommand::Kind::Tap:
            driver.tap({n[0], n[1]});
            break;
        case ScriptCommand::Kind::Drag:
            driver.drag({n[0], n[1]}, {n[2], n[3]}, n.size() > 4 ? n[4] : 0.3);
            break;
        case ScriptCommand::Kind::Pinch:
            // Both first places come before both second places, A ahead of B each time. A ninth
            // number, at index 8, is the time.
            driver.twoFingerDrag({n[0], n[1]}, {n[2], n[3]}, {n[4], n[5]}, {n[6], n[7]}, n.size() > 8 ? n[8] : 0.3);
            break;
        case ScriptCommand::Kind::Type:
            if (!driver.type(c.text))
                return fail(c, "nothing takes typed text (no first responder)");
            break;
        case ScriptCommand::Kind::Key:
            if (!(c.text == "return" ? driver.pressReturn() : driver.pressBackspace()))
                return fail(c, "nothing takes keys (no first responder)");
            break;
        case ScriptCommand::Kind::AlertButton:
            if (!driver.pressAlertButton(static_cast<int>(n[0])))
                return fail(c, "no alert or action sheet with a button " + std::to_string(static_cast<int>(n[0])));
            break;
        case ScriptCommand::Kind::Advance:
            driver.advance(n[0]);
            break;
        case ScriptCommand::Kind::Settle:
            driver.settle();
            break;
        case ScriptCommand::Kind::WaitBackground: {
            const double seconds = n.empty() ? kDefaultBackgroundWait : n[0];
            if (!driver.waitForPendingWork(seconds))
                return fail(c, "the work of other threads did not end within " + numberText(seconds) + " s");
            break;
        }
        case ScriptCommand::Kind::WaitEnabled: {
            // The time follows the two coordinates, so it is present only when there is a third
            // number.
            const double seconds = n.size() > 2 ? n[2] : kDefaultEnabledWait;
            if (!driver.waitForEnabledControl({n[0], n[1]}, seconds))
                return fail(c,
                    "no enabled control at " + numberText(n[0]) + ", " + numberText(n[1]) + " within " +
                        numberText(seconds) + " s");
            break;
        }
        case ScriptCommand::Kind::WaitColour: {
            // Two coordinates and three channels come first, which puts the time at index 5.
            const double seconds = n.size() > 5 ? n[5] : kDefaultColourWait;
            if (!driver.waitForColour({n[0], n[1]}, static_cast<uint8_t>(n[2]), static_cast<uint8_t>(n[3]),
                    static_cast<uint8_t>(n[4]), seconds))
                return fail(c,
                    "the screen did not show " + numberText(n[2]) + " " + numberText(n[3]) + " " + numberText(n[4]) +
                        " at " + numberText(n[0]) + ", " + numberText(n[1]) + " within " + numberText(seconds) + " s");
            break;
        }
        case ScriptCommand::Kind::Screenshot: {
            Error writeError;
            if (!driver.saveScreenshot(c.text, &writeError))
                return fail(c, "cannot write " + c.text + ": " + writeError.localizedDescription());
            break;
        }
        case ScriptCommand::Kind::DrawEveryFrame:
            // Set on GLView as a whole, not on the driver, and nothing in run turns it off again,
            // so it outlasts the script.
            GLView::setDrawsUnseenFrames(true);
            break;
        case ScriptCommand::Kind::ResignActive:
            driver.setActive(false);
            break;
        case ScriptCommand::Kind::BecomeActive:
            driver.setActive(true);
            break;
        case ScriptCommand::Kind::OpenUrl:
            driver.openURL(c.text);
            break;
        }
    }
    return true;
}

} // namespace os
