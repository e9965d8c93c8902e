#pragma once

// The display's voices: the 32 players of the process-wide voice slots
// (voicePlayers, one per sound id of voiceNames), started and stopped every
// frame from the animation director's event logs, and while a movie records
// the record of every start and stop with its movie time, from which the
// movie's sound track is mixed afterwards.
//
// Two recording behaviours, chosen by the system-version flag
// (systemVersionAbove4): on current systems the sounds play while recording
// and each real start and stop is recorded; on older systems nothing plays
// while recording and the record alone says what the movie will sound like.
//
// Players are made once (prepare, or the first start of a sound) and kept
// for the process, so a frame at most starts or stops existing players.
// Main thread only.

#include "runtime/platform/event_logs.h"
#include "runtime/platform/movie_sound_record.h"

#include <array>

namespace os {
class AudioPlayer;
}

class DisplaySounds {
public:
    static constexpr int kVoiceSlots = 32;
    // soundStartTime of a sound that is not sounding; above kStartedAbove
    // counts as started.
    static constexpr float kNotSounding = -1000.0f;
    static constexpr float kStartedAbove = -30.0f;

    // Makes the players of every named slot that has none (a sound file that
    // cannot be read leaves its slot empty, with a log line) and takes each
    // sound's length.
    void prepare();

    // The frame's stop step. `movieTime` is the display clock less the
    // recording's start. Walks the markers in order: 255 stops everything and
    // ends the walk; any other code stops that sound.
    void stopSounds(const runtime::MarkerEventLog& markers, float movieTime);
    // The frame's start step: every change event starts its sound unless it
    // is still playing.
    void playSounds(const runtime::ChangeEventLog& changes, float movieTime);
    void stopAllVoices(float movieTime);
    // Stops every playing sound without recording anything.
    void stopAllVoicesNoRecord();

    // Opens the record at the start of a recording: every sound playing now
    // becomes a clip from movie time 0 at its current position. On older
    // systems those sounds stop sounding (they go on in the record).
    void beginRecording();
    // Recording ends; the record stays for the sound track.
    void endRecording() { m_recording = false; }
    bool isRecording() const { return m_recording; }

    runtime::MovieSoundRecord& record() { return m_record; }
    const runtime::MovieSoundRecord& record() const { return m_record; }
    // Length in seconds of sound `id` as its player gives it; 0 without one.
    float soundDuration(int id) const { return validId(id) ? m_soundDuration[id] : 0.0f; }
    float soundStartTime(int id) const { return validId(id) ? m_soundStartTime[id] : kNotSounding; }

    // The player of sound `id`, or null.
    static os::AudioPlayer* player(int id);

private:
    static bool validId(int id) { return id >= 0 && id < kVoiceSlots; }
    static bool currentSystem();
    static os::AudioPlayer* createPlayer(int id);
    void refreshSound(int id);
    // On older systems while recording: whether sound `id`, logged as started,
    // would still be sounding at `movieTime`.
    bool stillSounding(int id, float movieTime) const;
    void recordStart(int id, float movieTime);
    void recordStop(int id, float movieTime);

    bool m_recording = false;
    std::array<float, kVoiceSlots> m_soundDuration{};
    std::array<float, kVoiceSlots> m_soundStartTime{};
    runtime::MovieSoundRecord m_record;
};
