#include "display/display_frame_clock.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayFrameClock, DurationsCountFromTheStartAndStartingKeepsThem)
{
    DisplayFrameClock clock;
    clock.start(100);
    clock.tick(100.5);
    EXPECT_FLOAT_EQ(clock.currentDuration, 0.5f);
    EXPECT_FLOAT_EQ(clock.step(), 0.5f);
    clock.tick(100.75);
    EXPECT_FLOAT_EQ(clock.prevDuration, 0.5f);
    EXPECT_FLOAT_EQ(clock.step(), 0.25f);

    // A restart moves the times; the first frame after it steps from the
    // restart, not from the old frame.
    clock.start(200);
    EXPECT_FLOAT_EQ(clock.currentDuration, 0.75f);
    clock.tick(200.1);
    EXPECT_FLOAT_EQ(clock.prevDuration, 0.0f);
    EXPECT_NEAR(clock.currentDuration, 0.1f, 1e-5);
}

}
