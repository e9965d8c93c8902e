#pragma once

#include "os/core/Error.h"
#include "os/media/AudioOutput.h"
#include "os/media/Playhead.h"

#include <memory>
#include <string>

namespace os {

// Plays one sound file (MP3, WAV, anything FFmpeg reads) through the shared
// audio output. The file is decoded whole when the player is created.
//
// Playing time follows the process clock (os::now()), so under a virtual
// clock a sound plays exactly as long as the test advances the clock: once
// its duration has passed, isPlaying() turns false and the time returns to 0.
// Main thread only.
class AudioPlayer {
public:
    // Null (with the reason in `error`) when the file cannot be read or has
    // no sound. The player sounds through `output`, or the shared output.
    static std::unique_ptr<AudioPlayer> create(
        const std::string& path, Error* error = nullptr, AudioOutput* output = nullptr);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Opens the audio output ahead of the first play(), so that play starts
    // at once; play() prepares by itself when needed. Always succeeds: without
    // an audio device the sound plays silently.
    bool prepareToPlay();
    // Plays from currentTime(); false when there is nothing left to play.
    bool play();
    // Stops playing; the time stays where it was.
    void stop();
    bool isPlaying() const;

    // Seconds into the sound. Setting it moves a playing sound there;
    // values are kept within 0..duration().
    double currentTime() const;
    void setCurrentTime(double seconds);

    // 0..1, 1 at first.
    float volume() const { return m_volume; }
    void setVolume(float volume);

    double duration() const { return m_duration; }

private:
    AudioPlayer(OutputSamples samples, double duration, AudioOutput* output);
    // Ends a play that has run its course by the clock.
    void settle() const;

    AudioOutput* m_output; // null until prepared, unless given at creation
    OutputSamples m_samples;
    double m_duration;
    float m_volume = 1.0f;

    mutable Playhead m_playhead;
};

}
