/*
 * Checks the marker and change event logs and the conversion of a movie sound record into mixer
 * inputs. The log tests push entries and collect what the walk over them reports, through
 * callbacks that append to a list. The record tests build a record by hand or through the append
 * functions, convert it, and compare the resulting clips and stops. Both kinds of container are
 * also filled to capacity to see that one more entry is refused.
 */
#include "runtime/platform/movie_sound_record.h"

#include "runtime/platform/event_logs.h"

#include <gtest/gtest.h>

#include <set>

namespace runtime {
namespace {

// Gives each id its own path, so a path comparison also shows which id the conversion asked for.
std::string voicePath(int32_t id)
{
    return "/bundle/voice" + std::to_string(id) + ".wav";
}

TEST(EventLogs, Marker255StopsAllAndLaterCodesAreIgnored)
{
    struct Case {
        const char* name;
        std::vector<int32_t> codes;
        std::vector<std::string> expected;
    };
    // In the first case 14 and 3 are reported, 255 ends the walk, and the second 14 and the 7 are
    // dropped.
    const Case cases[] = {
        {"codes before 255 stop their sounds", {14, 3, 255, 14, 7}, {"stop 14", "stop 3", "stop all"}},
        {"255 first", {255, 14}, {"stop all"}},
        {"no 255", {14}, {"stop 14"}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkerEventLog log;
        // Pushing succeeds even for codes after a 255; they are skipped only when the log is
        // walked.
        for (int32_t code : c.codes)
            ASSERT_TRUE(pushMarkerEntry(log, code, 12.5));
        std::vector<std::string> done;
        forEachMarker(
            log, [&] { done.push_back("stop all"); },
            [&](int32_t id) { done.push_back("stop " + std::to_string(id)); });
        EXPECT_EQ(done, c.expected);
    }
}

TEST(EventLogs, PushesStampTheClockAndStopAtCapacity)
{
    ChangeEventLog changes;
    MarkerEventLog markers;
    for (int i = 0; i < kEventLogCapacity; ++i)
        ASSERT_TRUE(pushChangeEntry(changes, i, 1.0 + i));
    EXPECT_FALSE(pushChangeEntry(changes, 99, 0.0));
    EXPECT_EQ(changes.count, kEventLogCapacity);
    // The last accepted push has i = 31 and time 1.0 + 31, so this also pins the capacity to 32
    // and shows that the refused push at 0.0 overwrote nothing.
    EXPECT_EQ(changes.time[31], 32.0);
    std::vector<int32_t> started;
    forEachChange(changes, [&](int32_t id) { started.push_back(id); });
    EXPECT_EQ(started.size(), std::size_t(kEventLogCapacity));
    EXPECT_EQ(started.back(), 31);

    // Puts an entry in the marker log too, so that the reset has something to clear in both.
    pushMarkerEntry(markers, 255, 2.0);
    resetEventLogs(changes, markers);
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(markers.count, 0);
}

TEST(MovieSoundRecord, EmptyRecordGivesSound0FromTheStart)
{
    MovieSoundRecord record;
    // One pass with a player's length of 2.5 and one with no player, which falls back to 1.0.
    for (auto [playerLength, expectedLength] :
        {std::pair{std::optional<float>(2.5f), 2.5f}, std::pair{std::optional<float>(), 1.0f}}) {
        SoundMixInputs inputs = soundMixInputsForRecord(record, 6.0f, playerLength, voicePath, "/docs/t.wav");
        ASSERT_EQ(inputs.clips.size(), 1u);
        const SoundMixClip& clip = inputs.clips[0];
        EXPECT_EQ(clip.path, voicePath(0));
        EXPECT_EQ(clip.soundId, 0);
        EXPECT_EQ(clip.startTime, 0.0f);
        EXPECT_EQ(clip.startOffset, 0.0f);
        EXPECT_EQ(clip.endOffset, expectedLength);
        EXPECT_EQ(clip.gain, 1.0f);
        EXPECT_TRUE(inputs.stops.empty());
        EXPECT_EQ(inputs.outputRate, 22050);
        EXPECT_EQ(inputs.outputSeconds, 6.0f);
        EXPECT_EQ(inputs.outputPath, "/docs/t.wav");
    }
}

TEST(MovieSoundRecord, EntriesBecomeClipsAndStopsAndTheRecordNeverOverflows)
{
    MovieSoundRecord record;
    ASSERT_TRUE(appendSoundStart(record, 7, 0.0f, 0.8f, 2.0f));
    ASSERT_TRUE(appendSoundStart(record, 12, 1.5f, 0.0f, 1.2f));
    ASSERT_TRUE(appendSoundStop(record, 7, 0.9f));
    // The 9.0 offered for sound 0 must go unused: with two starts recorded, exactly two clips come
    // out.
    SoundMixInputs inputs = soundMixInputsForRecord(record, 3.0f, 9.0f, voicePath, "/t.wav");
    ASSERT_EQ(inputs.clips.size(), 2u);
    EXPECT_EQ(inputs.clips[0].path, voicePath(7));
    EXPECT_EQ(inputs.clips[0].startOffset, 0.8f);
    EXPECT_EQ(inputs.clips[0].endOffset, 2.0f);
    EXPECT_EQ(inputs.clips[1].soundId, 12);
    EXPECT_EQ(inputs.clips[1].startTime, 1.5f);
    ASSERT_EQ(inputs.stops.size(), 1u);
    EXPECT_EQ(inputs.stops[0].soundId, 7);
    EXPECT_EQ(inputs.stops[0].time, 0.9f);

    // Two starts are already in, so counting from 2 adds the 510 that fill the record.
    for (int i = 2; i < kMovieSoundRecordCapacity; ++i)
        ASSERT_TRUE(appendSoundStart(record, 1, float(i), 0.0f, 1.0f));
    EXPECT_FALSE(appendSoundStart(record, 1, 999.0f, 0.0f, 1.0f));
    EXPECT_EQ(record.VideoSoundNum, kMovieSoundRecordCapacity);
    // Counts from 1 because one stop is already in; the full start list does not keep stops from
    // being added.
    for (int i = 1; i < kMovieSoundRecordCapacity; ++i)
        ASSERT_TRUE(appendSoundStop(record, 1, float(i)));
    EXPECT_FALSE(appendSoundStop(record, 1, 999.0f));
    // A full record converts without losing an entry; the empty optional has no effect here, since
    // there are clips.
    EXPECT_EQ(
        soundMixInputsForRecord(record, 3.0f, {}, voicePath, "").clips.size(), std::size_t(kMovieSoundRecordCapacity));
}

} // namespace
} // namespace runtime
