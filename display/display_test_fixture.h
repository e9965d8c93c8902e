#pragma once

// The display screen's tests: an application on virtual time whose main
// loop is paced at 60 frames per second, a fresh home with the face package
// in Documents, and a bundle that holds the real bundle's art and texts with
// the face runtime's fixture textures and horror table, so the sample face
// of the runtime tests opens on the screen as a saved face would.

#include "display/ZuTDisplayViewController.h"
#include "display/display_bundle_test_util.h"

#include "app/state/ZuTCommonParts.h"
#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/data/Bundle.h"
#include "os/data/TemporaryHome.h"
#include "os/ui/Application.h"
#include "os/ui/Driver.h"
#include "os/ui/Window.h"
#include "runtime/lib/runtime_init.h"
#include "tests/support/faces/face_player_setup.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace display_test {

// Where the screen's golden images are, under the source tree.
constexpr const char* kGoldenDirectory = "display/testdata";

// What the screen told its delegate, in order.
struct RecordingDelegate : ZuTDisplayViewControllerDelegate {
    std::vector<std::string> messages;

    void ZuTDisplayViewDidLoad() override { messages.push_back("did load"); }
    void ZuTDisplayViewReturnWithError(const std::string& message) override { messages.push_back("error: " + message); }
    void ZuTDisplayViewControllerHomePressed() override { messages.push_back("home"); }
    void ZuTDisplayViewDeleteCurrentFace() override { messages.push_back("delete"); }
    void ZuTDisplayViewControllerHomePressedAndFadeOutDone() override { messages.push_back("fade out done"); }
};

class DisplayTest : public ::testing::Test {
protected:
    static constexpr double kFrame = 1.0 / 60.0;

    DisplayTest()
        : application(std::make_shared<os::ApplicationDelegate>())
        , driver(application)
    {
        os::RunLoop::main()->setFramePacing(kFrame);
        application.window().makeKeyAndVisible();
        std::filesystem::create_directories(documents());
        bundleReady = makeDisplayBundle(bundle, realBundle);
        runtime::test::resetPlayerState();
        ZuTCommonParts::forgetSharedState();
        runtime::renderContext = {};
        runtime::zuInit(&runtime::renderContext, nullptr);
        runtime::renderContext.resetDepthTest = 1;
        runtime::randomSeedCounter = 1;
    }

    ~DisplayTest() override
    {
        if (screen) {
            screen->stage().terminateGL();
            screen->view()->removeFromSuperview();
            screen.reset();
        }
        driver.settle();
        runtime::test::resetPlayerState();
        runtime::runtimeRenderContext = nullptr;
        os::RunLoop::main()->setFramePacing(0);
    }

    std::filesystem::path documents() const { return home.path() / "Documents"; }

    // Writes the sample package as Documents/<name>.data.
    void writeFace(const std::string& name, const runtime::test::Bytes& package = runtime::test::sampleFacePackage())
    {
        ASSERT_TRUE(runtime::test::writeFile((documents() / (name + ".data")).string(), package));
    }

    // Opens the screen for Documents/<name> in the window and waits until the
    // loading has reported (loaded, with the curtain gone, or failed).
    // `made` is a screen made by the test for that path, else a plain one.
    void open(const std::string& name, std::shared_ptr<ZuTDisplayViewController> made = nullptr)
    {
        ASSERT_TRUE(bundleReady);
        screen = made
            ? std::move(made)
            : std::make_shared<ZuTDisplayViewController>((documents() / name).string(), nullptr, nullptr, false, 0);
        screen->setDelegate(&delegate);
        application.window().addSubview(screen->view());
        ASSERT_TRUE(test_support::runLoopUntil([&] { return !delegate.messages.empty() || loadedFace(); }));
        if (loadedFace())
            driver.advance(0.6);
    }

    bool loadedFace() const { return screen && screen->stage().glView() && screen->stage().glView()->isAnimating(); }

    os::TemporaryHome home;
    std::filesystem::path realBundle = os::Bundle::main().root();
    std::filesystem::path bundle = home.path() / "bundle";
    runtime::test::BundleScope bundleScope{bundle};
    os::VirtualClockScope time;
    os::Application application;
    os::Driver driver;
    bool bundleReady = false;
    RecordingDelegate delegate;
    std::shared_ptr<ZuTDisplayViewController> screen;
};

} // namespace display_test
