#pragma once

// The sound-track mixer of recorded movies. It reads WAV clips, brings each
// to 8-bit unsigned mono at the output rate (16 to 8 bits, stereo to its left
// channel, rates above 24000 Hz halved once, any other rate resampled), adds
// them into one track at their start times, cuts clips at their stop events,
// clamps the sum and writes it as an 8-bit mono WAV file. Its work is traced
// on standard output.

#include <cstdint>
#include <string>
#include <vector>

namespace runtime {

// One clip of the track.
struct SoundMixClip {
    std::string path;         // WAV file
    int32_t soundId = 0;      // matched against the sound ids of stop events
    float gain = 1.0f;        // factor applied to the clip's samples
    float startTime = 0.0f;   // movie time in s at which the clip starts
    float startOffset = 0.0f; // position in s inside the clip at which it starts
    float endOffset = 0.0f;   // position in s at which the clip ends (its length)
};

// A sound stopped during the recording.
struct SoundMixStop {
    int32_t soundId = 0;
    float time = 0.0f; // movie time in s
};

struct SoundMixInputs {
    std::vector<SoundMixClip> clips; // at least one
    std::vector<SoundMixStop> stops;
    int32_t outputRate = 22050; // samples per second of the track
    float outputSeconds = 0.0f; // length of the track
    std::string outputPath;     // WAV file to write
};

enum class SoundMixResult {
    ok,
    fileOpenError,   // a clip cannot be read
    memoryError,     // memory ran out
    malformedClip,   // a clip is not a RIFF/WAVE file with "fmt " and "data" chunks
    unsupportedClip, // a clip is not 8- or 16-bit integer PCM in one or two channels
    invalidInputs,   // no clip, a rate or length out of range
    writeError,      // the track cannot be written
};

const char* describe(SoundMixResult result);

// The canonical WAV header the mixer brings every clip to, and writes.
inline constexpr std::size_t kWavHeaderSize = 44;

// A clip held in memory: the whole file, its header normalised in place.
struct WavClip {
    std::vector<uint8_t> bytes;
    uint32_t dataOffset = 0; // kWavHeaderSize once normalised
    uint32_t dataLength = 0; // bytes of samples, never past the end of `bytes`
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
};

// Brings the clip's header to the 44-byte layout ("fmt " of 16 bytes at 12,
// "data" at 36, samples from 44) by cutting every other chunk before "data",
// and records its format and data length. Every step stays inside the file:
// a clip without "fmt " or "data" is refused (malformedClip), so is one that
// is not integer PCM of 8 or 16 bits in 1 or 2 channels (unsupportedClip).
// A data chunk longer than the file is cut to the bytes present; anything
// after the samples is dropped.
SoundMixResult readWavChunks(WavClip& clip);

// Converts a normalised clip to 8-bit unsigned mono at `outputRate`:
// 16-bit samples s become s / 256 + 128 (an odd last byte is ignored), stereo
// keeps its left channel, a rate above 24000 Hz is halved once by averaging
// pairs, and any other rate differing from `outputRate` is resampled.
SoundMixResult convertClip(WavClip& clip, int outputRate);

// Mixes the clips into the track and writes it to inputs.outputPath (through a
// temporary file, so a reader never meets half a track). The track has
// int(outputRate * outputSeconds) + 1 samples. A clip plays from its start
// offset for (endOffset - startOffset) s from its start time, unless the first
// unused stop event of its sound id lies strictly inside that span: then the
// stop ends it and is used up. Samples add as gain * (byte - 128) and clamp to
// 0..255 around 128.
// On failure nothing is written, and an earlier file at the output path is
// removed so that it cannot pass for this movie's track.
SoundMixResult mixMovieSoundtrack(const SoundMixInputs& inputs);

// Trace helpers: the 4 bytes at `offset` as characters ("%c%c%c%c\n"), in
// hexadecimal ("%02x %02x %02x %02x : "), and as a little-endian u32 (printed
// "%ld\n" and returned). Offsets past the clip print nothing and read 0.
void printClipTag(const WavClip& clip, std::size_t offset);
void printClipBytesHex(const WavClip& clip, std::size_t offset);
uint32_t readClipInt32(const WavClip& clip, std::size_t offset);

} // namespace runtime
