#include "display/DisplayCapture.h"
#include "display/EAGLView.h"
#include "display/display_geometry.h"
#include "display/display_state.h"
#include "display/paint_halves_test.h"

#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/core/log.h"
#include "os/data/TemporaryHome.h"
#include "os/media/media_test_support.h"
#include "os/ui/Application.h"
#include "os/ui/Driver.h"
#include "os/ui/Window.h"
#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Paints the top half of the frame red and the bottom half blue, then runs
// the capture step while the frame is still bound, as the screen does.
struct PaintingDelegate : EAGLViewDelegate {
    DisplayCapture* capture = nullptr;

    void setupView_del(EAGLView&) override { }
    void drawView_del(EAGLView&) override
    {
        display_test::paintRedOverBlue(1);
        if (capture)
            capture->postDraw();
    }
};

// The capture with the bottom bar's controls and the countdown of its own,
// a GL view painting known frames, and a screen that writes down what it is
// handed.
class DisplayCaptureTest : public ::testing::Test {
protected:
    DisplayCaptureTest()
        : application(std::make_shared<os::ApplicationDelegate>())
        , driver(application)
    {
        os::RunLoop::main()->setFramePacing(1.0 / 60.0);
        application.window().makeKeyAndVisible();
        std::filesystem::create_directories(home.path() / "Documents");
        displayFaceThumbPath = (home.path() / "Documents" / "face.jpg").string();
        bars.cameraButton = std::make_shared<os::Button>(os::Rect{138, 5, 44, 44});
        bars.cameraRedFrame = std::make_shared<os::ImageView>(os::Rect{136, 5, 48, 44});
        bars.cameraRedFrame->setHidden(true);
        bars.switchBase = std::make_shared<os::Button>(os::Rect{243, 27, 64, 21});
        bars.switchKnob = std::make_shared<os::Button>(os::Rect{243, 27, 29, 21});
        countdown = os::LayoutItem(capture.countdown().countdownLayoutItem()).build();
        application.window().addSubview(countdown);
    }
    ~DisplayCaptureTest() override
    {
        if (glView) {
            glView->stopAnimation();
            glView->setDelegate(nullptr);
            glView->removeFromSuperview();
            glView.reset();
        }
        countdown->removeFromSuperview();
        driver.settle();
        displayFaceThumbPath.clear();
        os::RunLoop::main()->setFramePacing(0);
    }

    // The GL view, drawing and capturing every frame.
    void startFrames()
    {
        glView = EAGLView::create({0, 0, 320, 480});
        ASSERT_TRUE(glView);
        painter.capture = &capture;
        glView->setDelegate(&painter);
        application.window().addSubview(glView);
        glView->startAnimation();
    }

    void switchToMovieMode()
    {
        capture.switchTouched();
        driver.advance(0.4);
        ASSERT_EQ(capture.switchState(), 1);
    }

    std::filesystem::path moviePath() const { return home.path() / "Documents" / "rs_movie.mov"; }

    os::TemporaryHome home;
    os::VirtualClockScope time;
    os::Application application;
    os::Driver driver;
    DisplayBars bars;
    std::shared_ptr<EAGLView> glView;
    DisplaySounds sounds;
    DisplayFrameClock clock;
    std::vector<std::shared_ptr<os::Image>> snapshots;
    std::vector<std::string> movies;
    bool thumbnailBeforeSnapshot = false;
    DisplayCapture capture{bars, glView, sounds, clock,
        {
            [](const std::string& path) {
                return os::MovieWriter::create(path, {320, 480}, {22050, 2}, nullptr);
            },
            [](int width, int height) { return std::make_unique<os::PixelBuffer>(width, height); },
            [this](std::shared_ptr<os::Image> image) {
                thumbnailBeforeSnapshot = std::filesystem::exists(displayFaceThumbPath);
                snapshots.push_back(std::move(image));
            },
            [this](const std::string& path) { movies.push_back(path); },
            [](std::function<void()> step) { return step; },
        }};
    std::shared_ptr<os::View> countdown;
    PaintingDelegate painter;
};

