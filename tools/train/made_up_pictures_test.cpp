#include "tools/train/made_up_pictures.h"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

namespace train {
namespace {

// Every kind comes out the same for a seed, sized as promised, with ink on
// its paper; another seed draws another picture.
TEST(MadeUpPictures, EveryKindRepeatsForASeedAndShowsSomething)
{
    for (int32_t index = 0; index < kMadeUpKinds; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(static_cast<int32_t>(madeUpKind(index)), index);
        const Photo a = madeUpPicture(1, index);
        EXPECT_GE(a.width, 300);
        EXPECT_LE(a.width, 1100);
        EXPECT_GE(a.height, 220);
        EXPECT_LE(a.height, 900);
        ASSERT_EQ(a.rgba.size(), static_cast<size_t>(a.width) * a.height * 4);
        EXPECT_EQ(madeUpPicture(1, index).rgba, a.rgba);
        EXPECT_NE(madeUpPicture(2, index).rgba, a.rgba);
        // Opaque, and more than a few gray levels: lines, text or shapes.
        std::set<int32_t> levels;
        bool opaque = true;
        for (size_t p = 0; p < a.rgba.size(); p += 4) {
            levels.insert((a.rgba[p] * 3 + a.rgba[p + 1] * 6 + a.rgba[p + 2]) / 40);
            opaque = opaque && a.rgba[p + 3] == 255;
        }
        EXPECT_TRUE(opaque);
        EXPECT_GE(levels.size(), 8u);
    }
}

} // namespace
} // namespace train
