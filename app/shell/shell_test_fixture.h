#pragma once

// The whole application in a fresh sandbox on virtual time: the delegate
// launched as the program launches it, the generated bundle with the real
// face engine, the photo library in the sandbox, and the driver that taps
// the window. What the shell's tests share.

#include "app/shell/ZuAppAppDelegate.h"
#include "app/shell/ZuTViewController.h"

#include "app/screens/tap_points_test.h"
#include "app/state/ZuTCommonParts.h"
#include "app/state/ZuTFileUtils.h"
#include "app/state/shared_state.h"
#include "clients/ads/AdkBannerView.h"
#include "clients/ads/AdkJavaScriptController.h"
#include "clients/ads/AdkMRAIDInterceptor.h"
#include "clients/ads/AdkObjectPrivate.h"
#include "clients/ads/AdkStatistics.h"
#include "clients/ads/OfferNetConnect.h"
#include "clients/analytics/TallyAnalytics.h"
#include "display/tap_points_test.h"

#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"
#include "os/data/atomic_file.h"
#include "os/data/property_list.h"
#include "os/services/PaymentQueue.h"
#include "os/services/services_test_support.h"
#include "os/ui/AlertView.h"
#include "os/ui/Application.h"
#include "os/ui/Driver.h"
#include "os/ui/ModalPanel.h"
#include "os/ui/Window.h"
#include "os/ui/ui_test_support.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell_test {

class ShellTest : public ::testing::Test {
public:
    ShellTest()
    {
        ZuTCommonParts::forgetSharedState();
        os::PaymentQueue::resetDefaultQueue();
        TallyAnalytics::resetProcessState();
        OfferNetConnect::resetProcessState();
        os::RunLoop::main()->setFramePacing(os::Window::RefreshInterval);
        std::filesystem::create_directories(photos());
    }

    ~ShellTest() override
    {
        EXPECT_TRUE(driver.waitForPendingWork());
        os::ModalPanel::removeAll();
        application.terminate();
        driver.settle();
        delegate.reset();
        os::test::drainMainRunLoop();
        app::StoreSide::setAlertPresenter(nullptr);
        os::PaymentQueue::defaultQueue().setConfirmationHandler(nullptr);
        os::PaymentQueue::resetDefaultQueue();
        TallyAnalytics::resetProcessState();
        OfferNetConnect::resetProcessState();
        ZuTCommonParts::forgetSharedState();
        os::RunLoop::main()->setFramePacing(0);
    }

    // The launch as the program makes it, until the start-up thread has
    // ended and the home screen stands; the first launch's spirits alert
    // is dismissed.
    void launch()
    {
        application.launch();
        ASSERT_TRUE(driver.waitForPendingWork());
        driver.advance(0.5);
        if (alertMessage())
            driver.pressAlertButton(0);
    }

    ZuTViewController& root() const { return *delegate->viewController(); }

    std::filesystem::path photos() const { return home.path() / "Photos"; }
    std::filesystem::path documents() const { return home.path() / "Documents"; }

    // The test photo in the photo library.
    void putTestPhotoInLibrary(const std::string& name = "astronaut.png")
    {
        std::filesystem::copy_file(test_support::testDataPath("astronaut.png"), photos() / name,
            std::filesystem::copy_options::overwrite_existing);
    }

    // From the home screen through the chooser and the picker's first photo
    // to the point editor, the detection having run.
    void pickFirstLibraryPhoto()
    {
        driver.tap(tap::start::kStartButton);
        driver.advance(0.5);
        driver.tap(tap::inputSelect::kLibrary);
        driver.advance(1);
        driver.tap(tap::photoPicker::kFirstPhoto);
        driver.advance(0.5);
        ASSERT_TRUE(driver.waitForPendingWork());
        driver.advance(0.5);
    }

