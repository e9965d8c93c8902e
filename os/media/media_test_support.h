#pragma once

// Fixtures the os/media tests make for themselves: a scratch directory and
// generated sound files.

#include "os/data/TemporaryHome.h"

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace os::media_test {

// A scratch directory for one test: a fresh sandbox home, removed afterwards.
class TempDir {
public:
    const std::filesystem::path& root() const { return m_home.path(); }
    std::string path(const std::string& name) const { return (m_home.path() / name).string(); }

private:
    TemporaryHome m_home;
};

// Interleaved 16-bit frames of a sine of `hz` at `amplitude` (0..1) on every channel.
inline std::vector<int16_t> sineSamples(int rate, int channels, double seconds, double hz, double amplitude)
{
    std::size_t frames = std::size_t(std::llround(seconds * rate));
    std::vector<int16_t> samples(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        auto value = int16_t(std::lround(amplitude * 32767.0 * std::sin(2 * M_PI * hz * double(i) / rate)));
        for (int c = 0; c < channels; ++c)
            samples[i * channels + c] = value;
    }
    return samples;
}

// Writes a 16-bit PCM sound file (WAV unless `format` says otherwise).
inline void writePcmFile(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples,
    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        throw std::runtime_error("cannot write " + path);
    sf_writef_short(file, samples.data(), sf_count_t(samples.size() / channels));
    sf_close(file);
}

inline void writeSineWav(const std::string& path, int rate, int channels, double seconds, double hz, double amplitude)
{
    writePcmFile(path, rate, channels, sineSamples(rate, channels, seconds, hz, amplitude));
}

} // namespace os::media_test

#include <cstdio>
#include <map>
#include <memory>

namespace os::media_test {

// Runs a shell command and returns what it printed on standard output.
inline std::string commandOutput(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return {};
    std::string text;
    char chunk[4096];
    while (std::size_t n = fread(chunk, 1, sizeof chunk, pipe.get()))
        text.append(chunk, n);
    return text;
}

// ffprobe's description of every stream of a media file, key=value per stream.
inline std::vector<std::map<std::string, std::string>> probeStreams(const std::string& path)
{
    std::string text = commandOutput("ffprobe -v error -show_streams -of default=nw=1 '" + path + "'");
    std::vector<std::map<std::string, std::string>> streams;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        if (key == "index")
            streams.emplace_back();
        if (!streams.empty())
            streams.back()[key] = line.substr(eq + 1);
    }
    return streams;
}

} // namespace os::media_test
