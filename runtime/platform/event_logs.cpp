/*
 * Turns animation happenings into entries of two logs, which are globals defined here together
 * with the clock that stamps them. A change of expression selects a list of sounds, draws one that
 * differs from the previous change sound and logs it. A marker restarts the director's idle timing
 * and logs a stop for all voices. Both paths reseed the random source before drawing from it.
 */
#include "runtime/platform/event_logs.h"

#include <algorithm>

#include "engine/detect/random.h"
#include "os/core/log.h"
#include "runtime/platform/animation_director.h"
#include "runtime/platform/face_player.h"

namespace runtime {

ChangeEventLog changeEventLog;
MarkerEventLog markerEventLog;
double eventClock = 0;
int32_t lastChangeSound = -1;
int32_t lastChangeEventSound = -1;

namespace {

// The change sounds (sound ids) of the expressions named beside them.
constexpr int32_t kSoundsOf17And22[] = {8, 9, 10};
constexpr int32_t kSoundsOf18And23And25[] = {17, 18};
constexpr int32_t kSoundsOf20And27[] = {5, 6, 7};
constexpr int32_t kSoundsOf21[] = {7, 11};
constexpr int32_t kSoundsOf26[] = {5, 6, 7, 17, 18};
constexpr int32_t kSoundsOfOthers[] = {5, 6, 7, 10, 12, 13};

// The idle interval: 4 s plus up to 4 s more.
constexpr float kIdleIntervalBase = 4.0f;
constexpr float kIdleIntervalSpread = 4.0f;

} // namespace

// The span views a constant array with static storage, so it stays valid after the call.
std::span<const int32_t> changeSoundCandidates(int32_t expression)
{
    switch (expression) {
    case 17:
    case 22:
        return kSoundsOf17And22;
    case 18:
    case 23:
    case 25:
        return kSoundsOf18And23And25;
    case 20:
    case 27:
        return kSoundsOf20And27;
    case 21:
        return kSoundsOf21;
    case 26:
        return kSoundsOf26;
    default:
        return kSoundsOfOthers;
    }
}

int32_t drawValueOtherThan(std::span<const int32_t> candidates, int32_t current)
{
    // Also catches an empty list, so the modulo below never divides by zero.
    if (std::find_if(candidates.begin(), candidates.end(), [&](int32_t v) { return v != current; }) == candidates.end())
        return current;
    const int32_t count = int32_t(candidates.size());
    int32_t value;
    do
        value = candidates[size_t(engine::animationRand() % count)];
    while (value == current);
    return value;
}

void pushChangeEvent(int32_t expression)
{
    reseedRandom();
    // Lists overlap, so the last sound matters across expressions: after 7 for expression 20,
    // expression 21 with {7, 11} can only give 11.
    const int32_t sound = drawValueOtherThan(changeSoundCandidates(expression), lastChangeEventSound);
    lastChangeSound = sound;
    lastChangeEventSound = sound;
    os::logDebug("start change void %d", sound);
    pushChangeEntry(changeEventLog, sound, eventClock);
}

void pushMarkerEvent()
{
    reseedRandom();
    AnimationDirector& director = animationDirector;
    director.idleRunning = 1;
    // The idle interval runs on the director's animationTime, while the marker is stamped with
    // eventClock.
    director.idleStartTime = director.animationTime;
    director.idleInterval = kIdleIntervalBase + kIdleIntervalSpread * engine::animationUnit();
    pushMarkerEntry(markerEventLog, kMarkerStopAllVoices, eventClock);
}

} // namespace runtime
