#pragma once

// The sound track of a recorded movie: the recording's sound record mixed
// into "rs_movie_sound.wav" (8-bit mono, 22050 Hz) from the voices' WAV
// files, then converted into "preview.caf", which the movie writer copies
// into the movie. A voice file that is missing or damaged, or a conversion
// that fails, leaves no track (the movie is finished without sound) and says
// so in the log; it never ends the process.

#include "runtime/platform/movie_sound_record.h"
#include "runtime/platform/sound_mixer.h"

#include <optional>
#include <string>

// File names in Documents.
inline constexpr const char* kMovieSoundWavName = "rs_movie_sound.wav";
inline constexpr const char* kMovieSoundCafName = "preview.caf";

// The WAV file of sound `id` (its name in voiceNames, type "wav"), or an
// empty path when the slot has no name or the bundle lacks the file.
std::string voiceWavPath(int32_t id);

// Mixes `record` into a track of `seconds` at `wavPath`. A record without
// clips becomes sound 0 from time 0 for `sound0Duration` (1 s without one).
// On failure logs "cannot make the movie sound track: <why>" and leaves no
// file at `wavPath`.
runtime::SoundMixResult mixMovieSoundRecord(const runtime::MovieSoundRecord& record, float seconds,
    std::optional<float> sound0Duration, const std::string& wavPath);

// Converts the WAV track into an 8-bit CAF file at 22050 Hz with the
// source's channels. An existing file at `cafPath` is removed first ("exists
// %s", then "REMOVE outCafPath SCCS" or "REMOVE outCafPath FAILED"). Returns
// 0 when the whole file was converted, 1 on any failure (logged).
int convertWav(const std::string& wavPath, const std::string& cafPath);
