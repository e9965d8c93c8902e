#include "app/command_line.h"
#include "os/ui/Application.h"

#include <cstdio>
#include <memory>
#include <string>

// Entry point of the application. A wrong command line exits with 2, as does
// a script with a bad line (named with its number); a script command that
// fails exits with 1.
//
// The shell's application delegate and its screens are not built yet: until
// they are, a script drives an application with an empty screen (taps,
// screenshots and the rest work), and a plain run says so and names the
// developer tools that run the parts that exist.
int main(int argc, char** argv)
{
    app::CommandLine line;
    std::string error;
    if (!app::parseCommandLine(argc, argv, line, error)) {
        std::fprintf(stderr, "vesperine: %s\n(vesperine --help lists the options)\n", error.c_str());
        return 2;
    }
    if (line.help) {
        std::fputs(app::commandLineHelp().c_str(), stdout);
        return 0;
    }
    if (!line.script) {
        std::printf("vesperine: the application screens are not built yet.\n"
                    "The face engine runs from the command line: build/default/tools/facegen/facegen --help\n");
        return 0;
    }
    os::ApplicationOptions options;
    options.scriptPath = *line.script;
    options.scale = line.scale;
    return os::Application::main(std::make_shared<os::ApplicationDelegate>(), options);
}
