#pragma once

// The record of the sounds started and stopped while a movie is recorded,
// and its translation into the inputs of the sound-track mixer. Times are
// seconds from the start of the recording.

#include "runtime/platform/sound_mixer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace runtime {

inline constexpr int kMovieSoundRecordCapacity = 512;

struct MovieSoundRecord {
    int32_t VideoSoundNum = 0;                                 // clip entries
    int32_t VideoSoundId[kMovieSoundRecordCapacity] = {};      // sound id 0..31
    float VideoSoundStart[kMovieSoundRecordCapacity] = {};     // movie time of the start
    float VideoSoundStartHead[kMovieSoundRecordCapacity] = {}; // position inside the sound
    float VideoSoundDuration[kMovieSoundRecordCapacity] = {};  // the sound's full length
    int32_t VideoSoundStopNum = 0;                             // stop entries
    int32_t VideoSoundStopId[kMovieSoundRecordCapacity] = {};  // sound id stopped
    float VideoSoundStop[kMovieSoundRecordCapacity] = {};      // movie time of the stop
};

// Append an entry; a full record (512 entries of its kind) keeps what it has
// and returns false.
bool appendSoundStart(MovieSoundRecord& record, int32_t soundId, float start, float startHead, float duration);
bool appendSoundStop(MovieSoundRecord& record, int32_t soundId, float time);

// Length given to sound 0 when a recording without sounds has no player for it.
inline constexpr float kSilentRecordingSoundLength = 1.0f;

// The mixer's inputs for a finished recording of `videoRecordDuration` s: one
// clip per start entry with gain 1 and the file `clipPath(soundId)`, one stop
// per stop entry, 22050 Hz. A record without clips yields sound 0 from time 0
// with `sound0Duration` (or kSilentRecordingSoundLength without a player), so
// every movie gets a track.
SoundMixInputs soundMixInputsForRecord(const MovieSoundRecord& record, float videoRecordDuration,
    std::optional<float> sound0Duration, const std::function<std::string(int32_t)>& clipPath,
    const std::string& outputPath);

} // namespace runtime
