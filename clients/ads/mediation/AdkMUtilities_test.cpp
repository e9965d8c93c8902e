/*
 * Checks the filling of ping templates by comparing whole URLs, and the built-in templates with
 * and without a host. The host comes from an environment variable set through scope objects, so
 * these tests share the process environment with whatever else reads it.
 */
#include "clients/ads/mediation/AdkMUtilities.h"

#include "tests/support/environment.h"

#include <gtest/gtest.h>

namespace {

TEST(AdkMUtilities, FillingTemplates)
{
    AdkMPingValues values;
    values.appKey = "a19c4e07b2d5f68";
    values.networkId = "n3";
    values.allocationId = "al";
    values.exitCodes = "1,3,0";
    values.durations = "0,2500,0";
    values.refresh = true;
    // Holds each placeholder the filler knows once. The first row's result also contains the SDK
    // version, so it changes with that version.
    const std::string all = "http://p.test/x?l=@gw_adlocid@&q=@gw_qdata@&v=@gw_sdkver@&s=@gw_sessid@&n=@gw_seqnum@"
                            "&d=@gw_devid@&r=@gw_adnetrefresh@&id=@gw_adnetid@&al=@gw_allocid@&e=@gw_aec@&t=@gw_adt@";
    struct Case {
        // The only ping value that differs between rows; the others stay as set above. A row
        // without `expected` is a ping that must be dropped.
        std::optional<std::string> qdata;
        std::string urlTemplate;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {std::nullopt, all,
            "http://p.test/x?l=a19c4e07b2d5f68&q=&v=adk-sdk-i-v6.1.5&s=77&n=5&d=&r=1&id=n3&al=al&e=1,3,0&t=0,2500,0"},
        // Server values cannot add query items, end the query or drop the ping.
        {"a&b c", "http://p.test/x?q=@gw_qdata@", "http://p.test/x?q=a%26b%20c"},
        {"k=v;w+x#f\xC3\xA9", "http://p.test/x?q=@gw_qdata@", "http://p.test/x?q=k%3Dv%3Bw%2Bx%23f%C3%A9"},
        // The server's own escapes stay; a "%" that escapes nothing is escaped.
        {"%41%zz%4", "http://p.test/x?q=@gw_qdata@", "http://p.test/x?q=%41%25zz%254"},
        // A value holding a placeholder named later is filled in turn.
        {"@gw_adnetid@", "http://p.test/x?q=@gw_qdata@", "http://p.test/x?q=n3"},
        {"q", "http://p.test/plain", "http://p.test/plain"},
        {"q", "HTTPS://p.test/x?q=@gw_qdata@", "HTTPS://p.test/x?q=q"},
        {"q", "not a url", std::nullopt},
        {"q", "relative/@gw_qdata@", std::nullopt},
        {"q", "mailto:x@p.test", std::nullopt},
        {"q", "http:///no-host", std::nullopt},
        {std::string(4000, 'a'),
            "http://p.test/?" + std::string(20, 'x') + "@gw_qdata@@gw_qdata@@gw_qdata@@gw_qdata@@gw_qdata@",
            std::nullopt},
    };
    for (const Case& c : cases) {
        values.qdata = c.qdata;
        std::optional<os::Url> url = AdkMUtilities::mediationUrlFrom(c.urlTemplate, values, "77", "5");
        // Turned into an optional string, so a refused template and a wrong text are caught by the
        // same comparison.
        EXPECT_EQ(url ? std::optional(url->string()) : std::nullopt, c.expected) << c.urlTemplate;
    }

    // Values that are none leave their placeholders as text.
    AdkMPingValues noFill;
    // Network id, exit codes and durations are left as none. The session and sequence values
    // passed below have no placeholder in this template and leave no trace.
    noFill.appKey = "k";
    std::optional<os::Url> url = AdkMUtilities::mediationUrlFrom(
        "http://p.test/nofill?id=@gw_adnetid@&aec=@gw_aec@&adt=@gw_adt@", noFill, "1", "2");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->string(), "http://p.test/nofill?id=@gw_adnetid@&aec=@gw_aec@&adt=@gw_adt@");
}

TEST(AdkMUtilities, BuiltInTemplatesNeedAHost)
{
    {
        test_support::EnvironmentScope host{"VESPERINE_AD_MEDIATION_PING_HOST", ""};
        EXPECT_FALSE(AdkMUtilities::impressionTemplate());
    }
    // Set only after the first scope has ended, so the two settings never overlap.
    test_support::EnvironmentScope host{"VESPERINE_AD_MEDIATION_PING_HOST", "127.0.0.1:8"};
    // A host without a scheme gets https, and the placeholders are still unfilled at this stage.
    EXPECT_EQ(AdkMUtilities::clickTemplate(),
        "https://127.0.0.1:8/clk?ad_loc=@gw_adlocid@&qdata=@gw_qdata@&ad_network_id=@gw_adnetid@&js=@gw_sdkver@"
        "&session_id=@gw_sessid@&seq_num=@gw_seqnum@&nr=@gw_adnetrefresh@");
    // A host that names its scheme keeps it.
    host.set("http://127.0.0.1:8/");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and says nothing about the path.
    EXPECT_EQ(AdkMUtilities::impressionTemplate()->rfind("http://127.0.0.1:8/", 0), 0u);
}

}
