#include "tools/train/stage1_training.h"

#include <gtest/gtest.h>

namespace train {
namespace {

TEST(BrowLift, DistanceAboveTheEyeWhereTheBrowCrossesItsLine)
{
    const std::vector<Point> brow = {{-2, 3}, {0, 4}, {2, 3.5f}};
    struct Case {
        Point eye, up;
        float lift;
    };
    const Case cases[] = {
        {{0, 0}, {0, 1}, 4.0f},       // straight above a brow point
        {{1, 0}, {0, 1}, 3.75f},      // between two brow points
        {{0, 1}, {0, 1}, 3.0f},       // the eye one higher
        {{5, 0}, {0, 1}, 3.5f},       // the line misses the brow: its nearest point
        {{0, 0}, {0.6f, 0.8f}, 4.0f}, // turned: misses the brow, whose nearest point is (2, 3.5)
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(browLift(c.eye, c.up, brow), c.lift, 1e-4f) << c.eye.x << "," << c.eye.y;
    }
}

} // namespace
} // namespace train
