/*
 * Records movies and takes snapshots on a running display screen and checks what reaches the share
 * screens and the disk. A subclass of the screen replaces the movie writer and pixel buffers, so
 * that tests can make either fail at a chosen moment. Each movie test first turns the switch to
 * movie mode, taps the camera button, then steps the driver's clock while frames are drawn.
 * Finished movies are probed for their streams, and failed ones must leave the earlier file as it
 * was.
 */
#include "display/display_test_fixture.h"
#include "display/tap_points_test.h"
#include "display/voice_test_fixture.h"

#include "os/core/log.h"
#include "os/data/atomic_file.h"
#include "os/media/media_test_support.h"
#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace display_test {
namespace {

using tap::display::kCameraButton;
using tap::display::kSwitch;

// A display whose movie writer and pixel buffers the test decides.
class ScriptedMediaDisplay : public ZuTDisplayViewController {
public:
    using ZuTDisplayViewController::ZuTDisplayViewController;

    bool writerFails = false;
    // Called for every pixel buffer asked for; null makes the creation fail.
    std::function<std::unique_ptr<os::PixelBuffer>(int width, int height)> buffers;
    // Raised before `buffers` is called, so the first request already sees 1.
    int buffersAsked = 0;

protected:
    std::unique_ptr<os::MovieWriter> createMovieWriter(const std::string& path) override
    {
        return writerFails ? nullptr : ZuTDisplayViewController::createMovieWriter(path);
    }
    std::unique_ptr<os::PixelBuffer> createPixelBuffer(int width, int height) override
    {
        ++buffersAsked;
        return buffers ? buffers(width, height) : ZuTDisplayViewController::createPixelBuffer(width, height);
    }
};

class CaptureTest : public DisplayTest {
protected:
    // Voices and the face file are in place before a test opens its screen. A fatal failure here
    // keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(writeTestVoices(bundle, true));
        systemVersionAbove4 = true;
        writeFace("face_one");
    }
    void TearDown() override
    {
        // These are globals and would otherwise carry over into the next test.
        voicePlayers = {};
        voiceNames = {};
        systemVersionAbove4 = false;
    }

    // The returned pointer and the fixture's `screen` are the same object; this one keeps the type
    // whose failures can be set.
    std::shared_ptr<ScriptedMediaDisplay> openScripted()
    {
        auto made =
            std::make_shared<ScriptedMediaDisplay>((documents() / "face_one").string(), nullptr, nullptr, false, 0);
        open("face_one", made);
        return made;
    }

    // An ASSERT in a helper returns only from the helper, so the calling test goes on after a
    // failed switch.
    void switchToMovieMode()
    {
        driver.tap(kSwitch);
        driver.advance(0.4);
        ASSERT_EQ(screen->stage().capture().switchState(), 1);
    }

    // The name is fixed, so each recording aims at the same file; that is why the failure tests
    // can look for the earlier movie there.
    std::string moviePath() const { return (documents() / "rs_movie.mov").string(); }
};

