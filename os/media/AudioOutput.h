#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace os {

// Interleaved 16-bit stereo samples at AudioOutput::SampleRate, shared
// between a player and the output while it sounds.
using OutputSamples = std::shared_ptr<const std::vector<int16_t>>;

// The sound output of the process: one SDL audio device that mixes the
// voices currently playing. Players and the movie player start a voice on
// their samples and stop it again; a voice also ends at the end of its
// samples. Without an audio device (none configured, or SDL cannot open one)
// voices are kept and mixed for nobody, so players behave the same.
class AudioOutput {
public:
    static constexpr int SampleRate = 44100;
    static constexpr int Channels = 2;
    using VoiceId = uint64_t;

    // The output that plays through the audio device (opened on first use).
    static AudioOutput& shared();

    // An output without a device; render() drives it (tests).
    AudioOutput() = default;
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // A stopped voice falls to silence over this many frames (5 ms) instead
    // of breaking off, which clicks.
    static constexpr std::size_t StopFadeFrames = SampleRate * 5 / 1000;

    // Starts `samples` at frame `startFrame` (past the end: nothing sounds)
    // with `volume` 0..1. Returns the voice's id (never 0).
    VoiceId start(OutputSamples samples, std::size_t startFrame, float volume);
    // The voice fades out over the next StopFadeFrames frames (or ends with
    // its samples, if sooner) and counts as stopped at once. Stopping an
    // ended, stopped or unknown voice does nothing.
    void stop(VoiceId voice);
    void setVolume(VoiceId voice, float volume);
    // Started, and neither stopped nor at the end of its samples.
    bool isSounding(VoiceId voice) const;
    // Voices sounding now (fading-out stopped voices not counted).
    std::size_t voiceCount() const;

    // Mixes the next `frames` stereo frames of every voice into `out`,
    // clamping the sum; ended voices are dropped. This is the device's
    // callback; it allocates nothing.
    void render(int16_t* out, std::size_t frames);

    // Whether the audio device is open (only for shared()).
    bool hasDevice() const { return m_device != 0; }

private:
    struct Voice {
        VoiceId id;
        OutputSamples samples;
        std::size_t frame;    // next frame to play
        int32_t gain;         // volume in 1/65536
        std::size_t endFrame; // the voice ends before this frame
        bool stopped;         // fading out after stop()
    };
    // The voice's gain at `frame`, falling after a stop.
    static int64_t gainAt(const Voice& v, std::size_t frame);
    void openDevice();
    static void deviceCallback(void* self, uint8_t* stream, int bytes);

    mutable std::mutex m_mutex;
    std::vector<Voice> m_voices;
    VoiceId m_nextId = 1;
    uint32_t m_device = 0;
};

}
