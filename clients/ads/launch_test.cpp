// The application's launch as the application shell makes it, headless: the
// analytics agent and the offer-network client started from the launch
// handler report to the configured (loopback) services.
#include "clients/ads/OfferNetConnect.h"
#include "clients/analytics/TallyAnalytics.h"
#include "clients/analytics/TallyCurrentSession.h"
#include "clients/analytics/TallyReportSender.h"
#include "clients/analytics/TallySession.h"
#include "clients/analytics/TallyStoredFiles.h"
#include "clients/analytics/tally_report_test_decoder.h"
#include "os/core/Clock.h"
#include "os/core/NotificationCenter.h"
#include "os/data/TemporaryHome.h"
#include "os/ui/AlertView.h"
#include "os/ui/Application.h"
#include "os/ui/Driver.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/environment.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

namespace {

using test_support::EnvironmentScope;
using test_support::LoopbackServer;
using test_support::Reply;

constexpr const char* AnalyticsKey = "K7MW3QPZ9XRT2VHD5LNB";
constexpr const char* OfferAppId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// What the application's launch handler does for the two clients.
class LaunchingDelegate : public os::ApplicationDelegate {
public:
    void applicationDidFinishLaunching(os::Application&) override
    {
        TallyAnalytics::setAlertPresenter(
            [](const std::string& title, const std::string& message, const std::string& button) {
                std::make_shared<os::AlertView>(title, message, nullptr, button)->show();
            });
        TallyAnalytics::startSession(AnalyticsKey);
        OfferNetConnect::requestOfferNetConnectWithAppId(OfferAppId);
    }
};

std::vector<tally_test::Report> reportsOf(const LoopbackServer& server)
{
    std::vector<tally_test::Report> reports;
    for (const auto& request : server.requests())
        reports.push_back(tally_test::decodeReport(os::Bytes(request.body.begin(), request.body.end())));
    return reports;
}

TEST(HeadlessLaunch, ReportsTheStartToTheConfiguredServices)
{
    os::TemporaryHome home;
    TallyAnalytics::resetProcessState();
    OfferNetConnect::resetProcessState();
    os::VirtualClockScope clock;
    test_support::TrustedAuthorityScope trust;
    LoopbackServer analytics(LoopbackServer::Transport::Https);
    analytics.on("POST", "/aas.do", Reply::ok());
    LoopbackServer offers(LoopbackServer::Transport::Https);
    offers.on("GET", "/connect", Reply::text(200, "<Connect><Success>true</Success></Connect>", "text/xml"));
    EnvironmentScope analyticsHost("VESPERINE_ANALYTICS_HOST", "127.0.0.1:" + std::to_string(analytics.port()));
    EnvironmentScope offerPrimary("VESPERINE_OFFER_NETWORK_PRIMARY_URL", offers.url("/"));
    EnvironmentScope offerSecondary("VESPERINE_OFFER_NETWORK_SECONDARY_URL", offers.url("/"));
    bool connected = false;
    auto observer = os::NotificationCenter::defaultCenter().addObserver(
        std::string(OfferNetConnect::ConnectSuccessNotification), nullptr, [&](auto&) { connected = true; });

    os::Application application(std::make_shared<LaunchingDelegate>());
    os::Driver driver(application);
    application.window().makeKeyAndVisible();
    application.launch();

    // The start-up report, over HTTPS to the configured host.
    TallyReportSender::waitForDetachedSends();
    auto reports = reportsOf(analytics);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].apiKey, AnalyticsKey);
    EXPECT_EQ(reports[0].appVersion, "1.0");
    EXPECT_EQ(reports[0].sessions.size(), 0u);
    ASSERT_TRUE(test_support::runLoopUntil([&] { return connected; }));
    EXPECT_EQ(offers.requestCount(), 1u);

    // The application leaves the foreground after 3 s: the pause report.
    driver.advance(3);
    driver.setActive(false);
    TallyReportSender::waitForDetachedSends();
    reports = reportsOf(analytics);
    ASSERT_EQ(reports.size(), 2u);
    ASSERT_EQ(reports[1].sessions.size(), 1u);
    EXPECT_EQ(reports[1].sessions[0].length, 3000);

    // Back again: a launch handler run twice would show the agent's alert.
    driver.setActive(true);
    TallyAnalytics::startSession(AnalyticsKey);
    driver.advance(0.3);
    EXPECT_TRUE(driver.saveScreenshot("analytics_second_start.png"));
    EXPECT_TRUE(driver.pressAlertButton(0));

    // The end: the application resigns (a pause report) and terminates (a
    // last report, unless the pause report still holds the network). The
    // session is stored for the next start either way.
    application.terminate();
    TallyReportSender::waitForDetachedSends();
    reports = reportsOf(analytics);
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.back().sessions.size(), 1u);
    EXPECT_FALSE(TallyCurrentSession::currentSession());
    EXPECT_EQ(TallyStoredFiles::savedSessions().size(), 1u);

    TallyAnalytics::resetProcessState();
    OfferNetConnect::resetProcessState();
}

}
