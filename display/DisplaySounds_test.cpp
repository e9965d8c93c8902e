/*
 * Checks the voices from event logs to finished sound track. Small helpers build logs and flatten
 * the record into comparable lists; the fixture writes test voices, prepares the players and moves
 * a virtual clock together with the movie time. The first tests cover live playing and the two
 * recording behaviours, chosen by flipping the system flag. The later ones mix a record into a WAV
 * and compare it sample by sample with a second, plainly written mixer, then convert it to CAF and
 * try the failing cases.
 */
#include "display/DisplaySounds.h"

#include "display/movie_soundtrack.h"
#include "display/voice_test_fixture.h"

#include "os/core/Clock.h"
#include "os/core/log.h"
#include "os/data/TemporaryHome.h"
#include "os/media/AudioPlayer.h"
#include "tests/support/faces/face_player_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace display_test {
namespace {

using runtime::ChangeEventLog;
using runtime::MarkerEventLog;

ChangeEventLog changes(std::initializer_list<int32_t> ids)
{
    ChangeEventLog log;
    for (int32_t id : ids)
        runtime::pushChangeEntry(log, id, 0);
    return log;
}

MarkerEventLog markers(std::initializer_list<int32_t> codes)
{
    MarkerEventLog log;
    for (int32_t code : codes)
        runtime::pushMarkerEntry(log, code, 0);
    return log;
}

// Times compare exactly, without tolerance. The tests use binary fractions such as 0.25, 1.5 and
// 8.5, which a float holds exactly, so adding them up brings no rounding.
struct Start {
    int id;
    float start, head;
    bool operator==(const Start&) const = default;
};
struct Stop {
    int id;
    float time;
    bool operator==(const Stop&) const = default;
};

// Reads only the first `VideoSoundNum` entries, as the count alone says how much of the arrays is
// in use: starting a recording resets the counts and leaves the old entries behind them.
std::vector<Start> starts(const runtime::MovieSoundRecord& r)
{
    std::vector<Start> out;
    for (int i = 0; i < r.VideoSoundNum; ++i)
        out.push_back({r.VideoSoundId[i], r.VideoSoundStart[i], r.VideoSoundStartHead[i]});
    return out;
}

std::vector<Stop> stops(const runtime::MovieSoundRecord& r)
{
    std::vector<Stop> out;
    for (int i = 0; i < r.VideoSoundStopNum; ++i)
        out.push_back({r.VideoSoundStopId[i], r.VideoSoundStop[i]});
    return out;
}

class DisplaySoundsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The voices must be written before `prepare`, which opens the players and takes their
        // lengths.
        ASSERT_TRUE(writeTestVoices(bundle));
        systemVersionAbove4 = true;
        sounds.prepare();
    }
    void TearDown() override
    {
        // Players, names and the system flag are global and would leak into the next test.
        // Clearing them here also releases the players before the fixture's clock and bundle
        // folder go.
        voicePlayers = {};
        voiceNames = {};
        systemVersionAbove4 = false;
    }
    // A slot without a player counts as not playing.
    bool playing(int id) const { return DisplaySounds::player(id) && DisplaySounds::player(id)->isPlaying(); }
    // The clock and the display's movie time move on together.
    void advance(double seconds)
    {
        time.advance(seconds);
        movieTime += float(seconds);
    }

    // The order matters: `bundle` is taken from `home`, and `bundleScope` from `bundle`.
    os::TemporaryHome home;
    std::filesystem::path bundle = home.path();
    runtime::test::BundleScope bundleScope{bundle};
    os::VirtualClockScope time;
    DisplaySounds sounds;
    float movieTime = 0;
};

TEST_F(DisplaySoundsTest, ChangesStartTheirSoundsAndMarkersStopThem)
{
    EXPECT_NEAR(sounds.soundDuration(1), 2.0, 0.05);
    // Slot 20 has no player, so its length is 0.
    EXPECT_EQ(sounds.soundDuration(20), 0.0f);

    sounds.playSounds(changes({1, 2}), 0);
    EXPECT_TRUE(playing(1) && playing(2));
    advance(0.5);
    // A sound still playing is not restarted.
    sounds.playSounds(changes({1}), 0);
    // A restart would have put the position back to 0.
    EXPECT_NEAR(DisplaySounds::player(1)->currentTime(), 0.5, 1e-6);

    sounds.stopSounds(markers({2}), 0);
    EXPECT_TRUE(playing(1));
    EXPECT_FALSE(playing(2));

    // 255 stops everything; what follows it in the log is not read.
    sounds.playSounds(changes({2, 3}), 0);
    sounds.stopSounds(markers({255, 3}), 0);
    EXPECT_FALSE(playing(1) || playing(2) || playing(3));
    // Out-of-range ids and sounds without files do nothing.
    sounds.playSounds(changes({-1, 31, 40}), 0);
    // -1 and 40 lie outside the slots 0 to 31. Nothing is expected afterwards; the calls just have
    // to return without touching a slot.
    sounds.stopSounds(markers({-1, 40}), 0);
}

