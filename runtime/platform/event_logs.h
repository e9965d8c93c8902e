#pragma once

// The sound events of one animation update. The animation director writes
// the sounds to start into the ChangeEventLog and the stop orders into the
// MarkerEventLog; after drawing, the display reads both and starts and stops
// its sound players. Both logs are emptied at the start of every update.

#include <algorithm>
#include <cstdint>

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
