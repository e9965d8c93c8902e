#include "os/data/sandbox.h"

#include "os/data/TemporaryHome.h"
#include "tests/support/environment.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace os {
namespace {

TEST(Sandbox, DirectoriesLiveInTheHomeAndAreCreated)
{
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
    test_support::EnvironmentScope userHome("HOME", std::getenv("HOME"));

    EXPECT_EQ(homeDirectory(), temporary.path() / "xdg/vesperine");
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
    EXPECT_EQ(logsDirectory(), temporary.path() / "Library/Logs");
    unsetenv("VESPERINE_HOME");
    EXPECT_EQ(logsDirectory(), temporary.path() / "state/vesperine");
    state.set(std::nullopt);
    EXPECT_EQ(logsDirectory(), temporary.path() / "user/.local/state/vesperine");
}

}
}
