// The script driver (`vesperine --script FILE`): any text is either refused
// with one line naming its line, or parsed into commands whose numbers lie
// in their ranges, which then run to their end on a small headless screen
// (a text field, a button, an alert) on virtual time. Screenshots go to a
// scratch file whatever path the script names.
#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/ui/AlertView.h"
#include "os/ui/Application.h"
#include "os/ui/Button.h"
#include "os/ui/Driver.h"
#include "os/ui/Script.h"
#include "os/ui/TextField.h"
#include "os/ui/Window.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

using fuzz::check;

namespace {

struct Screen {
    os::VirtualClockScope clock;
    os::Application application{std::make_shared<os::ApplicationDelegate>()};
    os::Driver driver{application};
    std::shared_ptr<os::TextField> field = std::make_shared<os::TextField>(os::Rect{20, 40, 280, 30});
    std::shared_ptr<os::Button> button = std::make_shared<os::Button>(os::Rect{20, 100, 280, 44});
    std::shared_ptr<os::AlertView> alert;

    Screen()
    {
        application.window().makeKeyAndVisible();
        application.window().addSubview(field);
        application.window().addSubview(button);
    }

    // The screen as each script finds it: the field taking typed text, an
    // alert with two buttons showing.
    void reset()
    {
        field->setText("");
        field->becomeFirstResponder();
        if (!alert || !alert->isVisible()) {
            alert = std::make_shared<os::AlertView>(
                "", "Keep this face?", nullptr, "Cancel", std::vector<std::string>{"Yes"});
            alert->show();
        }
        driver.settle();
    }
};

Screen* screen;

std::string numberText(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The script again as text, screenshots sent to the scratch directory.
std::string runnableText(const os::Script& script)
{
    static const char* const names[] = {"tap", "drag", "pinch", "type", "key", "alert-button", "advance", "settle",
        "wait-background", "wait-enabled", "screenshot", "resign-active", "become-active", "open-url",
        "draw-every-frame", "wait-colour"};
    std::string text;
    for (const os::ScriptCommand& command : script.commands()) {
        text += names[int(command.kind)];
        for (double number : command.numbers)
            text += " " + numberText(number);
        if (command.kind == os::ScriptCommand::Kind::Screenshot)
            text += " " + (fuzz::scratchDirectory() / "shot.png").string();
        else if (!command.text.empty())
            text += " " + command.text;
        text += "\n";
    }
    return text;
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    screen = new Screen;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    auto script = os::Script::parse(fuzz::text(data, size), "fuzz.txt", &error);
    if (!script) {
        check(error.rfind("fuzz.txt:", 0) == 0, "a refused script without the line at fault");
        check(error.find('\n') == std::string::npos, "a reason of more than one line");
        return 0;
    }
    int line = 0;
    for (const os::ScriptCommand& command : script->commands()) {
        check(command.line > line, "commands out of line order");
        line = command.line;
        for (double number : command.numbers)
            check(std::isfinite(number) && std::fabs(number) <= 86400, "a number out of every range");
    }

    // The same commands, as the driver runs them.
    auto runnable = os::Script::parse(runnableText(*script), "run.txt", &error);
    check(runnable.has_value(), "the commands of a parsed script do not parse again");
    check(runnable->commands().size() == script->commands().size(), "the commands parse again as others");
    screen->reset();
    const os::Date start = os::now();
    const bool ran = runnable->run(screen->driver, &error);
    check(ran || error.rfind("run.txt:", 0) == 0, "a failed command without its line");
    check(os::now().timeIntervalSince(start) <= 86400.0 * double(script->commands().size()) + 1,
        "the clock moved past what the script asked");
    return 0;
}