TEST_F(DisplaySoundsTest, ARecordingOnACurrentSystemRecordsWhatReallyStartsAndStops)
{
    sounds.playSounds(changes({3}), 0);
    advance(0.25);
    sounds.beginRecording();
    // Movie time counts from the start of the recording, so the 0.25 s played before it are
    // dropped here and survive only as the clip's head.
    movieTime = 0;
    // The sound already playing is a clip from time 0 at its position.
    EXPECT_EQ(starts(sounds.record()), (std::vector<Start>{{3, 0.0f, 0.25f}}));
    EXPECT_TRUE(playing(3));

    advance(1.0);
    // Adds one start, not three: sound 3 is still playing, and the second 1 finds its sound just
    // started.
    sounds.playSounds(changes({1, 3, 1}), movieTime);
    advance(0.5);
    // Sound 2 is not playing, so its marker leaves no stop in the record.
    sounds.stopSounds(markers({1, 2}), movieTime);
    advance(0.5);
    // Sound 1 was stopped at 1.5, so the 255 logs a stop for sound 3 alone, at 2.0.
    sounds.stopSounds(markers({255, 0}), movieTime);
    EXPECT_EQ(starts(sounds.record()), (std::vector<Start>{{3, 0.0f, 0.25f}, {1, 1.0f, 0.0f}}));
    EXPECT_EQ(stops(sounds.record()), (std::vector<Stop>{{1, 1.5f}, {3, 2.0f}}));
}

TEST_F(DisplaySoundsTest, ARecordingOnAnOlderSystemPlaysNothingAndRecordsWhatWouldSound)
{
    // Flipped after `prepare` has run in `SetUp`, so the sound lengths that decide what would
    // still sound are known.
    systemVersionAbove4 = false;
    sounds.beginRecording();
    sounds.playSounds(changes({0}), 0.5f);
    EXPECT_FALSE(playing(0));
    EXPECT_EQ(starts(sounds.record()), (std::vector<Start>{{0, 0.5f, 0.0f}}));
    // Sound 0 lasts 1 s: a 255 while it would sound records its stop...
    sounds.stopSounds(markers({255}), 1.0f);
    // Started at 0.5 and asked at 1.0, the sound has run 0.5 of its 1 s.
    EXPECT_EQ(stops(sounds.record()), (std::vector<Stop>{{0, 1.0f}}));
    // ...and one after its length has passed records nothing.
    sounds.playSounds(changes({0}), 2.0f);
    // 1.5 s after the start at 2.0 the 1 s sound is over, so the list of stops stays as it was.
    sounds.stopSounds(markers({255}), 3.5f);
    EXPECT_EQ(stops(sounds.record()), (std::vector<Stop>{{0, 1.0f}}));
}

// The reference mix of 8-bit clips: each clip's bytes from its start offset,
// laid at its start time, up to its full length or the first unused stop
// of its sound inside that span (its last sample included), summed around
// 128 and clamped.
std::vector<uint8_t> referenceMix(const runtime::MovieSoundRecord& record, float seconds)
{
    const int rate = 22050;
    // One sample more than the length, so that the end point is included: 10 s give 220501
    // samples.
    const int64_t n = int64_t(float(rate) * seconds) + 1;
    // Summed as int and clamped once at the end; clamping after each clip would make the result
    // depend on their order.
    std::vector<int> sum(size_t(n), 0);
    // Each stop cuts one clip only; otherwise two overlapping clips of the same sound would both
    // end at a single stop.
    std::vector<bool> used(size_t(record.VideoSoundStopNum), false);
    for (int i = 0; i < record.VideoSoundNum; ++i) {
        const int id = record.VideoSoundId[i];
        const std::vector<uint8_t> clip = wavBytes(voiceWavPath(id));
        const double start = record.VideoSoundStart[i];
        // A clip that begins part way in has only the rest of its sound left: 2 s with a head of
        // 0.25 end 1.75 s after the start.
        double end = start + record.VideoSoundDuration[i] - record.VideoSoundStartHead[i];
        for (int j = 0; j < record.VideoSoundStopNum; ++j) {
            if (!used[size_t(j)] && record.VideoSoundStopId[j] == id && record.VideoSoundStop[j] > start &&
                record.VideoSoundStop[j] < end) {
                used[size_t(j)] = true;
                end = record.VideoSoundStop[j];
                break;
            }
        }
        const int64_t head = std::llround(record.VideoSoundStartHead[i] * rate);
        const int64_t at = std::llround(start * rate);
        // A clip from 1.0 to 1.5 covers 11025 steps and so 11026 samples, with the one at the stop
        // itself included.
        const int64_t count = std::llround((end - start) * rate) + 1;
        // Ends at whichever comes first: the clip's span, its file's data or the end of the track.
        // Sound 3 at 8.5 s is cut by the last.
        for (int64_t k = 0; k < count && head + k < int64_t(clip.size()) && at + k < n; ++k)
            sum[size_t(at + k)] += int(clip[size_t(head + k)]) - 128;
    }
    std::vector<uint8_t> out;
    // 128 is silence in unsigned 8-bit samples. Two samples of 200 add up to 72 + 72 + 128 = 272,
    // which is clamped to 255.
    for (int v : sum)
        out.push_back(uint8_t(std::clamp(v + 128, 0, 255)));
    return out;
}

