#pragma once

#include "os/core/Error.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace os {

// Interleaved signed 16-bit PCM held in memory.
struct PcmAudio {
    int sampleRate = 0;
    int channels = 0;
    std::vector<int16_t> samples; // frames() * channels values, interleaved

    std::size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
    double duration() const { return sampleRate > 0 ? double(frames()) / sampleRate : 0.0; }
};

// Sample rate of the sound tracks the recorder stores as CAF files.
inline constexpr int kCafSampleRate = 22050;

// Converts the audio file at `source` (WAV or any format libsndfile reads) into
// a CAF file at `destination`: signed 8-bit linear PCM at 22050 Hz with the
// source's channel count, resampled when the source has another rate.
// Requires: `destination` is not `source`.
// Ensures: on success the whole file is converted and an older file at
// `destination` is replaced; on failure `destination` is left as it was and
// `error` (when given) says why.
bool convertWavToCaf(const std::string& source, const std::string& destination, Error* error = nullptr);

// Reads any audio file libsndfile understands (CAF, WAV, ...) as signed 16-bit
// PCM at its own rate and channel count. On failure returns false, leaves
// `out` empty and says why in `error`.
bool readAudioFilePcm16(const std::string& path, PcmAudio& out, Error* error = nullptr);

} // namespace os
