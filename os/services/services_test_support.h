#pragma once

// Shared helpers of the os/services tests.

#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/core/Value.h"
#include "os/data/property_list.h"
#include "os/services/settings.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace os::test {

// Sets (or, with nullopt, unsets) an environment variable for its lifetime.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, std::optional<std::string> value)
        : m_name(name)
    {
        if (const char* previous = std::getenv(name))
            m_previous = previous;
        set(value);
    }
    ~EnvironmentVariable() { set(m_previous); }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    void set(const std::optional<std::string>& value)
    {
        if (value)
            setenv(m_name.c_str(), value->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

    std::string m_name;
    std::optional<std::string> m_previous;
};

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
