#include "os/services/settings.h"

#include "os/core/log.h"
#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/services/services_test_support.h"

#include <gtest/gtest.h>

namespace os {
namespace {

constexpr ServiceSetting Flag{"flag", "VESPERINE_TEST_FLAG"};
constexpr ServiceSetting List{"list", "VESPERINE_TEST_LIST"};
constexpr ServiceSetting Host{"host", "VESPERINE_TEST_HOST"};

TEST(ServiceSettings, EnvironmentOverridesTheFile)
{
    TemporaryHome home;
    test::EnvironmentVariable flag("VESPERINE_TEST_FLAG", std::nullopt);
    test::EnvironmentVariable list("VESPERINE_TEST_LIST", std::nullopt);
    test::EnvironmentVariable host("VESPERINE_TEST_HOST", std::nullopt);
    EXPECT_TRUE(serviceSettingBool(Flag, true));
    EXPECT_TRUE(serviceSettingList(List).empty());
    EXPECT_EQ(serviceSettingString(Host, "127.0.0.1"), "127.0.0.1");

    test::writeServiceSettings(Dictionary{{"flag", false}, {"list", Array{"a", 3, "b"}}, {"host", "127.0.0.2:8080"}});
    EXPECT_FALSE(serviceSettingBool(Flag, true));
    EXPECT_EQ(serviceSettingList(List), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(serviceSettingString(Host), "127.0.0.2:8080");

    struct Case {
        const char* text;
        bool flag;
        std::vector<std::string> list;
    };
    const Case cases[] = {
        {"1", true, {"1"}},
        {"no", false, {"no"}},
        {"yes", true, {"yes"}},
        {"0", false, {"0"}},
        {"x, y\tz,,", false, {"x", "y", "z"}},
        {"", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        test::EnvironmentVariable flagText("VESPERINE_TEST_FLAG", c.text);
        test::EnvironmentVariable listText("VESPERINE_TEST_LIST", c.text);
        EXPECT_EQ(serviceSettingBool(Flag, true), c.flag);
        EXPECT_EQ(serviceSettingList(List), c.list);
    }
}

TEST(ServiceSettings, UnreadableFileCountsAsEmpty)
{
    TemporaryHome home;
    test::EnvironmentVariable host("VESPERINE_TEST_HOST", std::nullopt);
    for (std::string_view damage : {"<?xml version=\"1.0\"?><plist><dict><key>host</key>", "[1, 2]", "\xff\xfe"}) {
        ASSERT_TRUE(writeFileAtomically(serviceSettingsPath(), damage));
        LogCapture logs;
        EXPECT_EQ(serviceSettingString(Host, "fallback"), "fallback");
        EXPECT_EQ(logs.lines().size(), 1u);
    }
}

}
}
