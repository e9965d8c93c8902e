/*
 * Mixes the playing voices into 16-bit stereo and feeds the result to an SDL audio device. Callers
 * add, stop and adjust voices while SDL's audio thread pulls frames through render(), and one
 * mutex guards the voice list between them. Only render() moves voices forward and removes them;
 * stop() merely marks a voice and brings its end closer, so the fade still gets mixed.
 */
#include "os/media/AudioOutput.h"

#include "os/core/log.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

namespace os {

namespace {

// At 44100 Hz this is about 23 ms per callback.
constexpr int kDeviceBufferFrames = 1024;
constexpr int32_t kUnityGain = 65536;

// Gains are fixed-point so that mixing stays in integers: a volume of 0.5 becomes 32768, and
// volumes outside 0..1 are clamped.
int32_t gainFor(float volume)
{
    return int32_t(std::lround(std::clamp(volume, 0.0f, 1.0f) * kUnityGain));
}

}

AudioOutput& AudioOutput::shared()
{
    // Never destroyed: players held by other objects of static lifetime stop
    // their voices from their destructors, which may run after this one would.
    // The device closes with the process.
    static AudioOutput* output = [] {
        auto* made = new AudioOutput;
        made->openDevice();
        return made;
    }();
    return *output;
}

AudioOutput::~AudioOutput()
{
    // Closing ends the callbacks, which use this object through `userdata`, before its members are
    // destroyed.
    if (m_device)
        SDL_CloseAudioDevice(m_device);
}

void AudioOutput::openDevice()
{
    // On failure m_device stays 0, and start() and stop() work on the voice list as usual.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        logWarning("audio output unavailable: %s", SDL_GetError());
        return;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = SampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = Channels;
    wanted.samples = kDeviceBufferFrames;
    wanted.callback = &AudioOutput::deviceCallback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware wants.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (!m_device) {
        logWarning("audio output unavailable: %s", SDL_GetError());
        return;
    }
    // SDL opens a device paused; the callback runs only after this.
    SDL_PauseAudioDevice(m_device, 0);
}

void AudioOutput::deviceCallback(void* self, uint8_t* stream, int bytes)
{
    // A frame is 4 bytes, so a buffer of 4096 bytes holds 1024 frames.
    auto frames = std::size_t(bytes) / (sizeof(int16_t) * Channels);
    static_cast<AudioOutput*>(self)->render(reinterpret_cast<int16_t*>(stream), frames);
}

AudioOutput::VoiceId AudioOutput::start(OutputSamples samples, std::size_t startFrame, float volume)
{
    std::lock_guard lock(m_mutex);
    // The id is used up even if no voice is added, so the caller gets one that later calls simply
    // don't find.
    VoiceId id = m_nextId++;
    const std::size_t frames = samples ? samples->size() / Channels : 0;
    if (startFrame < frames)
        m_voices.push_back({id, std::move(samples), startFrame, gainFor(volume), frames, false});
    return id;
}

void AudioOutput::stop(VoiceId voice)
{
    std::lock_guard lock(m_mutex);
    for (Voice& v : m_voices) {
        if (v.id != voice || v.stopped)
            continue;
        v.stopped = true;
        // StopFadeFrames is 220, so a voice stopped with frame 100 next ends at frame 320, or with
        // its samples if that is sooner.
        v.endFrame = std::min(v.endFrame, v.frame + StopFadeFrames);
    }
}

void AudioOutput::setVolume(VoiceId voice, float volume)
{
    std::lock_guard lock(m_mutex);
    for (Voice& v : m_voices)
        if (v.id == voice)
            v.gain = gainFor(volume);
}

bool AudioOutput::isSounding(VoiceId voice) const
{
    std::lock_guard lock(m_mutex);
    // No check for the end is needed, as render() has already removed the voices that reached it.
    return std::any_of(
        m_voices.begin(), m_voices.end(), [voice](const Voice& v) { return v.id == voice && !v.stopped; });
}

std::size_t AudioOutput::voiceCount() const
{
    std::lock_guard lock(m_mutex);
    return std::size_t(std::count_if(m_voices.begin(), m_voices.end(), [](const Voice& v) { return !v.stopped; }));
}

// Needs `frame` below endFrame, or the unsigned difference would wrap. At full volume the fade
// starts at 65536 (220/220), is at 32768 halfway and ends at 297 (1/220).
int64_t AudioOutput::gainAt(const Voice& v, std::size_t frame)
{
    if (!v.stopped)
        return v.gain;
    // A straight fall to silence: the last frame before the end still
    // sounds at 1 / StopFadeFrames.
    return int64_t(v.gain) * int64_t(v.endFrame - frame) / int64_t(StopFadeFrames);
}

void AudioOutput::render(int16_t* out, std::size_t frames)
{
    std::lock_guard lock(m_mutex);
    // Sum in 64-bit: a handful of full-scale voices cannot overflow it.
    for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < Channels; ++c) {
            int64_t sum = 0;
            for (const Voice& v : m_voices) {
                const std::size_t frame = v.frame + f;
                if (frame < v.endFrame)
                    sum += int64_t((*v.samples)[frame * Channels + std::size_t(c)]) * gainAt(v, frame);
            }
            // Scaling and clamping come after the sum, so loud voices that cancel each other out
            // are not distorted.
            sum /= kUnityGain;
            out[f * Channels + std::size_t(c)] = int16_t(std::clamp<int64_t>(sum, INT16_MIN, INT16_MAX));
        }
    }
    // Voices advance only once the whole buffer is mixed, because both channels of each frame
    // count from the same v.frame.
    for (Voice& v : m_voices)
        v.frame += frames;
    std::erase_if(m_voices, [](const Voice& v) { return v.frame >= v.endFrame; });
}

}
