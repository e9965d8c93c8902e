#include "app/command_line.h"

#include <cstdio>
#include <string>

// Entry point of the application. The shell and its screens are not built yet;
// until they are, the program says so and which developer tools run the parts
// that exist. A wrong command line exits with 2, a script that cannot run
// with 1.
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
    if (line.script) {
        std::fprintf(stderr, "vesperine: cannot run the script %s: the application screens are not built yet\n",
            line.script->c_str());
        return 1;
    }
    std::printf("vesperine: the application screens are not built yet.\n"
                "The face engine runs from the command line: build/default/tools/facegen/facegen --help\n");
    return 0;
}
