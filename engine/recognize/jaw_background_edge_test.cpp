#include "engine/recognize/jaw_background_edge.h"

#include "engine/recognize/recognition_state.h"
#include "engine/recognize/recognition_test_record.h"
#include "engine/recognize/stage1_test_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

namespace engine {
namespace {

using stage1_testing::packedColour;

const uint32_t kFaceSkin = packedColour(205, 150, 120);
const uint32_t kWallCream = packedColour(246, 242, 228);
const uint32_t kWallGrey = packedColour(150, 150, 150);
const uint32_t kDarkHair = packedColour(35, 28, 24);

using JawBackgroundEdgeTest = stage1_testing::RecognitionStateTest;

// A level face, eyes 0.18 of the crop apart, the mouth 0.2 below them: skin
// from column x 0.25 to 0.64 of the crop, over the whole height, and beside
// its right edge whatever the case puts there. The fitted jaw's right side
// (points 1 to 4) lies out at 0.70, its left side (0, 9 to 11) on the skin
// at 0.30.
TEST_F(JawBackgroundEdgeTest, ASideOverAPlainBackgroundMovesInToTheFaceEdge)
{
    constexpr float kFaceRight = 0.64f;
    struct Case {
        const char* what;
        // The colour of crop column c right of the face.
        std::function<uint32_t(int32_t)> beside;
        bool moves;
    };
    const Case cases[] = {
        {"a plain cream wall", [](int32_t) { return kWallCream; }, true},
        {"a plain wall with the picture's noise",
            [](int32_t c) { return c % 2 ? kWallCream : packedColour(236, 234, 222); }, true},
        {"flat dark hair, the real head beneath it", [](int32_t) { return kDarkHair; }, false},
        {"a busy wall", [](int32_t c) { return (c / 3) % 2 ? kWallCream : kWallGrey; }, false},
        {"a wall the colour of the skin", [](int32_t) { return packedColour(212, 160, 128); }, false},
        {"outside the picture", [](int32_t) { return packedColour(0, 0, 0, 0); }, false},
    };
    const float given[kJawPointCount][2] = {{0.30f, 0.66f}, {0.70f, 0.66f}, {0.70f, 0.55f}, {0.70f, 0.45f},
        {0.70f, 0.38f}, {0.62f, 0.30f}, {0.54f, 0.26f}, {0.46f, 0.26f}, {0.38f, 0.30f}, {0.30f, 0.38f}, {0.30f, 0.45f},
        {0.30f, 0.55f}};
    RecognitionState& state = testRecord();
    state.cropPacked512 = new uint32_t[kCropSide512 * kCropSide512];
    const float eyes[4] = {0.59f, 0.6f, 0.41f, 0.6f};
    std::copy(eyes, eyes + 4, state.cropEyePoints);
    state.prmBlocks[3][2][0] = 0.5f;
    state.prmBlocks[3][2][1] = 0.4f;
    const int32_t right = static_cast<int32_t>(kFaceRight * kCropSide512);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t y = 0; y < kCropSide512; ++y) {
            uint32_t* row = state.cropPacked512 + y * kCropSide512;
            for (int32_t x = 0; x < kCropSide512; ++x)
                row[x] = x < kCropSide512 / 4 ? kWallGrey : x < right ? kFaceSkin : c.beside(x);
        }
        float jaw[kJawPointCount][2];
        std::memcpy(jaw, given, sizeof jaw);
        const int32_t moved = pullJawSidesOffBackground(state, jaw);
        EXPECT_EQ(moved, c.moves ? 4 : 0);
        for (int32_t k = 0; k < kJawPointCount; ++k) {
            SCOPED_TRACE(testing::Message() << "point " << k);
            const bool rightSide = k >= 1 && k <= 4;
            if (c.moves && rightSide)
                EXPECT_NEAR(jaw[k][0], kFaceRight, 2.0f / kCropSide512);
            else
                EXPECT_EQ(jaw[k][0], given[k][0]);
            EXPECT_EQ(jaw[k][1], given[k][1]);
        }
    }
}

} // namespace
} // namespace engine
