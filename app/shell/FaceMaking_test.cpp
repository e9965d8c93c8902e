/*
 * Checks which progress codes move the face's progress value, and that a reset brings it back to 0
 * from each.
 */
#include "app/shell/FaceMaking.h"

#include <gtest/gtest.h>

namespace {

TEST(FaceMaking, ProgressCodesSetTheirValues)
{
    struct Case {
        int32_t code;
        float progress; // after 0.5 was set
    };
    const Case cases[] = {
        {1, 0.3f},
        {2, 0.5f},
        {3, 0.7f},
        {4, 0.8f},
        {5, 0.95f},
        {0, 0.5f},
        {6, 0.5f},
        {-1, 0.5f},
        {-2, 0.5f},
    };
    for (const Case& c : cases) {
        FaceMaking flow;
        // Code 2 leaves 0.5 behind, so a code without a value, such as 6 or -1, must still read
        // 0.5.
        flow.synthesisProcessChanged(2);
        flow.synthesisProcessChanged(c.code);
        EXPECT_EQ(flow.progressValue(), c.progress) << c.code;
        flow.resetProgress();
        EXPECT_EQ(flow.progressValue(), 0);
    }
}

}
