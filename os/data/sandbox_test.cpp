/*
 * Points the environment variables at folders inside a temporary home and checks which directories
 * the sandbox functions return and create. The first tests cover a given home, the desktop's base
 * folders and the fallbacks under the user's home; the last one lays out files as earlier versions
 * left them and moves them. TemporaryHome sets VESPERINE_HOME, so tests of the defaults unset it
 * after creating one, and the scope objects put the other variables back at the end.
 */
#include "os/data/sandbox.h"

#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "tests/support/environment.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace os {
namespace {

namespace fs = std::filesystem;

TEST(Sandbox, DirectoriesLiveInTheHomeAndAreCreated)
{
    // Declared outside the block so that the path can still be checked after TemporaryHome is
    // gone, when the whole tree must have been removed.
    std::filesystem::path home;
    {
        TemporaryHome temporary;
        home = temporary.path();
        EXPECT_EQ(homeDirectory(), home);
        EXPECT_EQ(documentsDirectory(), home / "Documents");
        EXPECT_EQ(libraryDirectory(), home / "Library");
        EXPECT_EQ(cachesDirectory(), home / "Library/Caches");
        EXPECT_EQ(preferencesDirectory(), home / "Library/Preferences");
        EXPECT_EQ(temporaryDirectory(), home / "tmp");
        // The calls above must have created these directories as a side effect.
        for (auto sub : {"Documents", "Library", "Library/Caches", "Library/Preferences", "tmp"})
            EXPECT_TRUE(std::filesystem::is_directory(home / sub)) << sub;
    }
    EXPECT_FALSE(std::filesystem::exists(home));
}

TEST(Sandbox, DefaultHomeFollowsXDGThenHOME)
{
    TemporaryHome temporary; // restores VESPERINE_HOME afterwards
    unsetenv("VESPERINE_HOME");
    test_support::EnvironmentScope xdg("XDG_DATA_HOME", (temporary.path() / "xdg").string());
    // Sets HOME to what it already is, so that the scope can change it later and still restore it.
    // In the first check XDG_DATA_HOME decides.
    test_support::EnvironmentScope userHome("HOME", std::getenv("HOME"));

    EXPECT_EQ(homeDirectory(), temporary.path() / "xdg/vesperine");
    // Passing nullopt unsets the variable, which leaves the fallback under HOME.
    xdg.set(std::nullopt);
    userHome.set((temporary.path() / "user").string());
    EXPECT_EQ(homeDirectory(), temporary.path() / "user/.local/share/vesperine");
    EXPECT_TRUE(std::filesystem::is_directory(temporary.path() / "user/.local/share/vesperine"));
}

TEST(Sandbox, LogsGoToTheHomeGivenElseToTheUsersStateFolder)
{
    TemporaryHome temporary;
    test_support::EnvironmentScope state("XDG_STATE_HOME", (temporary.path() / "state").string());
    test_support::EnvironmentScope userHome("HOME", (temporary.path() / "user").string());
    // The given home wins although XDG_STATE_HOME is set; the state folder is used only once
    // VESPERINE_HOME is gone.
    EXPECT_EQ(logsDirectory(), temporary.path() / "Library/Logs");
    unsetenv("VESPERINE_HOME");
    EXPECT_EQ(logsDirectory(), temporary.path() / "state/vesperine");
    state.set(std::nullopt);
    EXPECT_EQ(logsDirectory(), temporary.path() / "user/.local/state/vesperine");
}

// Without VESPERINE_HOME the preferences and caches follow the desktop's
// folders; a base folder that is not an absolute path is ignored.
TEST(Sandbox, PreferencesAndCachesFollowTheDesktopsFoldersWithoutAGivenHome)
{
    TemporaryHome temporary;
    const fs::path base = temporary.path();
    test_support::EnvironmentScope config("XDG_CONFIG_HOME", (base / "config").string());
    test_support::EnvironmentScope cache("XDG_CACHE_HOME", (base / "cache").string());
    test_support::EnvironmentScope userHome("HOME", (base / "user").string());
    unsetenv("VESPERINE_HOME");
    EXPECT_EQ(preferencesDirectory(), base / "config/vesperine");
    EXPECT_EQ(cachesDirectory(), base / "cache/vesperine");
    EXPECT_TRUE(fs::is_directory(base / "config/vesperine"));
    EXPECT_TRUE(fs::is_directory(base / "cache/vesperine"));
    EXPECT_EQ(libraryDirectory(), base / "user/.local/share/vesperine/Library");

    // One variable is relative and the other empty; both have to fall back to the folders under
    // HOME, not to the earlier base folders.
    config.set("relative/config");
    cache.set("");
    EXPECT_EQ(preferencesDirectory(), base / "user/.config/vesperine");
    EXPECT_EQ(cachesDirectory(), base / "user/.cache/vesperine");
}

// Returns nothing because ASSERT_TRUE leaves the function with a plain return; a failure ends only
// this helper, not the calling test.
void put(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(writeFileAtomically(path, text)) << path;
}

// The marker text lets a table of expected contents also state that a file must be absent, and
// differs from what an empty file gives.
std::string textOf(const fs::path& path)
{
    const auto bytes = readFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "(missing)";
}

// What an earlier version left in Library/ of the data home moves to the new
// folders once; what is at the new place already is not overwritten.
TEST(Sandbox, EarlierPreferencesAndCachesMoveToTheDesktopsFolders)
{
    TemporaryHome temporary;
    const fs::path user = temporary.path() / "user";
    test_support::EnvironmentScope userHome("HOME", user.string());
    // The three base folders are unset so that every path below follows from HOME alone, whatever
    // the environment of the test run holds.
    test_support::EnvironmentScope data("XDG_DATA_HOME", std::nullopt);
    test_support::EnvironmentScope config("XDG_CONFIG_HOME", std::nullopt);
    test_support::EnvironmentScope cache("XDG_CACHE_HOME", std::nullopt);
    const fs::path library = user / ".local/share/vesperine/Library";
    put(library / "Preferences/vesperine.plist", "old defaults");
    put(library / "Preferences/services.plist", "old services");
    // A file in a subfolder: only the direct entries of Caches are visited, so Thumbnails has to
    // move as a whole with its contents.
    put(library / "Caches/Thumbnails/a.png", "thumbnail");
    // Lies in Library itself, outside the two folders that are moved, and must stay.
    put(library / "StoreLedger.plist", "ledger");
    // Takes the name of an earlier file in advance, so that the move meets a conflict.
    put(user / ".config/vesperine/services.plist", "new services");

    // A given home keeps everything where it is.
    moveEarlierPreferencesAndCaches();
    // VESPERINE_HOME is still set by TemporaryHome at this point, so the call above returned
    // before touching anything.
    EXPECT_EQ(textOf(library / "Preferences/vesperine.plist"), "old defaults");

    unsetenv("VESPERINE_HOME");
    moveEarlierPreferencesAndCaches();
    // Of the two services.plist files the new one keeps its name and the old one appears beside it
    // with ".earlier" added; the file without a conflict keeps its name and is gone from the old
    // place.
    struct Case {
        fs::path path;
        std::string text;
    } cases[] = {
        {user / ".config/vesperine/vesperine.plist", "old defaults"},
        {user / ".config/vesperine/services.plist", "new services"},
        {user / ".config/vesperine/services.plist.earlier", "old services"},
        {user / ".cache/vesperine/Thumbnails/a.png", "thumbnail"},
        {library / "StoreLedger.plist", "ledger"},
        {library / "Preferences/vesperine.plist", "(missing)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(c.path), c.text) << c.path;
    // Both old folders were emptied by the move and so could be removed.
    EXPECT_FALSE(fs::exists(library / "Caches"));
    EXPECT_FALSE(fs::exists(library / "Preferences"));

    // A second start finds nothing more to move.
    put(user / ".config/vesperine/vesperine.plist", "changed since");
    moveEarlierPreferencesAndCaches();
    // With the old folders gone there is nothing to visit, so a preference changed after the first
    // move is neither replaced nor renamed.
    EXPECT_EQ(textOf(user / ".config/vesperine/vesperine.plist"), "changed since");
}

}
}