TEST_F(DisplaySoundsTest, ATenSecondRecordingMixesItsClipsIntoTheTrackAndAnEightBitCaf)
{
    // Sound 1 at 1 s, stopped at 1.5 s and started again at 2 s (the stop
    // cuts only the first clip); sound 2 at 3.5 s, stopped at 4 s; sound 3
    // at 8.5 s, which runs past the end at 10 s; sound 1 once more at 7 s.
    sounds.beginRecording();
    // Sound 1 lasts 2 s, so its run from 2 s is over at 4 s and the start at 7 s is a new clip,
    // not a repeat that would be ignored.
    const struct {
        float at;
        std::initializer_list<int32_t> start;
        std::initializer_list<int32_t> stop;
    } frames[] = {{1.0f, {1}, {}}, {1.5f, {}, {1}}, {2.0f, {1}, {}}, {3.5f, {2}, {}}, {4.0f, {}, {2}}, {7.0f, {1}, {}},
        {8.5f, {3}, {}}};
    float now = 0;
    for (const auto& f : frames) {
        // `at` is absolute, so the clock moves by the difference from the previous frame.
        advance(f.at - now);
        now = f.at;
        sounds.stopSounds(markers(f.stop), now);
        sounds.playSounds(changes(f.start), now);
    }
    sounds.endRecording();
    const runtime::MovieSoundRecord record = sounds.record();
    EXPECT_EQ(starts(record),
        (std::vector<Start>{{1, 1.0f, 0.0f}, {1, 2.0f, 0.0f}, {2, 3.5f, 0.0f}, {1, 7.0f, 0.0f}, {3, 8.5f, 0.0f}}));
    EXPECT_EQ(stops(record), (std::vector<Stop>{{1, 1.5f}, {2, 4.0f}}));

    const std::string wav = (home.path() / kMovieSoundWavName).string();
    const std::string caf = (home.path() / kMovieSoundCafName).string();
    ASSERT_EQ(mixMovieSoundRecord(record, 10.0f, std::nullopt, wav), runtime::SoundMixResult::ok);
    int rate = 0;
    const std::vector<uint8_t> mixed = wavBytes(wav, &rate);
    EXPECT_EQ(rate, 22050);
    const std::vector<uint8_t> expected = referenceMix(record, 10.0f);
    ASSERT_EQ(mixed.size(), expected.size());
    EXPECT_TRUE(mixed == expected);

    EXPECT_EQ(convertWav(wav, caf), 0);
    SF_INFO info{};
    SNDFILE* file = sf_open(caf.c_str(), SFM_READ, &info);
    ASSERT_TRUE(file);
    sf_close(file);
    // The WAV holds unsigned bytes around 128, the CAF signed ones, so the conversion changes the
    // sample format as well as the container.
    EXPECT_EQ(info.format, SF_FORMAT_CAF | SF_FORMAT_PCM_S8);
    EXPECT_EQ(info.samplerate, 22050);
    EXPECT_EQ(info.frames, sf_count_t(mixed.size()));
}

TEST_F(DisplaySoundsTest, ARecordWithoutClipsBecomesSoundZeroAndAMissingVoiceLeavesNoTrack)
{
    const std::string wav = (home.path() / kMovieSoundWavName).string();
    runtime::MovieSoundRecord empty;
    ASSERT_EQ(mixMovieSoundRecord(empty, 2.0f, sounds.soundDuration(0), wav), runtime::SoundMixResult::ok);
    // The expected clip is added only after the mix, so the mixer saw a record with no clips and
    // had to supply sound 0 from time 0 by itself.
    runtime::appendSoundStart(empty, 0, 0, 0, sounds.soundDuration(0));
    EXPECT_EQ(wavBytes(wav), referenceMix(empty, 2.0f));

    // The mixer reads the sound files itself, so deleting one makes it fail even though the
    // players were prepared earlier.
    std::filesystem::remove(bundle / "voice2.wav");
    runtime::MovieSoundRecord record;
    runtime::appendSoundStart(record, 1, 0.5f, 0, 2.0f);
    runtime::appendSoundStart(record, 2, 1.0f, 0, 1.5f);
    os::LogCapture log;
    EXPECT_EQ(mixMovieSoundRecord(record, 2.0f, std::nullopt, wav), runtime::SoundMixResult::fileOpenError);
    // The first mix wrote a track to this same path, so this also shows that a failed mix leaves
    // no older track behind to be taken for the new one.
    EXPECT_FALSE(std::filesystem::exists(wav));
    EXPECT_TRUE(log.contains("cannot make the movie sound track: a sound clip cannot be read"))
        << ::testing::PrintToString(log.lines());
    // With no WAV to read, the conversion reports 1 instead of 0.
    EXPECT_EQ(convertWav(wav, (home.path() / kMovieSoundCafName).string()), 1);
}

} // namespace
} // namespace display_test
