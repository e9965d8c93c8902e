#pragma once

#include "os/core/Date.h"
#include "os/media/AudioOutput.h"

namespace os {

// The play position of a player: it stands still while stopped and moves
// with the process clock (os::now()) while running, with a voice on the
// audio output sounding the player's samples from that position.
class Playhead {
public:
    ~Playhead() { stop(); }

    bool isRunning() const { return m_running; }
    // The position, plus the clock's time since the start while running.
    double time() const;

    // Runs from the position, sounding `samples` (may be null) on `output`.
    void start(AudioOutput& output, const OutputSamples& samples, float volume);
    // Stops at the time reached.
    void stop();
    // Moves to `seconds`; a running playhead goes on running from there.
    void moveTo(double seconds, const OutputSamples& samples, float volume);
    void setVolume(float volume);

private:
    bool m_running = false;
    double m_position = 0; // while stopped: the time; while running: the time at m_startedAt
    Date m_startedAt;
    AudioOutput* m_output = nullptr;
    AudioOutput::VoiceId m_voice = 0;
};

}
