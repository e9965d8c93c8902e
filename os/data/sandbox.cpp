#include "os/data/sandbox.h"

#include "os/core/log.h"

#include <cstdlib>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace os {

namespace {

std::filesystem::path ensured(std::filesystem::path path)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error)
        logWarning("cannot create directory %s: %s", path.c_str(), error.message().c_str());
    return path;
}

std::filesystem::path userHome()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/tmp";
}

std::filesystem::path homePath()
{
    if (const char* home = std::getenv("VESPERINE_HOME"); home && *home)
        return home;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::filesystem::path(data) / "vesperine";
    return userHome() / ".local/share/vesperine";
}

}

std::filesystem::path homeDirectory()
{
    return ensured(homePath());
}

std::filesystem::path documentsDirectory()
{
    return ensured(homePath() / "Documents");
}

std::filesystem::path libraryDirectory()
{
    return ensured(homePath() / "Library");
}

std::filesystem::path cachesDirectory()
{
    return ensured(homePath() / "Library/Caches");
}

std::filesystem::path preferencesDirectory()
{
    return ensured(homePath() / "Library/Preferences");
}

std::filesystem::path temporaryDirectory()
{
    return ensured(homePath() / "tmp");
}

std::filesystem::path logsDirectory()
{
    if (const char* home = std::getenv("VESPERINE_HOME"); home && *home)
        return std::filesystem::path(home) / "Library/Logs";
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        return std::filesystem::path(state) / "vesperine";
    return userHome() / ".local/state/vesperine";
}

}
