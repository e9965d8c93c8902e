/*
 * Feeds tick times to a MovieFrameClock and checks which become frames, their millisecond stamps
 * and when the movie is full. The first test goes through run, which asks frameDue before
 * appending; the second appends directly, so only the limits matter there.
 */
#include "display/movie_frame_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Frame {
    double at;    // seconds after the start
    bool taken;   // whether the frame is taken
    int64_t time; // its time in ms when taken
};

// Ticks at the given times; every tick that is due is appended.
std::vector<Frame> run(const std::vector<double>& ticks)
{
    // With a start other than 0, 1000.06 - 1000 is only nearly 0.06 until the clock narrows it to
    // float.
    const double start = 1000.0;
    MovieFrameClock clock;
    clock.start(start);
    std::vector<Frame> frames;
    for (double t : ticks) {
        const bool due = clock.frameDue(start + t);
        frames.push_back({t, due, due ? clock.frameTimeMs(start + t) : -1});
        if (due)
            clock.frameAppended(start + t);
    }
    return frames;
}

TEST(MovieFrameClock, FramesAreSpacedAndStampedInMilliseconds)
{
    struct Case {
        const char* name;
        std::vector<double> ticks;
        std::vector<int64_t> times; // of the frames taken, in order
    };
    // In the second case the frame at 0.02 is stamped 0, but spacing counts from 0.02, so 0.07 is
    // too early and 0.08 is due.
    const Case cases[] = {
        {"first frame at once", {0.0, 0.05, 0.06, 0.1, 0.12, 0.5}, {0, 60, 120, 500}},
        {"first frame within 2/75 s", {0.02, 0.07, 0.08}, {0, 80}},
        {"a late first frame waits for 0.06 s", {0.03, 0.05, 0.061}, {61}},
        {"sixty frames a second give about fifteen", {0, 1 / 60.0, 2 / 60.0, 3 / 60.0, 4 / 60.0, 5 / 60.0}, {0, 66}},
    };
    for (const Case& c : cases) {
        std::vector<int64_t> times;
        for (const Frame& f : run(c.ticks))
            if (f.taken)
                times.push_back(f.time);
        EXPECT_EQ(times, c.times) << c.name;
    }
}

TEST(MovieFrameClock, AMovieEndsAfter225FramesOrFifteenSeconds)
{
    MovieFrameClock clock;
    clock.start(0);
    // The 224th frame lies at 13.44 s, so the next one ends the movie by count, before 15 s.
    for (int k = 0; k < 224; ++k)
        clock.frameAppended(0.06 * (k + 1));
    EXPECT_FALSE(clock.limitReached());
    clock.frameAppended(13.5);
    EXPECT_TRUE(clock.limitReached());

    MovieFrameClock slow;
    slow.start(0);
    slow.frameAppended(15.0);
    EXPECT_FALSE(slow.limitReached());
    slow.frameAppended(15.1);
    EXPECT_TRUE(slow.limitReached());
}

} // namespace
