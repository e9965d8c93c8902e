/*
 * Checks the pause arithmetic and the interval queries against fixed dates, with no clock
 * involved. One test walks a single object through a table of steps, so each row depends on the
 * rows before it. The other asks for lengths before and after an end is set.
 */
#include "clients/analytics/TallySessionTimes.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// 2013-01-01 00:00:00 UTC.
constexpr os::Date Start = os::Date::fromUnixTime(1356998400);

TEST(TallySessionTimes, PausesAddUpOnlyWhenResumed)
{
    struct Step {
        char action; // 'p' pause, 'r' resume
        double at;   // seconds after the start
        bool resumed;
        int64_t total;
    };
    // The last pause adds 10 to 10.25, or 250 ms, to the 1500 already counted.
    const std::vector<Step> steps = {
        {'r', 1, false, 0},     // nothing to resume
        {'p', 2, false, 0},     // a pause starts
        {'p', 3, false, 0},     // a second pause moves its start
        {'r', 4.5, true, 1500}, // 3 to 4.5
        {'r', 6, false, 1500},  // resumed already
        {'p', 10, false, 1500},
        {'r', 10.25, true, 1750},
    };
    TallySessionTimes times(Start, std::nullopt, std::nullopt, 0);
    for (const Step& step : steps) {
        os::Date at = Start.addingSeconds(step.at);
        if (step.action == 'p') {
            times.pause(at);
            EXPECT_EQ(times.pauseTime(), at) << step.at;
        } else {
            EXPECT_EQ(times.resume(at), step.resumed) << step.at;
            EXPECT_FALSE(times.pauseTime()) << step.at;
        }
        EXPECT_EQ(times.totalPauseIntervalMillis(), step.total) << step.at;
    }
}

TEST(TallySessionTimes, LengthNeedsAnEnd)
{
    TallySessionTimes times(Start, std::nullopt, std::nullopt, 0);
    // -1 marks a session without an end, while the time since the start can be asked at any
    // moment.
    EXPECT_EQ(times.sessionLength(), -1);
    EXPECT_EQ(times.timeIntervalSinceSessionStart(Start.addingSeconds(2.5)), 2500);
    times.setEndTime(Start.addingSeconds(61));
    EXPECT_EQ(times.sessionLength(), 61000);
}

}
