/*
 * Drives the display's share hand-off with a GL view, bars and a banner on a virtual clock. It
 * brings up the snapshot screen and then the movie screen, asks for each twice, presses its close
 * button and checks that bars, banner and frame loop come back. The fixture builds a small display
 * around the object under test, which borrows the bars and the GL view by reference. Both screens
 * run through one table, so the movie pass starts from the state the snapshot pass left.
 */
#include "display/DisplayShare.h"
#include "display/EAGLView.h"

#include "app/state/shared_state.h"
#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/data/TemporaryHome.h"
#include "os/media/MovieWriter.h"
#include "os/media/PixelBuffer.h"
#include "os/ui/Application.h"
#include "os/ui/Driver.h"
#include "os/ui/Window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

class DisplayShareTest : public ::testing::Test {
protected:
    DisplayShareTest()
        : application(std::make_shared<os::ApplicationDelegate>())
        , driver(application)
    {
        os::RunLoop::main()->setFramePacing(1.0 / 60.0);
        application.window().makeKeyAndVisible();
        std::filesystem::create_directories(home.path() / "Documents");
        application.window().addSubview(host->view());
        // `share` is already built when this body runs, but it holds a reference to the `glView`
        // pointer, not a copy, so the view assigned here is the one it stops and starts.
        glView = EAGLView::create({0, 0, 320, 480});
        if (glView) {
            host->view()->addSubview(glView);
            glView->startAnimation();
        }
        for (auto* bar : {&bars.topBar, &bars.btmBar}) {
            *bar = std::make_shared<os::View>(os::Rect{0, 0, 320, 44});
            host->view()->addSubview(*bar);
        }
        bars.topBtmBarSet(true);
        host->view()->addSubview(banner);
    }
    ~DisplayShareTest() override
    {
        // Members are destroyed after this body, so the GL view is stopped and detached while the
        // host, application and driver still exist.
        if (glView) {
            glView->stopAnimation();
            glView->removeFromSuperview();
            glView.reset();
        }
        host->view()->removeFromSuperview();
        driver.settle();
        os::RunLoop::main()->setFramePacing(0);
    }

    // A finished movie of one black frame.
    std::string writeMovie()
    {
        // An empty path means a writing step failed; the test asserts on it before showing the
        // movie.
        const std::string path = (home.path() / "Documents" / "rs_movie.mov").string();
        auto writer = os::MovieWriter::create(path, {320, 480}, {22050, 2}, nullptr);
        os::PixelBuffer frame(320, 480);
        if (!writer || !writer->startWriting() || !writer->appendPixelBuffer(frame, 0) || !writer->finishWriting())
            return "";
        return path;
    }

    os::TemporaryHome home;
    os::VirtualClockScope time;
    os::Application application;
    os::Driver driver;
    std::shared_ptr<os::ViewController> host = std::make_shared<os::ViewController>();
    DisplayBars bars;
    std::shared_ptr<EAGLView> glView;
    std::shared_ptr<os::View> banner = std::make_shared<os::View>(os::Rect{0, 430, 320, 50});
    // Declared last, so it is built after the host, bars, GL pointer and banner it is given, and
    // destroyed before them.
    DisplayShare share{*host, bars, glView, banner};
};

// Each share screen comes up over the display with the frames stopped,
// once however often it is asked for; its close button brings the bars
// back, and once it has slid away it is gone and the frames run again.
TEST_F(DisplayShareTest, AShareScreenStopsTheFramesUntilItHasGone)
{
    ASSERT_TRUE(glView);
    const std::string movie = writeMovie();
    ASSERT_FALSE(movie.empty());
    struct Case {
        const char* what;
        std::function<void()> show;
        int32_t state;
        // Looked up at each call, because the controller exists only from the first show until the
        // closing slide has ended.
        std::function<os::ViewController*()> screen;
        std::function<SharePreview*()> preview;
    };
    driver.advance(0.1);
    auto image = glView->getImageOffsetX(0, 0, 320, 480);
    ASSERT_TRUE(image);
    const Case cases[] = {
        {"snapshot", [&] { share.showSnapshot(image); }, 1, [&] { return share.snapshotViewController().get(); },
            [&] { return &share.snapshotViewController()->preview(); }},
        {"movie", [&] { share.riseVideoView(movie); }, 2, [&] { return share.movieViewController().get(); },
            [&] { return &share.movieViewController()->preview(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.show();
        os::ViewController* shown = c.screen();
        ASSERT_TRUE(shown);
        c.show();
        EXPECT_EQ(c.screen(), shown);
        EXPECT_EQ(share.shareState(), c.state);
        EXPECT_EQ(shown->view()->superview(), host->view().get());
        EXPECT_FALSE(glView->isAnimating());
        driver.advance(0.5);
        // The share screen's bar takes the bottom: the banner fades out.
        EXPECT_EQ(banner->alpha(), 0);

        // The press sets the state to 0 at once; the controller stays until its slide is done.
        c.preview()->closeButtonPressed();
        EXPECT_EQ(share.shareState(), 0);
        // 0.6 s also outlasts the 0.4 s move of the bars.
        driver.advance(0.6);
        EXPECT_EQ(bars.topBar->frame().y(), 0);
        EXPECT_FALSE(c.screen());
        EXPECT_TRUE(glView->isAnimating());
        EXPECT_EQ(banner->alpha(), 1);
    }
    // The banner comes back below the screen.
    EXPECT_EQ(banner->frame().y(), screenHeight);
}

} // namespace