TEST_F(DisplayCaptureTest, TheFirstFrameIsTheThumbnailAndASnapshotAskedBeforeItTakesTheNext)
{
    // In photo mode the red frame shows while the button is held; releasing
    // it asks for a snapshot.
    capture.cameraTouchDown();
    EXPECT_FALSE(bars.cameraRedFrame->isHidden());
    capture.cameraTouchUp();
    EXPECT_TRUE(bars.cameraRedFrame->isHidden());

    startFrames();
    driver.advance(0.1);
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_TRUE(thumbnailBeforeSnapshot);
    const auto& image = *snapshots[0];
    EXPECT_EQ(image.pixelWidth(), 320);
    EXPECT_EQ(image.pixelHeight(), 480);
    // Upright: the top of the frame is the top of the picture.
    EXPECT_EQ(os::test::pixelAt(image, 160, 10).r, 255);
    EXPECT_EQ(os::test::pixelAt(image, 160, 470).b, 255);
    auto thumbnail = os::Image::fromFile(displayFaceThumbPath);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->pixelWidth(), 320);

    // Each request gives one snapshot.
    driver.advance(0.2);
    EXPECT_EQ(snapshots.size(), 1u);
}

TEST_F(DisplayCaptureTest, AMovieRecordsUntilStoppedLockedForItsFirstSecondAndIsHandedOn)
{
    startFrames();
    switchToMovieMode();
    capture.cameraTouchUp();
    ASSERT_TRUE(capture.movie().isVideoRecording());
    EXPECT_TRUE(capture.recordButtonLock());
    EXPECT_FALSE(bars.switchKnob->isEnabled());
    EXPECT_FALSE(bars.cameraRedFrame->isHidden());
    EXPECT_EQ(countdown->frame(), display::geometry::countdownShownFrame());

    // The switch and the button do nothing in the first second.
    driver.advance(0.5);
    capture.switchTouched();
    capture.cameraTouchUp();
    driver.advance(0.1);
    EXPECT_TRUE(capture.movie().isVideoRecording());
    EXPECT_EQ(capture.switchState(), 1);
    driver.advance(0.6);
    EXPECT_FALSE(capture.recordButtonLock());
    EXPECT_EQ(capture.countdown().countdownLabel()->text(), "13");

    capture.cameraTouchUp();
    driver.advance(0.1);
    EXPECT_FALSE(capture.movie().isVideoRecording());
    ASSERT_EQ(movies, std::vector<std::string>{moviePath().string()});
    EXPECT_TRUE(bars.switchKnob->isEnabled());
    EXPECT_TRUE(bars.cameraRedFrame->isHidden());
    EXPECT_EQ(countdown->frame(), display::geometry::countdownHiddenFrame());
    // The file holds every frame the clock counted.
    const int frames = capture.movie().movieFrameClock().frames;
    EXPECT_GE(frames, 10);
    auto streams = os::media_test::probeStreams(moviePath().string());
    ASSERT_FALSE(streams.empty());
    EXPECT_EQ(streams[0]["codec_name"], "h264");
    EXPECT_EQ(streams[0]["nb_frames"], std::to_string(frames));
}

// Without a frame to read, a snapshot request is dropped and a movie that
// took no frame is not handed on: the recording ends with an alert.
TEST_F(DisplayCaptureTest, WithoutAFrameNothingIsHandedOn)
{
    capture.postDraw(); // the thumbnail's turn
    os::LogCapture log;
    capture.cameraProcessStart();
    capture.postDraw();
    capture.postDraw();
    EXPECT_TRUE(snapshots.empty());
    EXPECT_TRUE(log.contains("cannot read the frame for the snapshot"));

    switchToMovieMode();
    capture.cameraTouchUp();
    ASSERT_TRUE(capture.movie().isVideoRecording());
    capture.videoProcessStop();
    driver.advance(0.1);
    capture.postDraw();
    EXPECT_FALSE(capture.movie().isVideoRecording());
    EXPECT_FALSE(capture.recordButtonLock());
    EXPECT_TRUE(movies.empty());
    EXPECT_TRUE(log.contains("the movie was not recorded: no frame could be taken"));
    EXPECT_EQ(os::test::topAlertMessage(application.window()), "The movie could not be recorded.");
    EXPECT_TRUE(driver.pressAlertButton(0));
    EXPECT_TRUE(bars.switchKnob->isEnabled());
    EXPECT_FALSE(std::filesystem::exists(moviePath()));
}

} // namespace
