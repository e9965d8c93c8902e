#pragma once

// Shared by the full-screen ad screen tests: the application's own screen
// under the ad screens, a loopback server for their pages, and waits.

#include "clients/ads/AdkStatistics.h"

#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"
#include "os/ui/ui_test_support.h"
#include "os/web/web_test_support.h"
#include "tests/support/LoopbackServer.h"

namespace ads_test {

class AdScreenTest : public os::test::UiTest {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_WEB_ENGINE();
        root = std::make_shared<os::ViewController>();
        window().setRootViewController(root);
        // The application's screen: a grey field with a blue bar, so that
        // what covers it shows.
        root->view()->setBackgroundColor(os::Color{0.85, 0.86, 0.88, 1});
        auto bar = std::make_shared<os::View>(os::Rect{0, 0, 320, 44});
        bar->setBackgroundColor(os::Color{0.2, 0.35, 0.6, 1});
        root->view()->addSubview(bar);
    }
    void TearDown() override
    {
        AdkStatistics::releaseSharedStatistics();
        os::UserDefaults::resetStandard();
    }
    bool waitFor(const std::function<bool()>& done, double seconds = 30)
    {
        return os::RunLoop::main()->runUntilCondition(done, seconds);
    }
    // Lets the presentation and dismissal animations run.
    void settleScreens() { driver.advance(1); }

    os::TemporaryHome home;
    test_support::LoopbackServer server;
    std::shared_ptr<os::ViewController> root;
};

inline test_support::Reply html(std::string body)
{
    return test_support::Reply::text(200, std::move(body), "text/html");
}

// A page that writes down the ad client's events ("expanding", "onshow"...).
inline const char* const EventRecordingPage =
    "<script>var events = []; function ADK_ReceiveMessage(name) { events.push(name); }</script>"
    "<body style='margin:0;background:#2a6f4e;font:16px DejaVu Sans;color:#fff'>"
    "<p style='margin:14px 0 0 50px'>Ad page</p></body>";
// The background that page paints.
inline constexpr os::test::Rgba EventRecordingPageColour{0x2a, 0x6f, 0x4e, 255};

}
