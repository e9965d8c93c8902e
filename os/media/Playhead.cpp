/*
 * Keeps the play position as a stored base plus the clock time since the start, so nothing has to
 * tick while it runs; starting, stopping and moving reset that pair and start or end the voice.
 */
#include "os/media/Playhead.h"

#include "os/core/Clock.h"

#include <algorithm>
#include <cmath>

namespace os {

double Playhead::time() const
{
    return m_running ? m_position + now().timeIntervalSince(m_startedAt) : m_position;
}

void Playhead::start(AudioOutput& output, const OutputSamples& samples, float volume)
{
    if (m_running)
        return;
    m_output = &output;
    if (samples)
        m_voice = output.start(
            samples, std::size_t(std::llround(std::max(m_position, 0.0) * AudioOutput::SampleRate)), volume);
    m_startedAt = now();
    m_running = true;
}

void Playhead::stop()
{
    if (!m_running)
        return;
    // Read before m_running is cleared, because time() adds the elapsed clock time only while
    // running.
    m_position = time();
    m_running = false;
    m_output->stop(m_voice);
    m_voice = 0;
}

void Playhead::moveTo(double seconds, const OutputSamples& samples, float volume)
{
    bool running = m_running;
    stop();
    m_position = seconds;
    if (running)
        start(*m_output, samples, volume);
}

void Playhead::setVolume(float volume)
{
    if (m_running)
        m_output->setVolume(m_voice, volume);
}

}
