/*
 * Turns the frame's event logs into starts and stops of the process-wide voice players, and keeps
 * the movie's sound record in step with them. Call `prepare` first, since it fills the lengths and
 * start times that the older-system path reads. Each start or stop then takes one of three ways:
 * not recording, it touches only the player; recording on a current system, it touches the player
 * and logs the result; recording on an older one, it only logs, judging by start time and length.
 */
#include "display/DisplaySounds.h"

#include "app/state/shared_state.h"
#include "os/core/log.h"
#include "os/data/Bundle.h"
#include "os/media/AudioPlayer.h"

namespace {

// Players are reused, so the position is set to 0 here instead of trusting where the last run left
// it.
void playFromStart(os::AudioPlayer& player)
{
    player.prepareToPlay();
    player.setCurrentTime(0);
    player.setVolume(1.0f);
    player.play();
}

} // namespace

os::AudioPlayer* DisplaySounds::player(int id)
{
    return validId(id) ? voicePlayers[size_t(id)].get() : nullptr;
}

bool DisplaySounds::currentSystem()
{
    return systemVersionAbove4;
}

// Expects an id already checked for range. Any failure leaves the slot empty, so a later start of
// the same sound tries again.
os::AudioPlayer* DisplaySounds::createPlayer(int id)
{
    const std::string& name = voiceNames[size_t(id)];
    if (name.empty())
        return nullptr;
    auto path = os::Bundle::main().pathForResource(name, "mp3");
    if (!path) {
        os::log("sound %s.mp3 is missing", name.c_str());
        return nullptr;
    }
    os::Error error;
    std::unique_ptr<os::AudioPlayer> made = os::AudioPlayer::create(path->string(), &error);
    if (!made) {
        os::log("cannot open the sound %s: %s", path->c_str(), error.description().c_str());
        return nullptr;
    }
    voicePlayers[size_t(id)] = std::move(made);
    return voicePlayers[size_t(id)].get();
}

// Replaces the array's initial 0, which lies above `kStartedAbove` and would count as started.
void DisplaySounds::refreshSound(int id)
{
    os::AudioPlayer* p = player(id);
    m_soundDuration[size_t(id)] = p ? float(p->duration()) : 0.0f;
    m_soundStartTime[size_t(id)] = kNotSounding;
}

void DisplaySounds::prepare()
{
    for (int id = 0; id < kVoiceSlots; ++id) {
        if (!player(id)) {
            if (os::AudioPlayer* made = createPlayer(id))
                made->prepareToPlay();
        }
        refreshSound(id);
    }
}

bool DisplaySounds::stillSounding(int id, float movieTime) const
{
    const float started = m_soundStartTime[size_t(id)];
    return started > kStartedAbove && m_soundDuration[size_t(id)] > movieTime - started;
}

void DisplaySounds::recordStart(int id, float movieTime)
{
    const os::AudioPlayer* p = player(id);
    runtime::appendSoundStart(m_record, id, movieTime, 0.0f, p ? float(p->duration()) : 0.0f);
}

void DisplaySounds::recordStop(int id, float movieTime)
{
    runtime::appendSoundStop(m_record, id, movieTime);
}

void DisplaySounds::stopSounds(const runtime::MarkerEventLog& markers, float movieTime)
{
    runtime::forEachMarker(
        markers, [&] { stopAllVoices(movieTime); },
        [&](int32_t code) {
            if (!validId(code))
                return;
            os::AudioPlayer* p = player(code);
            if (!m_recording) {
                if (p && p->isPlaying())
                    p->stop();
            } else if (currentSystem()) {
                // A marker for a silent sound logs nothing, so the record holds real stops only.
                if (p && p->isPlaying()) {
                    p->stop();
                    recordStop(code, movieTime);
                }
            } else if (stillSounding(code, movieTime)) {
                recordStop(code, movieTime);
            }
        });
}

void DisplaySounds::stopAllVoices(float movieTime)
{
    for (int id = 0; id < kVoiceSlots; ++id) {
        os::AudioPlayer* p = player(id);
        if (!m_recording) {
            if (p && p->isPlaying())
                p->stop();
        } else if (currentSystem()) {
            if (p && p->isPlaying()) {
                p->stop();
                recordStop(id, movieTime);
            }
        } else if (m_soundStartTime[size_t(id)] > kStartedAbove) {
            if (stillSounding(id, movieTime))
                recordStop(id, movieTime);
        }
    }
    // Cleared after the loop, which still reads the start times; a second 255 then finds nothing
    // started and logs no stop twice.
    m_soundStartTime.fill(kNotSounding);
}

void DisplaySounds::stopAllVoicesNoRecord()
{
    for (int id = 0; id < kVoiceSlots; ++id) {
        if (os::AudioPlayer* p = player(id); p && p->isPlaying())
            p->stop();
    }
}

void DisplaySounds::playSounds(const runtime::ChangeEventLog& changes, float movieTime)
{
    runtime::forEachChange(changes, [&](int32_t id) {
        if (!validId(id))
            return;
        os::AudioPlayer* p = player(id);
        // While an older system records, no player is made, as nothing will be heard.
        if (!p && (currentSystem() || !m_recording))
            p = createPlayer(id);
        if (!m_recording || currentSystem()) {
            if (!p || p->isPlaying())
                return;
            playFromStart(*p);
            if (m_recording)
                recordStart(id, movieTime);
            return;
        }
        // Older systems: the sound is heard only in the finished movie.
        m_soundStartTime[size_t(id)] = movieTime;
        recordStart(id, movieTime);
    });
}

void DisplaySounds::beginRecording()
{
    m_record.VideoSoundNum = 0;
    m_record.VideoSoundStopNum = 0;
    for (int id = 0; id < kVoiceSlots; ++id) {
        os::AudioPlayer* p = player(id);
        if (!p || !p->isPlaying())
            continue;
        // Read before the stop below. A sound 0.25 s in gets start time -0.25, so a 2 s sound
        // counts as over from movie time 1.75. Positions under 30 s keep the start above
        // `kStartedAbove`.
        const float position = float(p->currentTime());
        runtime::appendSoundStart(m_record, id, 0.0f, position, float(p->duration()));
        if (!currentSystem()) {
            m_soundStartTime[size_t(id)] = -position;
            p->stop();
        }
    }
    m_recording = true;
}
