#pragma once

// The application's screens on virtual time in a fresh sandbox, with the
// generated bundle (art, texts, sounds, store catalogue) and a window the
// driver taps: what the screen tests share.

#include "app/state/ZuTCommonParts.h"
#include "app/state/ZuTFileUtils.h"

#include "os/core/Clock.h"
#include "os/core/log.h"
#include "os/data/Localization.h"
#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"
#include "os/data/atomic_file.h"
#include "os/graphics/BitmapContext.h"
#include "os/services/PaymentQueue.h"
#include "os/services/services_test_support.h"
#include "os/ui/AlertView.h"
#include "os/ui/Application.h"
#include "os/ui/Driver.h"
#include "os/ui/ViewController.h"
#include "os/ui/ui_test_support.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ScreenTest : public ::testing::Test {
public:
    ScreenTest()
    {
        ZuTCommonParts::forgetSharedState();
        os::PaymentQueue::resetDefaultQueue();
        application.window().makeKeyAndVisible();
    }
    ~ScreenTest() override
    {
        os::ModalPanel::removeAll();
        parts.reset();
        os::test::drainMainRunLoop();
        app::StoreSide::setAlertPresenter(nullptr);
        os::PaymentQueue::defaultQueue().setConfirmationHandler(nullptr);
        os::PaymentQueue::resetDefaultQueue();
        ZuTCommonParts::forgetSharedState();
    }

    // The shared store object as the application makes it at launch:
    // balances, purchase marker, products, the store's dialogs.
    void launchStore()
    {
        parts = std::make_unique<ZuTCommonParts>();
        parts->store().initIAP();
        driver.settle();
    }

    // Texts (and the store's titles) in `language` from now on.
    void useLanguage(const char* language)
    {
        m_language.emplace("LANGUAGE", language);
        os::UserDefaults::resetStandard();
        os::Localization::resetShared();
    }

    // Adds the screen's view to the window.
    void show(const std::shared_ptr<os::ViewController>& screen)
    {
        application.window().addSubview(screen->view());
        driver.settle();
    }

    // The message of the alert on top, or nullopt when none shows.
    std::optional<std::string> alertMessage() { return os::test::topAlertMessage(application.window()); }

    // The screen as it is now against <directory>/<name>.
    ::testing::AssertionResult looksLike(const std::string& name, const std::string& directory = "app/screens/testdata")
    {
        return os::test::matchesGolden(*driver.screenshot(), name, 8, directory);
    }

    // The saved-face table with the sample face and `count` - 1 faces of
    // our own, each with a thumbnail photo of its own tint; the sample face
    // is the untinted photo.
    std::vector<std::string> makeSavedFaces(int count)
    {
        app::SavedFaces::checkModelDataTable();
        static const os::Color tints[] = {{0.8, 0.1, 0.1, 0.45}, {0.1, 0.6, 0.2, 0.45}, {0.1, 0.3, 0.9, 0.45},
            {0.7, 0.2, 0.9, 0.45}, {0.9, 0.7, 0.1, 0.45}, {0.1, 0.8, 0.8, 0.45}, {0.9, 0.4, 0.1, 0.45},
            {0.5, 0.5, 0.5, 0.45}};
        writeThumbnailPhoto("sample_face", std::nullopt);
        for (int i = 1; i < count; ++i) {
            std::string name = "face" + std::to_string(i);
            app::SavedFaces::addToModelDataTable(name);
            writeThumbnailPhoto(name, tints[(i - 1) % std::size(tints)]);
        }
        return app::SavedFaces::savedFaceTable();
    }

    // Documents/<name>.jpg: the test photo's face, 140 x 140.
    static void writeThumbnailPhoto(const std::string& name, std::optional<os::Color> tint)
    {
        auto photo = os::Image::fromFile(test_support::testDataPath("astronaut.png"));
        ASSERT_TRUE(photo);
        auto context = os::BitmapContext::create(140, 140, os::PixelFormat::RGBA, os::Origin::TopLeft);
        context->drawImageUpright(*photo, {-151, -52, 512, 512});
        if (tint)
            context->fillRect({0, 0, 140, 140}, *tint);
        auto jpeg = context->makeImage()->jpegData(0.9);
        ASSERT_TRUE(os::writeFileAtomically(ZuTFileUtils::docDirSlash() + name + ".jpg",
            std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size())));
    }

    os::TemporaryHome home;
    os::test::EnvironmentVariable schemes{"VESPERINE_INSTALLED_URL_SCHEMES", std::nullopt};
    os::test::EnvironmentVariable canPay{"VESPERINE_STORE_CAN_MAKE_PAYMENTS", std::nullopt};
    os::test::EnvironmentVariable answer{"VESPERINE_STORE_PURCHASE_ANSWER", std::nullopt};
    os::test::EnvironmentVariable language{"LANGUAGE", "en"};
    os::VirtualClockScope time;
    os::Application application{std::make_shared<os::ApplicationDelegate>()};
    os::Driver driver{application};
    std::unique_ptr<ZuTCommonParts> parts;

private:
    std::optional<os::test::EnvironmentVariable> m_language;
};
