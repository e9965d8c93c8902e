#pragma once

// Scripts of driver commands, one per line, run by `vesperine --script FILE`
// (and by tests). Blank lines and lines whose first non-blank character is
// '#' are skipped. Coordinates are window points (-10000 to 10000), times
// seconds; a number outside its command's range is an error of the script,
// reported with its line before any command runs.
//
//   tap X Y                      one finger down and up at (X, Y)
//   drag X1 Y1 X2 Y2 [SECONDS]   one finger from (X1, Y1) to (X2, Y2) (0.3 s;
//                                at most 60)
//   pinch AX1 AY1 BX1 BY1 AX2 AY2 BX2 BY2 [SECONDS]
//                                two fingers A and B moving together from
//                                their first to their second places (0.3 s;
//                                at most 60)
//   type TEXT                    the rest of the line typed into the first
//                                responder
//   key return|backspace         a key for the first responder
//   alert-button INDEX           presses a button of the alert or action
//                                sheet on top (0 is the first, 99 the last)
//   advance SECONDS              moves the clock on (at most a day, 86400)
//   settle                       runs what is due now
//   wait-background [SECONDS]    waits, the clock standing still, until the
//                                work the application runs on other threads
//                                (a face detected, made or loaded) has ended
//                                and its results are taken in; fails after
//                                SECONDS of real time (60; at most 3600)
//   wait-enabled X Y [SECONDS]   moves the clock on a frame at a time until
//                                the control at (X, Y) is enabled; fails
//                                after SECONDS of clock time (10; at most
//                                60)
//   wait-colour X Y RED GREEN BLUE [SECONDS]
//                                waits, the clock standing still, until the
//                                screen shows the colour (channels 0 to 255)
//                                at (X, Y), as a page that the web engine
//                                draws in its own time; fails after SECONDS
//                                of real time (10; at most 3600)
//   screenshot PATH              the screen as a PNG file (relative paths
//                                from the current directory)
//   draw-every-frame             draws every frame from here on, as a
//                                screen shows them; before it a script run
//                                draws only the frames it takes pictures of
//                                (screenshots, snapshots, recordings), the
//                                others' state stepped all the same
//   resign-active, become-active the application loses or regains activity
//   open-url URL                 the application is asked to open a URL

#include "os/core/Error.h"
#include "os/graphics/Geometry.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace os {

class Driver;

struct ScriptCommand {
    enum class Kind {
        Tap,
        Drag,
        Pinch,
        Type,
        Key,
        AlertButton,
        Advance,
        Settle,
        WaitBackground,
        WaitEnabled,
        Screenshot,
        ResignActive,
        BecomeActive,
        OpenUrl,
        DrawEveryFrame,
        WaitColour,
    };
    Kind kind;
    int line;
    std::vector<double> numbers;
    std::string text;
};

class Script {
public:
    // Parses `source`; on the first bad line returns nullopt with the message
    // "NAME:LINE: what is wrong" in `error`.
    static std::optional<Script> parse(std::string_view source, const std::string& name, std::string* error);
    // Reads and parses a file; a file that cannot be read is an error too.
    static std::optional<Script> load(const std::filesystem::path& path, std::string* error);

    const std::vector<ScriptCommand>& commands() const { return m_commands; }

    // Runs the commands in order; stops at the first one that fails (no alert
    // to press, a screenshot that cannot be written) with "NAME:LINE: ..." in
    // `error`. Returns whether every command ran.
    bool run(Driver& driver, std::string* error) const;

private:
    std::string m_name;
    std::vector<ScriptCommand> m_commands;
};

} // namespace os
