/*
 * Plays a decoded sound by running a playhead on an audio output. Nothing reports the end of a
 * play: the methods that start, stop, move or query it first call settle(), which sees from the
 * time that the sound is over and rewinds.
 */
#include "os/media/AudioPlayer.h"

#include "os/core/Clock.h"
#include "os/media/sound_decode.h"

#include <algorithm>
#include <cmath>

namespace os {

std::unique_ptr<AudioPlayer> AudioPlayer::create(const std::string& path, Error* error, AudioOutput* output)
{
    DecodedSound sound;
    if (!decodeSoundFile(path, sound, error))
        return nullptr;
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<AudioPlayer>(new AudioPlayer(std::move(sound.samples), sound.duration, output));
}

AudioPlayer::AudioPlayer(OutputSamples samples, double duration, AudioOutput* output)
    : m_output(output)
    , m_samples(std::move(samples))
    , m_duration(duration)
{
}

AudioPlayer::~AudioPlayer() = default;

bool AudioPlayer::prepareToPlay()
{
    if (!m_output)
        m_output = &AudioOutput::shared();
    return true;
}

void AudioPlayer::settle() const
{
    // A play that has run its course ends, back at the start.
    if (m_playhead.isRunning() && m_playhead.time() >= m_duration) {
        // Reached from const getters too, hence the mutable playhead. A one second sound asked at
        // 1.001 s reads as stopped at 0.
        m_playhead.stop();
        m_playhead.moveTo(0, nullptr, 0);
    }
}

bool AudioPlayer::play()
{
    settle();
    if (m_playhead.isRunning())
        return true;
    // A finished play was just rewound, so only a time set to the very end while stopped gets
    // here.
    if (m_playhead.time() >= m_duration)
        return false;
    prepareToPlay();
    m_playhead.start(*m_output, m_samples, m_volume);
    return true;
}

void AudioPlayer::stop()
{
    settle();
    m_playhead.stop();
}

bool AudioPlayer::isPlaying() const
{
    settle();
    return m_playhead.isRunning();
}

double AudioPlayer::currentTime() const
{
    settle();
    return m_playhead.time();
}

void AudioPlayer::setCurrentTime(double seconds)
{
    settle();
    // std::clamp would let a NaN through, so values that are not finite become 0 first.
    m_playhead.moveTo(std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, m_duration), m_samples, m_volume);
    // Moving a playing sound to its end finishes it at once and rewinds it; a stopped one stays at
    // the end.
    settle();
}

void AudioPlayer::setVolume(float volume)
{
    m_volume = std::clamp(std::isfinite(volume) ? volume : 0.0f, 0.0f, 1.0f);
    m_playhead.setVolume(m_volume);
}

}
