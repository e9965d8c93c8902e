/*
 * Tests the player on a virtual clock with a private output, the player through SDL's device in
 * real time, and the mixer alone. Playing time comes from the clock while samples come from
 * render(), so the clock tests advance one and pull the other by hand. Sound files are generated
 * into a scratch directory for each test.
 */
#include "os/media/AudioPlayer.h"

#include "os/core/Clock.h"
#include "os/media/media_error.h"
#include "os/media/media_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace os {
namespace {

using media_test::ScratchDirectory;

TEST(AudioPlayer, Mp3LastsAsLongAsTheWavItWasMadeFrom)
{
    ScratchDirectory dir;
    struct Case {
        int rate;
        int channels;
        double seconds;
    };
    // One case needs converting to the output's 44100 Hz stereo, the other already has that
    // format.
    for (Case c : {Case{22050, 1, 1.0}, Case{44100, 2, 2.3}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.channels << " ch " << c.seconds << " s");
        auto samples = media_test::sineSamples(c.rate, c.channels, c.seconds, 440.0, 0.5);
        std::string wav = (dir / "s.wav"), mp3 = (dir / "s.mp3");
        media_test::writePcmFile(wav, c.rate, c.channels, samples);
        ASSERT_TRUE(media_test::writeMp3(mp3, c.rate, c.channels, samples));
        Error error;
        auto wavPlayer = AudioPlayer::create(wav, &error);
        ASSERT_TRUE(wavPlayer) << error.description();
        auto mp3Player = AudioPlayer::create(mp3, &error);
        ASSERT_TRUE(mp3Player) << error.description();
        EXPECT_NEAR(wavPlayer->duration(), c.seconds, 1e-6);
        // MP3 stores whole frames of about 26 ms at both rates, so 30 ms leaves room for one frame
        // of padding.
        EXPECT_NEAR(mp3Player->duration(), wavPlayer->duration(), 0.030);
    }
}

// Gives each test a player of a one second sound on an output without a device, so a voice moves
// only when the test renders.
class AudioPlayerClock : public testing::Test {
protected:
    void SetUp() override
    {
        std::string wav = (m_dir / "one.wav");
        // A second of a constant level, so the mixed output shows where and
        // how loud the voice plays.
        media_test::writePcmFile(wav, 22050, 1, std::vector<int16_t>(22050, 10000));
        Error error;
        m_player = AudioPlayer::create(wav, &error, &m_output);
        // A fatal failure in SetUp keeps the test body from running with a null player.
        ASSERT_TRUE(m_player) << error.description();
    }

    // Returns the left sample of the next frame and moves every voice on by that frame.
    int16_t renderOne()
    {
        int16_t frame[2];
        m_output.render(frame, 1);
        return frame[0];
    }

