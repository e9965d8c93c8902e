/*
 * Works out where the application keeps its files and moves preferences and caches from their
 * earlier place. The private path functions only compute a path from the environment; most public
 * ones pass that path through ensured(), which creates the directory. Nothing is cached, so a
 * changed variable takes effect on the next call. The move goes through moveEntries for each of
 * the two folders and never overwrites an entry it finds at the new place.
 */
#include "os/data/sandbox.h"

#include "os/core/Error.h"
#include "os/core/log.h"
#include "os/data/atomic_file.h"

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace os {

namespace {

namespace fs = std::filesystem;

fs::path ensured(fs::path path)
{
    // With an error code the call does not throw, and a directory that exists already is not an
    // error.
    std::error_code error;
    fs::create_directories(path, error);
    if (error)
        logWarning("cannot create directory %s: %s", path.c_str(), error.message().c_str());
    return path;
}

fs::path userHome()
{
    // An empty HOME counts as unset; then the user database is asked, and /tmp is the last resort.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/tmp";
}

std::optional<fs::path> givenHome()
{
    // Unlike the desktop's variables, this one may be a relative path; only an empty one is
    // ignored.
    if (const char* home = std::getenv("VESPERINE_HOME"); home && *home)
        return fs::path(home);
    return std::nullopt;
}

// The application's folder in the desktop's base folder named by `variable`
// (an absolute path), else in `fallback` under the user's home.
fs::path desktopFolder(const char* variable, const char* fallback)
{
    // Testing the first character also rejects an empty value, whose first character is the
    // terminator.
    if (const char* base = std::getenv(variable); base && *base == '/')
        return fs::path(base) / "vesperine";
    return userHome() / fallback / "vesperine";
}

fs::path homePath()
{
    return givenHome().value_or(desktopFolder("XDG_DATA_HOME", ".local/share"));
}

fs::path preferencesPath()
{
    if (auto home = givenHome())
        return *home / "Library/Preferences";
    return desktopFolder("XDG_CONFIG_HOME", ".config");
}

fs::path cachesPath()
{
    if (auto home = givenHome())
        return *home / "Library/Caches";
    return desktopFolder("XDG_CACHE_HOME", ".cache");
}

// Moves one entry; a file that cannot be renamed (another file system) is
// copied through the atomic writer and then removed.
bool moveEntry(const fs::directory_entry& entry, const fs::path& target, std::string& why)
{
    // A rename replaces an existing file without asking, so the caller checks first that `target`
    // is free.
    std::error_code renamed;
    fs::rename(entry.path(), target, renamed);
    if (!renamed)
        return true;
    std::error_code kind;
    // Only regular files are copied between file systems; a directory that cannot be renamed stays
    // where it is and the reason is returned.
    if (renamed != std::errc::cross_device_link || !entry.is_regular_file(kind)) {
        why = renamed.message();
        return false;
    }
    Error error;
    if (!moveFileAtomically(entry.path(), target, &error)) {
        why = error.localizedDescription();
        return false;
    }
    return true;
}

bool taken(const fs::path& path)
{
    // Looks at the link itself, so a symbolic link whose target is gone still counts as taken.
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

void moveEntries(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    // When both paths lead to the same folder, each entry would find itself in the way and be
    // renamed to ".earlier". A `from` that is missing or is itself a link ends here too.
    if (!fs::is_directory(fs::symlink_status(from, error)) || fs::equivalent(from, to, error))
        return;
    ensured(to);
    for (const fs::directory_entry& entry : fs::directory_iterator(from, error)) {
        fs::path target = to / entry.path().filename();
        // What is at the new place already is newer: the earlier one goes
        // beside it under another name.
        if (taken(target))
            target += ".earlier";
        // Checks the second name as well: with services.plist and services.plist.earlier both
        // present, nothing is moved.
        if (taken(target)) {
            log("left %s where it is: %s is taken", entry.path().c_str(), target.c_str());
            continue;
        }
        std::string why;
        if (moveEntry(entry, target, why))
            log("moved %s to %s", entry.path().c_str(), target.c_str());
        else
            logWarning("cannot move %s to %s: %s", entry.path().c_str(), target.c_str(), why.c_str());
    }
    fs::remove(from, error); // only when it is empty now
}

}

fs::path homeDirectory()
{
    return ensured(homePath());
}

fs::path documentsDirectory()
{
    return ensured(homePath() / "Documents");
}

fs::path libraryDirectory()
{
    return ensured(homePath() / "Library");
}

fs::path cachesDirectory()
{
    return ensured(cachesPath());
}

fs::path preferencesDirectory()
{
    return ensured(preferencesPath());
}

fs::path temporaryDirectory()
{
    return ensured(homePath() / "tmp");
}

fs::path logsDirectory()
{
    if (auto home = givenHome())
        return *home / "Library/Logs";
    return desktopFolder("XDG_STATE_HOME", ".local/state");
}

void moveEarlierPreferencesAndCaches()
{
    if (givenHome())
        return;
    // Uses the plain paths, since the public functions would create directories even when there is
    // nothing to move.
    const fs::path library = homePath() / "Library";
    moveEntries(library / "Preferences", preferencesPath());
    moveEntries(library / "Caches", cachesPath());
}

}
