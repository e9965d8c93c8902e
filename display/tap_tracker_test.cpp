/*
 * Checks that a touch counts as a tap only while its summed path stays within the limit.
 */
#include "display/tap_tracker.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

TEST(TapTracker, ATouchIsATapWhileItsPathStaysShort)
{
    struct Case {
        std::vector<std::pair<float, float>> moves;
        bool tap;
    };
    // In the last case the 0.1 move resets the path to 0, but only begin could prepare a tap
    // again.
    const Case cases[] = {
        {{}, true}, {{{0.03f, 0.04f}}, true},     // 0.05
        {{{0.03f, 0.04f}, {0.02f, 0.0f}}, true},  // 0.07
        {{{0.03f, 0.04f}, {0.0f, 0.04f}}, false}, // 0.09
        {{{0.1f, 0.0f}, {-0.01f, 0.0f}}, false},  // lost at once, not regained
    };
    for (const Case& c : cases) {
        TapTracker tap;
        tap.begin();
        for (auto [dx, dy] : c.moves)
            tap.move(dx, dy);
        EXPECT_EQ(tap.end(), c.tap) << c.moves.size();
        // The first end cleared the flag.
        EXPECT_FALSE(tap.end());
    }
}

}