    // After the launch, from the home screen through the gallery's first
    // sample to the display screen.
    void openFirstSampleOnDisplayScreen()
    {
        launch();
        root().messages().ZuTStartViewControllerThumbIconPressed();
        driver.advance(1);
        root().screens().galleryViewController()->galleryItemPressed(0);
        ASSERT_TRUE(driver.waitForPendingWork());
        driver.advance(1);
        ASSERT_TRUE(root().screens().displayViewController());
    }

    // The message of the alert on top, or nullopt when none shows.
    std::optional<std::string> alertMessage() const { return os::test::topAlertMessage(application.window()); }

    // The saved-face table's names as stored.
    std::vector<std::string> storedTable() const { return app::SavedFaces::savedFaceTable(); }

    os::TemporaryHome home;
    os::test::EnvironmentVariable language{"LANGUAGE", "en"};
    os::test::EnvironmentVariable schemes{"VESPERINE_INSTALLED_URL_SCHEMES", std::nullopt};
    os::test::EnvironmentVariable camera{"VESPERINE_CAMERA", std::nullopt};
    os::test::EnvironmentVariable photoFolder{"VESPERINE_PHOTOS", std::nullopt};
    os::test::EnvironmentVariable canPay{"VESPERINE_STORE_CAN_MAKE_PAYMENTS", std::nullopt};
    os::test::EnvironmentVariable analytics{"VESPERINE_ANALYTICS_HOST", std::nullopt};
    os::VirtualClockScope time;
    std::shared_ptr<ZuAppAppDelegate> delegate = std::make_shared<ZuAppAppDelegate>();
    os::Application application{delegate};
    os::Driver driver{application};
};

// The application with its banner switched on, against a loopback ad
// server that serves `coreScript` as the core script; the ad server's
// answers are the test's own.
class AdServerShellTest : public ShellTest {
public:
    explicit AdServerShellTest(std::string_view coreScript)
    {
        server.on(
            "GET", "/sdk-core-v40.js", test_support::Reply::text(200, std::string(coreScript), "text/javascript"));
    }

    // The ad client's shared objects hold this test's home and server.
    ~AdServerShellTest() override
    {
        AdkJavaScriptController::clear();
        AdkStatistics::releaseSharedStatistics();
        AdkMRAIDInterceptor::disallow();
        AdkMRAIDInterceptor::resetToDefaultPaths();
    }

    std::vector<test_support::RecordedRequest> requestsTo(std::string_view path) const
    {
        std::vector<test_support::RecordedRequest> found;
        for (const auto& request : server.requests()) {
            if (request.path() == path)
                found.push_back(request);
        }
        return found;
    }

    // After the launch, the first sample on the display screen with its
    // banner showing the ad; null (and the test failed) otherwise.
    std::shared_ptr<AdkBannerView> openDisplayScreenWithBanner()
    {
        openFirstSampleOnDisplayScreen();
        if (::testing::Test::HasFatalFailure())
            return nullptr;
        std::shared_ptr<AdkBannerView> banner = root().banner().adView();
        if (!banner) {
            ADD_FAILURE() << "the display screen has no banner";
            return nullptr;
        }
        if (!os::RunLoop::main()->runUntilCondition(
                [&] { return banner->objectPrivate().state() == AdkAdObject::StateAdShown && !banner->isHidden(); },
                60)) {
            ADD_FAILURE() << "the banner never showed its ad";
            return nullptr;
        }
        return banner;
    }

    // Runs the main loop until the screen shows `colour` at (x, y).
    bool waitUntilScreenShows(int x, int y, os::test::Rgba colour)
    {
        return os::RunLoop::main()->runUntilCondition(
            [&] { return os::test::pixelAt(*driver.screenshot(), x, y) == colour; }, 30);
    }

    test_support::LoopbackServer server;
    os::test::EnvironmentVariable showBannerAds{"VESPERINE_SHOW_BANNER_ADS", "1"};
    os::test::EnvironmentVariable mediaHost{"VESPERINE_AD_MEDIA_HOST", server.url("")};
};

}
