/*
 * Tests playback against movies made on the spot with MovieWriter, in which the red level of each
 * frame tells its index. A virtual clock moves time forward, so frames fall due without real
 * waiting. The fixture opens a movie with sound, records the index of each frame its sink receives
 * and counts the end notifications; two further tests cover files that do not open and a movie
 * without sound.
 */
#include "os/media/MoviePlayer.h"

#include "os/core/Clock.h"
#include "os/core/NotificationCenter.h"
#include "os/core/RunLoop.h"
#include "os/core/Thread.h"
#include "os/media/MovieWriter.h"
#include "os/media/media_error.h"
#include "os/media/media_test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace os {
namespace {

using media_test::ScratchDirectory;

// Twenty frames 50 ms apart make a movie of one second, with frame i due at i * 0.05 s.
constexpr int kFrames = 20;
constexpr int kSpacingMs = 50;

// Frame i is a solid colour whose red level tells its index.
uint8_t redOf(int frame)
{
    // Levels run from 20 to 210 in steps of 10, wide enough apart to survive lossy encoding.
    return uint8_t(20 + frame * 10);
}
int frameOfRed(uint8_t red)
{
    // Adding 5 rounds to the nearest level: frame 7 is written as 90, and 85 to 94 all read back
    // as 7.
    return (int(red) - 20 + 5) / 10;
}

// Returns void because the ASSERT macros need it; a failed one leaves this helper, not the test
// that called it.
void writeMovie(const std::string& path, bool withSound)
{
    auto writer = MovieWriter::create(path, {}, {});
    ASSERT_TRUE(writer && writer->startWriting());
    PixelBuffer buffer(320, 480);
    for (int i = 0; i < kFrames; ++i) {
        uint8_t* p = buffer.baseAddress();
        for (int k = 0; k < 320 * 480; ++k, p += 4)
            p[0] = 90, p[1] = 60, p[2] = redOf(i), p[3] = 255;
        ASSERT_TRUE(writer->appendPixelBuffer(buffer, int64_t(i) * kSpacingMs));
    }
    if (withSound) {
        PcmAudio sound{22050, 1, media_test::sineSamples(22050, 1, kFrames * kSpacingMs / 1000.0, 300.0, 0.5)};
        ASSERT_TRUE(writer->appendAudio(sound));
    }
    ASSERT_TRUE(writer->finishWriting()) << writer->error().description();
}

// Opens a movie and runs the main loop until the completion came.
std::shared_ptr<MoviePlayer> openMovie(const std::string& path, AudioOutput& output, Error& error)
{
    bool done = false;
    std::shared_ptr<MoviePlayer> opened;
    // The completion captures locals by reference, which holds because this function does not
    // return before it has run.
    MoviePlayer::open(
        path,
        [&](std::shared_ptr<MoviePlayer> player, const Error& failure) {
            EXPECT_TRUE(isMainThread());
            opened = std::move(player);
            error = failure;
            done = true;
        },
        &output);
    while (!done)
        RunLoop::main()->runMode(RunLoop::DefaultMode, Date::distantFuture(), true);
    return opened;
}

class MoviePlayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_path = (m_dir / "rs_movie.mov");
        writeMovie(m_path, true);
        Error error;
        m_player = openMovie(m_path, m_output, error);
        ASSERT_TRUE(m_player) << error.description();
        m_endObserver = NotificationCenter::defaultCenter().addObserver(
            MoviePlayer::DidPlayToEndNotification, m_player.get(), [this](const Notification&) { ++m_ends; });
        // Set last, and it delivers the current frame at once, so `m_shown` already holds frame 0
        // when a test begins.
        m_player->setFrameSink([this](const PixelBuffer& frame) {
            ASSERT_EQ(frame.width(), 320);
            // Reads the red byte, third in BGRA, of the pixel at the centre: column 160 of row
            // 240.
            m_shown.push_back(frameOfRed(frame.baseAddress()[(240 * 320 + 160) * 4 + 2]));
        });
    }

    void advance(double seconds) { RunLoop::main()->advanceVirtualTime(m_clock.clock(), seconds); }

    // Members are destroyed in reverse order, so the player goes before the output it plays
    // through, and the virtual clock goes last.
    VirtualClockScope m_clock;
    ScratchDirectory m_dir;
    std::string m_path;
    AudioOutput m_output;
    std::shared_ptr<MoviePlayer> m_player;
    ObserverToken m_endObserver;
    std::vector<int> m_shown;
    int m_ends = 0;
};

