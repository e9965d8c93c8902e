#pragma once

// The analytics tests' common ground: a fresh sandbox, a virtual clock that
// starts at 2013-01-01 00:00:00 UTC, a fixed device (system 6.1.3, Tokyo
// time, en_US, the interface en0 at 00:11:22:33:44:55) and a fresh agent.

#include "clients/analytics/TallyAnalytics.h"
#include "clients/analytics/TallyCurrentSession.h"
#include "clients/analytics/TallySession.h"
#include "clients/analytics/tally_report_test_decoder.h"
#include "os/core/Clock.h"
#include "os/core/Date.h"
#include "os/data/TemporaryHome.h"
#include "os/services/network_interfaces.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/environment.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace tally_test {

// 2013-01-01 00:00:00 UTC.
inline constexpr os::Date T = os::Date::fromUnixTime(1356998400);
inline constexpr int64_t TMillis = 1356998400000;
inline constexpr const char* ApiKey = "K7MW3QPZ9XRT2VHD5LNB";

inline os::Bytes bytesOf(std::string_view text)
{
    return os::Bytes(text.begin(), text.end());
}

inline os::Bytes fromHex(std::string_view hex)
{
    os::Bytes bytes;
    int high = -1;
    for (char c : hex) {
        int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (value < 0)
            continue;
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    return bytes;
}

class TallyTest : public ::testing::Test {
protected:
    TallyTest()
    {
        TallyAnalytics::resetProcessState();
        os::setLinkLevelAddressSource([] {
            return std::vector<os::LinkLevelAddress>{{"en0", true, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}}};
        });
    }
    ~TallyTest() override
    {
        TallyAnalytics::resetProcessState();
        os::setLinkLevelAddressSource(nullptr);
    }

    // A new current session made now, with the test's key and version "1.0".
    std::shared_ptr<TallySession> makeCurrentSession()
    {
        TallyAnalytics::setAppVersion("1.0");
        return TallyCurrentSession::createActiveTallySession(ApiKey);
    }

    os::TemporaryHome home;
    test_support::EnvironmentScope systemVersion{"VESPERINE_SYSTEM_VERSION", "6.1.3"};
    test_support::EnvironmentScope timeZone{"TZ", "Asia/Tokyo"};
    test_support::EnvironmentScope locale{"LC_ALL", "en_US.UTF-8"};
    test_support::EnvironmentScope host{"VESPERINE_ANALYTICS_HOST", std::nullopt};
    os::VirtualClockScope clock{T};
};

// A loopback analytics service (plain HTTP) that accepts every report,
// unless a test scripts it otherwise.
class TallyServerTest : public TallyTest {
protected:
    TallyServerTest()
    {
        server.on("POST", "/aas.do", test_support::Reply::ok("ok"));
        TallyAnalytics::setSecureTransportEnabled(false);
    }

    // The reports the service received, decoded.
    std::vector<Report> reports() const
    {
        std::vector<Report> decoded;
        for (const auto& request : server.requests()) {
            if (request.path() == "/aas.do")
                decoded.push_back(decodeReport(os::Bytes(request.body.begin(), request.body.end())));
        }
        return decoded;
    }

    test_support::LoopbackServer server;
    test_support::EnvironmentScope serverHost{"VESPERINE_ANALYTICS_HOST", "127.0.0.1:" + std::to_string(server.port())};
};

}
