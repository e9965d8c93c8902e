#include "app/shell/ZuAppAppDelegate.h"
#include "app/shell/command_line.h"
#include "os/core/log.h"
#include "os/data/sandbox.h"
#include "os/ui/Application.h"
#include "os/ui/photo_album.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

// Entry point of the application: the window on the desktop, or with
// --script the same application driven headless by the script's commands.
// Without a display it says so and ends (SDL_VIDEODRIVER=offscreen runs the
// window headless on purpose). A wrong command line exits with 2, as
// does a script with a bad line (named with its number); a script command
// that fails exits with 1. The log goes to a file in the user's state
// folder (see commandLineHelp).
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
    if (app::lacksDisplay(line)) {
        std::fputs(app::noDisplayMessage().c_str(), stderr);
        return 2;
    }
    // The system's own log lines go to the log file; the terminal shows
    // warnings (or everything, with --verbose).
    os::LogFileOptions logOptions;
    logOptions.everythingOnStandardError = line.verbose;
    const std::filesystem::path logPath = os::logsDirectory() / "vesperine.log";
    if (!os::openLogFile(logPath, logOptions, error))
        std::fprintf(stderr, "vesperine: %s; the log goes to standard error\n", error.c_str());
    os::moveEarlierPreferencesAndCaches();
    // The folders a user may look into are there from the first start: the
    // photo folder to put photos in, the settings folder for the services'
    // settings, the caches.
    os::photoLibraryDirectory();
    os::preferencesDirectory();
    os::cachesDirectory();
    os::ApplicationOptions options;
    if (line.script)
        options.scriptPath = *line.script;
    options.scale = line.scale;
    const int status = os::Application::main(std::make_shared<ZuAppAppDelegate>(), options);
    os::closeLogFile();
    return status;
}