TEST_F(MoviePlayerTest, ShowsTheFirstFramePlaysThroughAndReportsTheEnd)
{
    EXPECT_EQ(m_player->width(), 320);
    EXPECT_EQ(m_player->height(), 480);
    // The tolerance is a little over one frame, since the last frame's length is an estimate by
    // the writer.
    EXPECT_NEAR(m_player->duration(), kFrames * kSpacingMs / 1000.0, 0.06);
    EXPECT_EQ(m_shown, std::vector<int>{0});

    m_player->play();
    EXPECT_TRUE(m_player->isPlaying());
    // Just past frame 10, due at 0.50, and before frame 11 at 0.55.
    advance(0.51);
    EXPECT_NEAR(m_player->currentTime(), 0.51, 1e-6);
    EXPECT_EQ(m_shown.back(), 10);
    EXPECT_EQ(m_ends, 0);
    // Takes the clock to 1.51 s, well past the end; the player must stop there by itself and
    // report it once.
    advance(1.0);
    EXPECT_FALSE(m_player->isPlaying());
    EXPECT_EQ(m_ends, 1);
    EXPECT_NEAR(m_player->currentTime(), m_player->duration(), 1e-6);
    // Every frame was shown once, in order.
    std::vector<int> all;
    for (int i = 0; i < kFrames; ++i)
        all.push_back(i);
    EXPECT_EQ(m_shown, all);

    // As the share screen does at the end: back to the first frame, play again.
    m_player->seek(0);
    EXPECT_EQ(m_shown.back(), 0);
    m_player->play();
    advance(0.26);
    EXPECT_EQ(m_shown.back(), 5);
}

TEST_F(MoviePlayerTest, PauseHoldsTheFrameAndTheSound)
{
    m_player->play();
    // Exactly the due time of frame 6, so this also covers the rounding margin in tick().
    advance(0.3);
    EXPECT_EQ(m_shown.back(), 6);
    EXPECT_EQ(m_output.voiceCount(), 1u); // the movie's sound
    m_player->pause();
    std::size_t shownBefore = m_shown.size();
    advance(0.5);
    EXPECT_EQ(m_shown.size(), shownBefore);
    EXPECT_NEAR(m_player->currentTime(), 0.3, 1e-6);
    EXPECT_EQ(m_output.voiceCount(), 0u);
    // Seeking while paused must still deliver a frame: 0.52 falls within frame 10. Another 0.1 s
    // of playing reaches 0.62, within frame 12.
    m_player->seek(0.52);
    EXPECT_EQ(m_shown.back(), 10);
    m_player->play();
    advance(0.1);
    EXPECT_EQ(m_shown.back(), 12);
}

TEST(MoviePlayer, UnreadableMovieCompletesWithAnError)
{
    ScratchDirectory dir;
    std::ofstream((dir / "bad.mov")) << "not a movie";
    AudioOutput output;
    // One file exists but holds no movie, the other does not exist; both must report an error in
    // the media domain.
    for (std::string path : {(dir / "bad.mov"), (dir / "missing.mov")}) {
        SCOPED_TRACE(path);
        Error error;
        EXPECT_FALSE(openMovie(path, output, error));
        EXPECT_EQ(error.domain, MediaErrorDomain);
        EXPECT_FALSE(error.localizedDescription().empty());
    }
}

TEST(MoviePlayer, MovieWithoutSoundPlaysItsFrames)
{
    VirtualClockScope clock;
    ScratchDirectory dir;
    writeMovie((dir / "silent.mov"), false);
    AudioOutput output;
    Error error;
    auto player = openMovie((dir / "silent.mov"), output, error);
    ASSERT_TRUE(player) << error.description();
    int frames = 0;
    player->setFrameSink([&](const PixelBuffer&) { ++frames; });
    player->play();
    RunLoop::main()->advanceVirtualTime(clock.clock(), 2.0);
    // One call comes from setting the sink and nineteen from playing.
    EXPECT_EQ(frames, kFrames);
    EXPECT_FALSE(player->isPlaying());
}

}
}