TEST_F(CaptureTest, AMovieStopsAt225FramesWithItsSoundTrackAndGoesToTheMovieScreen)
{
    open("face_one");
    ASSERT_TRUE(loadedFace());
    switchToMovieMode();
    driver.tap(kCameraButton);
    ASSERT_TRUE(screen->stage().capture().movie().isVideoRecording());
    EXPECT_TRUE(screen->stage().capture().recordButtonLock());
    driver.advance(0.1);
    EXPECT_EQ(screen->stage().capture().countdown().countdownLabel()->text(), "14");

    // A tap on the button in the first second does not stop the movie.
    driver.advance(0.4);
    // Sent 0.5 s into the recording, within the first second, so the movie must go on.
    driver.tap(kCameraButton);
    driver.advance(0.2);
    EXPECT_TRUE(screen->stage().capture().movie().isVideoRecording());
    // The face changes while the movie records, with its sounds.
    driver.sendTouches({{0, os::TouchPhase::Began, {160, 240}}});
    driver.advance(0.1);
    driver.sendTouches({{0, os::TouchPhase::Ended, {160, 240}}});
    driver.advance(1.0);
    // About 1.8 s have been recorded by now (0.1 + 0.4 + 0.2 + 0.1 + 1.0), and the lock is off.
    EXPECT_FALSE(screen->stage().capture().recordButtonLock());

    // The clock limit ends the loop if the recording never stops, so the checks below fail instead
    // of the test hanging.
    while (screen->stage().capture().movie().isVideoRecording() && screen->stage().currentDuration() < 30)
        driver.advance(0.5);
    EXPECT_EQ(screen->stage().capture().movie().movieFrameClock().frames, 225);
    EXPECT_GE(screen->stage().capture().movie().movieFrameClock().duration, 13.44f);
    EXPECT_EQ(screen->stage().share().shareState(), 2);
    ASSERT_TRUE(screen->stage().share().movieViewController());
    EXPECT_EQ(screen->stage().share().movieViewController()->moviePath(), moviePath());
    EXPECT_FALSE(screen->stage().glView()->isAnimating());

    auto streams = os::media_test::probeStreams(moviePath());
    // Asserted before indexing: the picture is expected as stream 0 and the sound as stream 1.
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0]["codec_name"], "h264");
    EXPECT_EQ(streams[0]["width"], "320");
    EXPECT_EQ(streams[0]["height"], "480");
    EXPECT_EQ(streams[0]["nb_frames"], "225");
    EXPECT_EQ(streams[1]["codec_name"], "pcm_s16le");
    EXPECT_EQ(streams[1]["sample_rate"], "22050");
    EXPECT_EQ(streams[1]["channels"], "2");
    // The sound must last as long as the picture's clock, to within 0.1 s.
    EXPECT_NEAR(std::stod(streams[1]["duration"]), screen->stage().capture().movie().movieFrameClock().duration, 0.1);

    // The movie screen previews the movie; closing it restarts the face.
    driver.advance(1.0);
    // This picture is only saved to look at; it is not compared with a golden image.
    auto png = driver.screenshot()->pngData();
    std::ofstream(os::test::screenshotPath("display_movie_screen.png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    screen->stage().share().movieViewController()->preview().closeButtonPressed();
    driver.advance(0.5);
    EXPECT_EQ(screen->stage().share().shareState(), 0);
    EXPECT_FALSE(screen->stage().share().movieViewController());
    EXPECT_TRUE(screen->stage().glView()->isAnimating());
}

TEST_F(CaptureTest, ASnapshotHandsTheScreenAnOpaqueFrame)
{
    open("face_one");
    ASSERT_TRUE(loadedFace());
    driver.tap(kCameraButton);
    driver.advance(0.1);
    ASSERT_TRUE(screen->stage().share().snapshotViewController());
    EXPECT_EQ(screen->stage().share().shareState(), 1);
    EXPECT_FALSE(screen->stage().glView()->isAnimating());
    const auto& image = screen->stage().share().snapshotViewController()->image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 320);
    EXPECT_EQ(image->pixelHeight(), 480);
    // Two opposite corners and the middle; 319 and 479 are the last column and row of a 320 x 480
    // image.
    for (auto [x, y] : {std::pair{0, 0}, {319, 479}, {160, 240}})
        EXPECT_EQ(os::test::pixelAt(*image, x, y).a, 255);
    driver.advance(0.5);
    EXPECT_TRUE(os::test::matchesGolden(*driver.screenshot(), "display_snapshot_screen.png", 8, "display/testdata"));

    screen->stage().share().snapshotViewController()->preview().closeButtonPressed();
    driver.advance(0.5);
    EXPECT_FALSE(screen->stage().share().snapshotViewController());
    EXPECT_EQ(screen->stage().share().shareState(), 0);
    EXPECT_TRUE(screen->stage().glView()->isAnimating());
}

// A recording that cannot start leaves the earlier movie, unlocks the
// controls, and says why when the folder refuses the movie.
TEST_F(CaptureTest, ARecordingThatCannotStartKeepsTheEarlierMovieAndSaysWhy)
{
    auto display = openScripted();
    ASSERT_TRUE(loadedFace());
    // Plain text is enough, since the file is only compared byte for byte and not played.
    const std::string earlier = "the earlier movie";
    ASSERT_TRUE(os::writeFileAtomically(moviePath(), earlier));
    switchToMovieMode();
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* log;
        std::string alert;
    };
    // The cases share one screen and run in this order: the second lets the writer be made again
    // before it blocks the file.
    const Case cases[] = {
        {"no writer", [&] { display->writerFails = true; }, "VIDEO WRITER IS NIL", "The movie could not be recorded."},
        {"the movie's file cannot be made",
            [&] {
                display->writerFails = false;
                // A directory under the name the movie is written to makes opening that file fail,
                // hence "Is a directory" in the alert.
                std::filesystem::create_directories(moviePath() + ".writing");
            },
            nullptr,
            "The movie could not be recorded. Vesperine could not write in " + documents().string() +
                " (Is a directory)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        // Made anew for each case, so a message from the case before cannot satisfy the check.
        os::LogCapture log;
        driver.tap(kCameraButton);
        if (c.log) {
            EXPECT_TRUE(log.contains(c.log));
        }
        EXPECT_FALSE(display->stage().capture().movie().isVideoRecording());
        EXPECT_FALSE(display->stage().capture().recordButtonLock());
        EXPECT_EQ(os::test::topAlertMessage(application.window()), c.alert);
        // Dismisses the alert so that the next tap can reach the buttons again.
        EXPECT_TRUE(driver.pressAlertButton(0));
        EXPECT_EQ(os::readFile(moviePath()), os::Bytes(earlier.begin(), earlier.end()));
    }
    // The switch and the button work again.
    driver.tap(kSwitch);
    // The screen was still in movie mode after both failures, so this tap takes the switch back to
    // 0, photo.
    driver.advance(0.4);
    EXPECT_EQ(display->stage().capture().switchState(), 0);
}

