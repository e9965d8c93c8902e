/*
 * Tests the conversion to CAF and the 16-bit reader on real files in a scratch directory.
 * Generated sine waves go through the converter and are read back, both directly with libsndfile
 * and through the reader. Other tests check that a failed conversion keeps an earlier destination
 * and that a successful one replaces it.
 */
#include "os/media/audio_file.h"

#include "os/media/media_error.h"
#include "os/media/media_test_support.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace os {
namespace {

using media_test::ScratchDirectory;
using media_test::writeSineWav;

TEST(AudioFile, WavBecomesSigned8BitCafAt22050)
{
    struct Case {
        int rate;
        int channels;
    };
    ScratchDirectory dir;
    // The rates cover halving, no resampling and raising the rate.
    for (Case c : {Case{44100, 2}, Case{22050, 1}, Case{16000, 1}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        std::string wav = (dir / "in.wav"), caf = (dir / "out.caf");
        writeSineWav(wav, c.rate, c.channels, 0.5, 440.0, 0.5);
        Error error;
        ASSERT_TRUE(convertWavToCaf(wav, caf, &error)) << error.description();

        SF_INFO info{};
        // Opened directly because readAudioFilePcm16 converts to 16 bits and would hide the stored
        // format.
        SNDFILE* file = sf_open(caf.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr);
        sf_close(file);
        EXPECT_EQ(info.format, SF_FORMAT_CAF | SF_FORMAT_PCM_S8);
        EXPECT_EQ(info.samplerate, 22050);
        EXPECT_EQ(info.channels, c.channels);
        // Half a second is 11025 frames; two frames of slack allow for rounding in the resampler.
        EXPECT_NEAR(double(info.frames), 0.5 * 22050, 2);

        PcmAudio pcm;
        ASSERT_TRUE(readAudioFilePcm16(caf, pcm, &error)) << error.description();
        EXPECT_EQ(pcm.sampleRate, 22050);
        EXPECT_EQ(pcm.channels, c.channels);
        EXPECT_NEAR(pcm.duration(), 0.5, 1e-3);
        // 8-bit samples come back as multiples of 256; the sine's peak survives.
        int16_t peak = 0;
        for (int16_t s : pcm.samples) {
            EXPECT_EQ(s % 256, 0);
            peak = std::max<int16_t>(peak, int16_t(std::abs(s)));
        }
        // Half of full scale is 16384, or 64 steps of 256. The margin of 600 is a little over two
        // steps.
        EXPECT_NEAR(peak, 0.5 * 32768, 600);
    }
}

TEST(AudioFile, FailedConversionLeavesDestinationAlone)
{
    ScratchDirectory dir;
    std::string caf = (dir / "keep.caf");
    std::ofstream(caf) << "earlier track";
    std::ofstream((dir / "garbage.wav")) << "RIFF not really";
    // Neither source can be read, so conversion stops before a writer is opened on the
    // destination.
    for (std::string source : {(dir / "missing.wav"), (dir / "garbage.wav")}) {
        Error error;
        EXPECT_FALSE(convertWavToCaf(source, caf, &error));
        EXPECT_EQ(error.domain, MediaErrorDomain);
    }
    // The two directory entries expected below are keep.caf and garbage.wav.
    std::ifstream in(caf);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "earlier track");
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);

    PcmAudio pcm;
    EXPECT_FALSE(readAudioFilePcm16((dir / "missing.caf"), pcm));
    EXPECT_EQ(pcm.frames(), 0u);
}

TEST(AudioFile, ExistingDestinationIsReplaced)
{
    ScratchDirectory dir;
    std::string wav = (dir / "in.wav"), caf = (dir / "out.caf");
    std::ofstream(caf) << "old";
    // The source already has the CAF rate, so no resampling blurs the exact frame count checked
    // below.
    writeSineWav(wav, 22050, 1, 0.25, 300.0, 0.3);
    ASSERT_TRUE(convertWavToCaf(wav, caf));
    PcmAudio pcm;
    ASSERT_TRUE(readAudioFilePcm16(caf, pcm));
    EXPECT_EQ(pcm.frames(), 5513u); // 0.25 s at 22050 Hz, rounded
}

} // namespace
} // namespace os
