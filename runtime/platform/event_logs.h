#pragma once

// The sound events of one animation update. The animation director writes
// the sounds to start into the ChangeEventLog and the stop orders into the
// MarkerEventLog; after drawing, the display reads both and starts and stops
// its sound players. Both logs are emptied at the start of every update.

#include <algorithm>
#include <cstdint>
#include <span>

namespace runtime {

inline constexpr int kEventLogCapacity = 32;
// Marker code that stops every voice; any other code stops the sound with that id.
inline constexpr int32_t kMarkerStopAllVoices = 255;

struct ChangeEventLog {
    int32_t count = 0;                     // entries pushed during the current update
    int32_t sound[kEventLogCapacity] = {}; // sound id to start (index into the 32 voice slots)
    double time[kEventLogCapacity] = {};   // eventClock when pushed
};

struct MarkerEventLog {
    int32_t count = 0;                    // entries pushed during the current update
    int32_t code[kEventLogCapacity] = {}; // kMarkerStopAllVoices or a sound id to stop
    double time[kEventLogCapacity] = {};  // eventClock when pushed
};

// Empties both logs; the director does this at the start of every update.
inline void resetEventLogs(ChangeEventLog& changes, MarkerEventLog& markers)
{
    changes.count = 0;
    markers.count = 0;
}

namespace detail {
template<typename Log>
bool pushEntry(Log& log, int32_t (Log::*values)[kEventLogCapacity], int32_t value, double clock)
{
    if (log.count < 0 || log.count >= kEventLogCapacity)
        return false;
    (log.*values)[log.count] = value;
    log.time[log.count] = clock;
    ++log.count;
    return true;
}
} // namespace detail

// Appends (value, eventClock) as the next entry. An update pushes at most a
// handful of entries; a push into a full log is dropped and returns false.
inline bool pushChangeEntry(ChangeEventLog& log, int32_t sound, double eventClock)
{
    return detail::pushEntry(log, &ChangeEventLog::sound, sound, eventClock);
}
inline bool pushMarkerEntry(MarkerEventLog& log, int32_t code, double eventClock)
{
    return detail::pushEntry(log, &MarkerEventLog::code, code, eventClock);
}

// The logs of the current update, emptied at its start and read by the
// display after drawing.
extern ChangeEventLog changeEventLog;
extern MarkerEventLog markerEventLog;
// Absolute seconds: the touch record's time, copied at the start of every
// update; it stamps every entry of that update.
extern double eventClock;
// The sound id the director pushed last (a change, ambient or movement
// sound), -1 at start.
extern int32_t lastChangeSound;
// The sound pushChangeEvent chose last, -1 at start. The next change sound
// differs from it, also when ambient or movement sounds came between.
extern int32_t lastChangeEventSound;

// The change sounds of an expression (expression index, item index + 16).
std::span<const int32_t> changeSoundCandidates(int32_t expression);

// Draws candidates[rand() % n] until the value differs from `current`. A list
// with no other value keeps `current` without drawing, so the loop always
// ends.
int32_t drawValueOtherThan(std::span<const int32_t> candidates, int32_t current);

// Picks the sound of a change into `expression` (reseeding first), never the
// change sound pushed last; logs "start change void <id>" and pushes it.
void pushChangeEvent(int32_t expression);

// Starts a new idle interval of the director (4 to 8 s from its current
// time, reseeding first) and pushes kMarkerStopAllVoices.
void pushMarkerEvent();

// The display's stop step: walks the markers in order, calls stopSound(id)
// for each code until the first kMarkerStopAllVoices, then calls stopAll()
// once and ignores the rest of the log.
template<typename StopAll, typename StopSound>
void forEachMarker(const MarkerEventLog& log, StopAll&& stopAll, StopSound&& stopSound)
{
    int count = std::clamp(log.count, 0, kEventLogCapacity);
    for (int i = 0; i < count; ++i) {
        if (log.code[i] == kMarkerStopAllVoices) {
            stopAll();
            return;
        }
        stopSound(log.code[i]);
    }
}

// The display's start step: calls startSound(id) for every change in order.
template<typename StartSound>
void forEachChange(const ChangeEventLog& log, StartSound&& startSound)
{
    int count = std::clamp(log.count, 0, kEventLogCapacity);
    for (int i = 0; i < count; ++i)
        startSound(log.sound[i]);
}

} // namespace runtime
