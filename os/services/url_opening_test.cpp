#include "os/services/url_opening.h"

#include "os/core/log.h"
#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/services/services_test_support.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace os {
namespace {

class UrlOpeningTest : public ::testing::Test {
protected:
    TemporaryHome m_home;
    test::EnvironmentVariable m_schemes{"VESPERINE_INSTALLED_URL_SCHEMES", std::nullopt};
    test::EnvironmentVariable m_opener{"VESPERINE_URL_OPENER", std::nullopt};
};

TEST_F(UrlOpeningTest, CanOpenFollowsTheSettingsFileAndTheEnvironment)
{
    struct Case {
        const char* url;
        bool withoutSettings;
        bool withFile;        // file lists tolvaric and voskerry://
        bool withEnvironment; // environment lists only ruskwelllite
    };
    const Case cases[] = {
        {"tolvaric://", false, true, false},
        {"TOLVARIC://open", false, true, false},
        {"voskerry://", false, true, false},
        {"ruskwelllite://", false, false, true},
        {"ruskwell://", false, false, false},
        {"http://example.com/page", true, true, true},
        {"https://example.com/", true, true, true},
        {"not a url", false, false, false},
        {"tolvaric", false, false, false}, // no scheme
        {"", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(canOpenURL(c.url), c.withoutSettings);
    }
    test::writeServiceSettings(Dictionary{{"installedURLSchemes", Array{"tolvaric", "voskerry://"}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(canOpenURL(c.url), c.withFile);
    }
    test::EnvironmentVariable schemes("VESPERINE_INSTALLED_URL_SCHEMES", "ruskwelllite");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(canOpenURL(c.url), c.withEnvironment);
    }
}

// An opener script that writes the URL it was given into a file.
std::filesystem::path makeOpener(const std::filesystem::path& directory, const std::filesystem::path& record)
{
    auto script = directory / "opener.sh";
    writeFileAtomically(script,
        "#!/bin/sh\nprintf '%s' \"$1\" > " + record.string() + ".part && mv " + record.string() + ".part " +
            record.string() + "\n");
    chmod(script.c_str(), 0755);
    return script;
}

TEST_F(UrlOpeningTest, WebAddressWithoutDisplayIsOnlyLogged)
{
    auto record = m_home.path() / "opened";
    test::EnvironmentVariable opener("VESPERINE_URL_OPENER", makeOpener(m_home.path(), record).string());
    test::EnvironmentVariable display("DISPLAY", std::nullopt);
    test::EnvironmentVariable wayland("WAYLAND_DISPLAY", std::nullopt);
    LogCapture logs;
    EXPECT_FALSE(openURL("https://example.com/store/ruskwell"));
    EXPECT_TRUE(logs.contains("openURL: https://example.com/store/ruskwell"));
    EXPECT_TRUE(logs.contains("openURL: no display, https://example.com/store/ruskwell not opened"));
    EXPECT_FALSE(std::filesystem::exists(record));

    // A display the off-screen video driver hides counts as none.
    test::EnvironmentVariable fakeDisplay("DISPLAY", ":99");
    test::EnvironmentVariable driver("SDL_VIDEODRIVER", "offscreen");
    EXPECT_FALSE(displayAvailable());
    EXPECT_FALSE(openURL("https://example.com/"));
    EXPECT_FALSE(std::filesystem::exists(record));
}

TEST_F(UrlOpeningTest, WebAddressWithDisplayGoesToTheOpener)
{
    auto record = m_home.path() / "opened";
    test::EnvironmentVariable opener("VESPERINE_URL_OPENER", makeOpener(m_home.path(), record).string());
    test::EnvironmentVariable display("DISPLAY", ":99");
    test::EnvironmentVariable driver("SDL_VIDEODRIVER", "x11");
    LogCapture logs;
    ASSERT_TRUE(openURL("https://example.com/a?b=c&d"));
    for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto bytes = readFile(record);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "https://example.com/a?b=c&d");

    test::EnvironmentVariable missing("VESPERINE_URL_OPENER", (m_home.path() / "no-such-opener").string());
    EXPECT_FALSE(openURL("https://example.com/"));
}

TEST_F(UrlOpeningTest, SiblingSchemesOpenOnlyWhenInstalled)
{
    LogCapture logs;
    EXPECT_FALSE(openURL("tolvaric://"));
    EXPECT_TRUE(logs.contains("openURL: no application opens tolvaric://"));
    test::EnvironmentVariable schemes("VESPERINE_INSTALLED_URL_SCHEMES", "tolvaric, voskerry");
    EXPECT_TRUE(openURL("tolvaric://"));
    EXPECT_TRUE(logs.contains("openURL: tolvaric:// handed to the application of scheme \"tolvaric\""));
}

}
}
