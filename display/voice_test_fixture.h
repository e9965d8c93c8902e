#pragma once

// Voice files for the display's sound tests: sound id k is "voice<k>", a
// sine of its own pitch and length, as an MP3 (played) and an 8-bit WAV
// (mixed into movies), in a bundle directory of the test's own.

#include "app/state/shared_state.h"
#include "os/media/media_test_support.h"

#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

namespace display_test {

struct VoiceSpec {
    int id;
    double seconds;
    double hz;
};

// The voices every sound test uses: lengths of whole samples at 22050 Hz.
inline const std::vector<VoiceSpec>& testVoices()
{
    static const std::vector<VoiceSpec> voices = {{0, 1.0, 220}, {1, 2.0, 330}, {2, 1.5, 440}, {3, 3.0, 550}};
    return voices;
}

// Writes the voices into `bundle` and names them in voiceNames; players
// are made afresh. With `allIds`, ids 4 to 18 (the director's change and
// ambient sounds) get short voices too. Ensures: true when every file was
// written.
inline bool writeTestVoices(const std::filesystem::path& bundle, bool allIds = false)
{
    voiceNames = {};
    voicePlayers = {};
    std::vector<VoiceSpec> voices = testVoices();
    for (int id = 4; allIds && id <= 18; ++id)
        voices.push_back({id, 0.5, 200.0 + 40.0 * id});
    for (const VoiceSpec& v : voices) {
        const std::string name = "voice" + std::to_string(v.id);
        auto samples = os::media_test::sineSamples(22050, 1, v.seconds, v.hz, 0.4);
        os::media_test::writePcmFile(
            (bundle / (name + ".wav")).string(), 22050, 1, samples, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
        if (!os::media_test::writeMp3((bundle / (name + ".mp3")).string(), 22050, 1, samples))
            return false;
        voiceNames[size_t(v.id)] = name;
    }
    return true;
}

// The 8-bit samples of a WAV file as bytes around 128.
inline std::vector<uint8_t> wavBytes(const std::string& path, int* rate = nullptr)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<short> values(size_t(info.frames) * size_t(info.channels));
    sf_readf_short(file, values.data(), info.frames);
    sf_close(file);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < values.size(); i += size_t(info.channels))
        bytes.push_back(uint8_t((values[i] >> 8) + 128));
    if (rate)
        *rate = info.samplerate;
    return bytes;
}

} // namespace display_test
