#include "os/data/sandbox.h"

#include "os/data/TemporaryHome.h"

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
    const char* previousXDG = std::getenv("XDG_DATA_HOME");
    std::string savedXDG = previousXDG ? previousXDG : "";
    const char* previousHOME = std::getenv("HOME");
    std::string savedHOME = previousHOME ? previousHOME : "";

    setenv("XDG_DATA_HOME", (temporary.path() / "xdg").c_str(), 1);
    EXPECT_EQ(homeDirectory(), temporary.path() / "xdg/vesperine");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", (temporary.path() / "user").c_str(), 1);
    EXPECT_EQ(homeDirectory(), temporary.path() / "user/.local/share/vesperine");
    EXPECT_TRUE(std::filesystem::is_directory(temporary.path() / "user/.local/share/vesperine"));

    if (previousXDG)
        setenv("XDG_DATA_HOME", savedXDG.c_str(), 1);
    if (previousHOME)
        setenv("HOME", savedHOME.c_str(), 1);
    else
        unsetenv("HOME");
}

}
}
