#pragma once

// Shared helpers of the os/services tests.

#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/core/Value.h"
#include "os/data/property_list.h"
#include "os/services/settings.h"
#include "tests/support/environment.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace os::test {

// Sets (or, with nullopt, unsets) an environment variable for its lifetime.
using EnvironmentVariable = test_support::EnvironmentScope;

// Runs the main run loop until nothing is left to do now.
inline void drainMainRunLoop()
{
    auto loop = RunLoop::main();
    while (loop->runMode(RunLoop::DefaultMode, now(), true) == RunLoop::RunResult::HandledSource) { }
}

// Writes the sandbox's services.plist.
inline void writeServiceSettings(const Dictionary& settings)
{
    writePropertyList(serviceSettingsPath(), settings, PropertyListFormat::Xml);
}

}