TEST_F(CaptureTest, AFrameWithoutAPixelBufferIsSkippedAndAFailedAppendEndsTheMovie)
{
    auto display = openScripted();
    ASSERT_TRUE(loadedFace());
    // The first buffer cannot be made: that frame is skipped, later ones go in.
    display->buffers = [&](int width, int height) -> std::unique_ptr<os::PixelBuffer> {
        if (display->buffersAsked == 1)
            return nullptr;
        return std::make_unique<os::PixelBuffer>(width, height);
    };
    switchToMovieMode();
    driver.tap(kCameraButton);
    // Past the first second, in which a tap would not stop the movie.
    driver.advance(1.5);
    ASSERT_TRUE(display->stage().capture().movie().isVideoRecording());
    EXPECT_GE(display->buffersAsked, 2);
    // The skipped frame must not have ended the recording; frames after it still count.
    EXPECT_GE(display->stage().capture().movie().movieFrameClock().frames, 20);
    driver.tap(kCameraButton);
    driver.advance(0.2);
    EXPECT_FALSE(display->stage().capture().movie().isVideoRecording());
    EXPECT_EQ(os::media_test::probeStreams(moviePath()).size(), 2u);
    screen->stage().share().movieViewController()->preview().closeButtonPressed();
    driver.advance(0.5);

    // A buffer the writer refuses ends the recording with a message; no
    // movie is handed on and the earlier movie stays.
    const auto before = os::readFile(moviePath());
    // Without a first movie both reads would come back empty and the last comparison would hold
    // for nothing.
    ASSERT_TRUE(before);
    display->buffersAsked = 0;
    // Ignores the size asked for; a 2 x 2 buffer does not fit the movie, so the append fails.
    display->buffers = [](int, int) { return std::make_unique<os::PixelBuffer>(2, 2); };
    os::LogCapture log;
    driver.tap(kCameraButton);
    driver.advance(0.2);
    EXPECT_FALSE(display->stage().capture().movie().isVideoRecording());
    EXPECT_TRUE(log.contains("failed to append buffer"));
    EXPECT_FALSE(display->stage().share().movieViewController());
    EXPECT_FALSE(display->stage().capture().recordButtonLock());
    EXPECT_TRUE(driver.pressAlertButton(0));
    // The failed recording aimed at the same path, yet the bytes there must be those of the first
    // movie.
    EXPECT_EQ(os::readFile(moviePath()), before);
}

TEST_F(CaptureTest, AMovieWhoseVoicesAreMissingIsFinishedWithoutSound)
{
    // SetUp has just written the voices; they go before the screen opens, so none can be read when
    // the sound track is made.
    for (const auto& entry : std::filesystem::directory_iterator(bundle))
        if (entry.path().extension() == ".wav")
            std::filesystem::remove(entry.path());
    open("face_one");
    ASSERT_TRUE(loadedFace());
    switchToMovieMode();
    driver.tap(kCameraButton);
    driver.advance(1.5);
    // Starts just before the stopping tap, because the sound track is put together when the movie
    // is finished.
    os::LogCapture log;
    driver.tap(kCameraButton);
    driver.advance(0.2);
    ASSERT_TRUE(screen->stage().share().movieViewController());
    EXPECT_TRUE(log.contains("cannot make the movie sound track: a sound clip cannot be read"));
    EXPECT_TRUE(log.contains("cannot start audio reader"));
    auto streams = os::media_test::probeStreams(moviePath());
    // One stream, the picture alone: lacking sound does not keep the movie from its share screen.
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0]["codec_name"], "h264");
}

} // namespace
} // namespace display_test
