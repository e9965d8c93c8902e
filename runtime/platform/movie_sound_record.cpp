/*
 * Fills a fixed-size log of sound starts and stops and turns it into the mixer's inputs. Each
 * append function writes an entry's fields at the slot its own counter names and raises that
 * counter last, so starts and stops fill up independently. The conversion reads the same counters
 * and copies the entries in the order they were appended, without changing the record.
 */
#include "runtime/platform/movie_sound_record.h"

#include <algorithm>

namespace runtime {

namespace {
constexpr int32_t kMovieTrackRate = 22050;

// Bounds a stored counter before it drives a loop over the arrays: -1 gives 0 and 600 gives 512.
int entries(int32_t count)
{
    return std::clamp(count, 0, kMovieSoundRecordCapacity);
}
} // namespace

bool appendSoundStart(MovieSoundRecord& record, int32_t soundId, float start, float startHead, float duration)
{
    int i = record.VideoSoundNum;
    if (i < 0 || i >= kMovieSoundRecordCapacity)
        return false;
    record.VideoSoundId[i] = soundId;
    record.VideoSoundStart[i] = start;
    record.VideoSoundStartHead[i] = startHead;
    record.VideoSoundDuration[i] = duration;
    record.VideoSoundNum = i + 1;
    return true;
}

bool appendSoundStop(MovieSoundRecord& record, int32_t soundId, float time)
{
    int i = record.VideoSoundStopNum;
    if (i < 0 || i >= kMovieSoundRecordCapacity)
        return false;
    record.VideoSoundStopId[i] = soundId;
    record.VideoSoundStop[i] = time;
    record.VideoSoundStopNum = i + 1;
    return true;
}

SoundMixInputs soundMixInputsForRecord(const MovieSoundRecord& record, float videoRecordDuration,
    std::optional<float> sound0Duration, const std::function<std::string(int32_t)>& clipPath,
    const std::string& outputPath)
{
    SoundMixInputs inputs;
    inputs.outputRate = kMovieTrackRate;
    inputs.outputSeconds = videoRecordDuration;
    inputs.outputPath = outputPath;
    int clips = entries(record.VideoSoundNum);
    // Returns before the stops are copied, so a record holding only stops yields sound 0 and no
    // stop.
    if (clips == 0) {
        float length = sound0Duration.value_or(kSilentRecordingSoundLength);
        inputs.clips.push_back({clipPath(0), 0, 1.0f, 0.0f, 0.0f, length});
        return inputs;
    }
    // The duration goes in as the clip's end offset, a position in the sound: a head of 0.8 and a
    // duration of 2.0 leave 1.2 s between the offsets.
    for (int i = 0; i < clips; ++i)
        inputs.clips.push_back({clipPath(record.VideoSoundId[i]), record.VideoSoundId[i], 1.0f,
            record.VideoSoundStart[i], record.VideoSoundStartHead[i], record.VideoSoundDuration[i]});
    for (int i = 0, stops = entries(record.VideoSoundStopNum); i < stops; ++i)
        inputs.stops.push_back({record.VideoSoundStopId[i], record.VideoSoundStop[i]});
    return inputs;
}

} // namespace runtime
