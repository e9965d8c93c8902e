// Validates the sounds of the generated bundle (VESPERINE_BUNDLE): the
// display's 19 voices and the present's sound, each as the MP3 the players
// open and as the WAV the movie's sound-track mixer reads.

#include "os/media/audio_file.h"
#include "runtime/platform/sound_mixer.h"
#include "tests/support/faces/zip_archives.h"
#include "tests/support/test_data.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace mkres {
namespace {

namespace fs = std::filesystem;
using engine::testing::Bytes;
using engine::testing::readBytes;
using test_support::ScratchDirectory;

// The voice table of the display by sound id, and the present.
const char* const kSounds[] = {"s_back0000-22k", "s_back0001-22k", "s_back0002-22k", "m_transition0010-22k",
    "m_transition0011-22k", "m_transition0000-22k", "m_transition0001-22k", "m_transition0002-22k",
    "m_transition0020-22k", "m_transition0021-22k", "m_action_twist-22k", "m_expr_horror_09-22k", "s_action_twist2-22k",
    "s_action_twist3-22k", "m_back00010-22k", "m_hisohiso000-22k", "m_hisohiso001-22k", "m_transition0030-22k",
    "m_transition0031-22k", "get_present"};
constexpr int kVoices = 19;

uint32_t le32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

TEST(Sounds, EveryVoiceIsAOneToFourSecondMonoWavAtTheTrackRate)
{
    for (const char* name : kSounds) {
        const Bytes wav = readBytes(test_support::bundlePath(std::string(name) + ".wav"));
        // The plain 44-byte header the mixer's canonical form expects.
        ASSERT_GE(wav.size(), 44u) << name;
        EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0) << name;
        EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0) << name;
        EXPECT_EQ(le16(wav.data() + 20), 1) << name; // integer PCM
        EXPECT_EQ(le16(wav.data() + 22), 1) << name; // mono
        EXPECT_EQ(le32(wav.data() + 24), 22050u) << name;
        EXPECT_EQ(le16(wav.data() + 34), 16) << name;
        os::PcmAudio audio;
        ASSERT_TRUE(os::readAudioFilePcm16(test_support::bundlePath(std::string(name) + ".wav"), audio)) << name;
        EXPECT_GE(audio.duration(), 1.0) << name;
        EXPECT_LE(audio.duration(), 4.0) << name;
        int peak = 0;
        for (int16_t sample : audio.samples)
            peak = std::max(peak, std::abs(int(sample)));
        EXPECT_GT(peak, 16000) << name << " is too quiet";
    }
}

TEST(Sounds, EveryVoiceHasAnMp3OfTheSameSound)
{
    for (const char* name : kSounds) {
        os::PcmAudio wav, mp3;
        ASSERT_TRUE(os::readAudioFilePcm16(test_support::bundlePath(std::string(name) + ".wav"), wav)) << name;
        os::Error error;
        ASSERT_TRUE(os::readAudioFilePcm16(test_support::bundlePath(std::string(name) + ".mp3"), mp3, &error))
            << name << ": " << error.description();
        EXPECT_EQ(mp3.sampleRate, 22050) << name;
        EXPECT_NEAR(mp3.duration(), wav.duration(), 0.1) << name;
    }
}

// The largest magnitude among `count` samples from `first`.
int peakOf(const std::vector<int16_t>& samples, size_t first, size_t count)
{
    int peak = 0;
    for (size_t k = first; k < first + count && k < samples.size(); ++k)
        peak = std::max(peak, std::abs(int(samples[k])));
    return peak;
}

TEST(Sounds, EverySoundFallsToSilenceInItsLastFiveMilliseconds)
{
    for (const char* name : kSounds) {
        for (const char* type : {".wav", ".mp3"}) {
            SCOPED_TRACE(std::string(name) + type);
            os::PcmAudio audio;
            ASSERT_TRUE(os::readAudioFilePcm16(test_support::bundlePath(name + std::string(type)), audio));
            const size_t frames = audio.samples.size() / size_t(audio.channels);
            ASSERT_EQ(audio.channels, 1);
            const size_t ms = size_t(audio.sampleRate) / 1000;
            ASSERT_GT(frames, 6 * ms);
            // Its last millisecond is at most a quarter of the one before
            // the last five, or below -40 dBFS: the sound fades, not breaks.
            constexpr int kQuiet = 328;
            const int before = peakOf(audio.samples, frames - 6 * ms, ms);
            const int last = peakOf(audio.samples, frames - ms, ms);
            EXPECT_LE(last, std::max(kQuiet, before / 4)) << "the millisecond before the fade peaks at " << before;
        }
    }
}

TEST(Sounds, TheMovieMixerTakesEveryVoice)
{
    ScratchDirectory dir;
    runtime::SoundMixInputs inputs;
    inputs.outputSeconds = 5;
    inputs.outputPath = dir / "track.wav";
    for (int id = 0; id < kVoices; ++id) {
        runtime::SoundMixClip clip;
        clip.path = test_support::bundlePath(std::string(kSounds[id]) + ".wav");
        clip.soundId = id;
        clip.startTime = 0.2f * id;
        clip.endOffset = 1.0f;
        inputs.clips.push_back(clip);
    }
    EXPECT_EQ(runtime::mixMovieSoundtrack(inputs), runtime::SoundMixResult::ok);
    EXPECT_TRUE(fs::exists(inputs.outputPath));
}

} // namespace
} // namespace mkres