    // The order matters: the virtual clock is in place before the player exists, and the player,
    // declared last, is destroyed before the output it points to.
    VirtualClockScope m_clock;
    ScratchDirectory m_dir;
    AudioOutput m_output;
    std::unique_ptr<AudioPlayer> m_player;
};

TEST_F(AudioPlayerClock, PlayingEndsAfterTheDuration)
{
    EXPECT_FALSE(m_player->isPlaying());
    EXPECT_DOUBLE_EQ(m_player->duration(), 1.0);
    EXPECT_TRUE(m_player->prepareToPlay());
    ASSERT_TRUE(m_player->play());
    EXPECT_TRUE(m_player->isPlaying());
    m_clock.advance(0.5);
    EXPECT_TRUE(m_player->isPlaying());
    EXPECT_NEAR(m_player->currentTime(), 0.5, 1e-6);
    // This brings the clock to 0.999 s, just short of the end; the next step passes it at 1.001 s.
    m_clock.advance(0.499);
    EXPECT_TRUE(m_player->isPlaying());
    m_clock.advance(0.002);
    EXPECT_FALSE(m_player->isPlaying());
    EXPECT_NEAR(m_player->currentTime(), 0.0, 1e-6);
    // It plays again from the start.
    ASSERT_TRUE(m_player->play());
    m_clock.advance(0.25);
    EXPECT_NEAR(m_player->currentTime(), 0.25, 1e-6);
}

TEST_F(AudioPlayerClock, TimeMovesWithSetAndStopsWithStop)
{
    m_player->setCurrentTime(0.3);
    EXPECT_NEAR(m_player->currentTime(), 0.3, 1e-6);
    ASSERT_TRUE(m_player->play());
    m_clock.advance(0.2);
    EXPECT_NEAR(m_player->currentTime(), 0.5, 1e-6);
    m_player->stop();
    // Time passing while stopped must not count, so the position stays at 0.5.
    m_clock.advance(3.0);
    EXPECT_FALSE(m_player->isPlaying());
    EXPECT_NEAR(m_player->currentTime(), 0.5, 1e-6);
    ASSERT_TRUE(m_player->play());
    // Moving a playing sound keeps it playing, so the time runs on from 0.9.
    m_player->setCurrentTime(0.9);
    m_clock.advance(0.05);
    EXPECT_NEAR(m_player->currentTime(), 0.95, 1e-6);
    m_player->setCurrentTime(5.0); // past the end: the play is over
    EXPECT_FALSE(m_player->isPlaying());
    m_player->setCurrentTime(-1.0);
    EXPECT_NEAR(m_player->currentTime(), 0.0, 1e-6);
    // The end itself is a valid position for a stopped player. It is not rewound, unlike the
    // playing one above, so play() has nothing to do.
    m_player->setCurrentTime(1.0);
    EXPECT_FALSE(m_player->play()); // nothing left to play
}

TEST_F(AudioPlayerClock, VoiceSoundsFromTheCurrentTimeAtItsVolume)
{
    // Without a voice the mixer writes zeros.
    EXPECT_EQ(renderOne(), 0);
    m_player->setCurrentTime(0.5);
    m_player->setVolume(0.5f);
    ASSERT_TRUE(m_player->play());
    // Half of the constant level of 10000; the tolerance is one percent.
    EXPECT_NEAR(renderOne(), 5000, 50);
    m_player->setVolume(2.0f); // kept within 0..1
    EXPECT_FLOAT_EQ(m_player->volume(), 1.0f);
    // The new volume reaches the voice that is already playing, without a restart.
    EXPECT_NEAR(renderOne(), 10000, 100);
    m_player->stop();
    // It falls to silence over 5 ms.
    std::vector<int16_t> fade(AudioOutput::StopFadeFrames * AudioOutput::Channels);
    m_output.render(fade.data(), AudioOutput::StopFadeFrames);
    // The first faded frame still has the full gain, 220/220, and the level falls from the next
    // one on.
    EXPECT_NEAR(fade.front(), 10000, 100);
    EXPECT_EQ(renderOne(), 0);
}

TEST(AudioPlayer, UnreadableFilesGiveNoPlayer)
{
    ScratchDirectory dir;
    std::ofstream((dir / "text.mp3")) << "not a sound at all";
    struct Case {
        std::string path;
        MediaErrorCode code;
    };
    for (const Case& c : {Case{(dir / "missing.mp3"), MediaErrorCode::CannotOpen},
             Case{(dir / "text.mp3"), MediaErrorCode::CannotOpen}}) {
        SCOPED_TRACE(c.path);
        Error error;
        // The reason is read from `error`, so both its domain and its code are compared.
        EXPECT_FALSE(AudioPlayer::create(c.path, &error));
        EXPECT_EQ(error.domain, MediaErrorDomain);
        EXPECT_EQ(error.code, int64_t(c.code));
    }
}

TEST(AudioPlayer, SoundsThroughTheAudioDevice)
{
    // The last argument of 0 keeps a driver that the environment has already chosen. This has to
    // precede the first use of the shared output, which opens its device only once.
    setenv("SDL_AUDIODRIVER", "dummy", 0); // as the test environment sets it
    ScratchDirectory dir;
    std::string wav = (dir / "short.wav");
    media_test::writeSineWav(wav, 22050, 1, 0.1, 440.0, 0.5);
    auto player = AudioPlayer::create(wav);
    ASSERT_TRUE(player);
    ASSERT_TRUE(player->prepareToPlay());
    ASSERT_TRUE(AudioOutput::shared().hasDevice());
    ASSERT_TRUE(player->play());
    // A tenth of a second is about 4410 frames, several device buffers, so the voice should still
    // be sounding right after play().
    EXPECT_EQ(AudioOutput::shared().voiceCount(), 1u);
    // The device's thread plays the voice to its end.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Real time passes here, as the voice moves only with the device's callbacks. The deadline
    // turns a stuck device into a failed test instead of a hang.
    while (AudioOutput::shared().voiceCount() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(AudioOutput::shared().voiceCount(), 0u);
}

TEST(AudioOutput, MixesVoicesClampsAndDropsEndedOnes)
{
    AudioOutput output;
    // Two frames with left at 30000 and right at -30000, so that both ends of the clamp are
    // reached.
    auto loud = std::make_shared<const std::vector<int16_t>>(std::vector<int16_t>{30000, -30000, 30000, -30000});
    auto quiet = std::make_shared<const std::vector<int16_t>>(std::vector<int16_t>{100, 200, 300, 400, 500, 600});
    auto a = output.start(loud, 0, 1.0f);
    auto b = output.start(loud, 1, 1.0f);
    // Starts at the frame {300, 400}; half volume makes it 150 and 200.
    auto c = output.start(quiet, 1, 0.5f);
    auto none = output.start(quiet, 3, 1.0f); // starts past the end
    EXPECT_FALSE(output.isSounding(none));
    int16_t out[6];
    output.render(out, 1);
    EXPECT_EQ(out[0], 32767); // 30000 + 30000 + 150, clamped
    // The right side sums to -30000 - 30000 + 200 = -59800, below the 16-bit range.
    EXPECT_EQ(out[1], -32768);
    EXPECT_FALSE(output.isSounding(b)); // its one frame is done
    EXPECT_TRUE(output.isSounding(a));
    // The voice has one frame left, so its end stays where it is and the fade is only that last
    // frame.
    output.stop(a);
    EXPECT_FALSE(output.isSounding(a));
    output.render(out, 3);
    // a's last frame sounds at 1 / StopFadeFrames as it fades.
    EXPECT_NEAR(out[0], 250 + 30000 / int(AudioOutput::StopFadeFrames), 1);
    EXPECT_NEAR(out[1], 300 - 30000 / int(AudioOutput::StopFadeFrames), 1);
    EXPECT_EQ(out[2], 0); // past the end of every voice
    EXPECT_FALSE(output.isSounding(c));
}

TEST(AudioOutput, AStoppedVoiceFallsToSilenceOverFiveMilliseconds)
{
    // A steady tone of about the level at which stopping used to click.
    constexpr int16_t kLevel = 4200;
    AudioOutput output;
    auto tone = std::make_shared<const std::vector<int16_t>>(std::vector<int16_t>(44100 * 2, kLevel));
    auto voice = output.start(tone, 0, 1.0f);
    // Room for 441 stereo frames, which is 10 ms.
    std::vector<int16_t> out(2 * 441);
    output.render(out.data(), 100);
    // Index 198 is the left sample of frame 99, the last of the 100 rendered.
    EXPECT_EQ(out[198], kLevel);
    output.stop(voice);
    // The voice stops counting at once although its fade has yet to be rendered.
    EXPECT_EQ(output.voiceCount(), 0u);
    // 10 ms after the stop: a straight fall over the first 5 ms, then nothing.
    output.render(out.data(), 441);
    const std::size_t fadeFrames = AudioOutput::SampleRate * 5 / 1000;
    int previous = kLevel;
    for (std::size_t f = 0; f < 441; ++f) {
        SCOPED_TRACE(f);
        const int left = out[2 * f], right = out[2 * f + 1];
        EXPECT_EQ(left, right);
        EXPECT_LE(left, previous);
        // 4200 / 220 is 19 per frame, and the 1 allows for integer rounding. A larger step would
        // be an audible break.
        EXPECT_LE(previous - left, kLevel / int(fadeFrames) + 1);
        // Frame 219 is the last to sound, at about 19; frame 220 lies past the voice's end.
        if (f >= fadeFrames) {
            EXPECT_EQ(left, 0);
        }
        previous = left;
    }
}

}
}
