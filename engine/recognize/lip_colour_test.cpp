#include "engine/recognize/lip_colour.h"

#include "engine/recognize/recognition_state.h"
#include "engine/recognize/recognition_test_record.h"
#include "engine/recognize/stage1_parts.h"
#include "engine/recognize/stage1_test_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace engine {
namespace {

using stage1_testing::packedColour;

const uint32_t kSkin = packedColour(224, 172, 145);
const uint32_t kLip = packedColour(196, 98, 104);
const uint32_t kPaleLip = packedColour(222, 160, 140);
const uint32_t kGap = packedColour(60, 30, 35);
const uint32_t kShadow = packedColour(150, 112, 94);
const uint32_t kLipLine = packedColour(70, 62, 60);
const uint32_t kPinkLip = packedColour(215, 140, 135);
const uint32_t kTeeth = packedColour(235, 230, 220);
const uint32_t kTongue = packedColour(200, 90, 100);
const uint32_t kInside = packedColour(90, 50, 50);

using LipColourTest = stage1_testing::RecognitionStateTest;

// The check on a crop of even skin with bands drawn across it, the eyes
// level and 0.18 of the crop apart around its middle (eye-frame m is then
// the row's distance below the eyes in eye distances, negative downward).
// A mouth the nets put off the lips moves to the lips' middle; one on them,
// in an open mouth's gap or teeth, or on a face without one clear lip band
// stays. Where the bands move nothing, a mouth clearly off one clear row of
// teeth between redder lips moves into it; one in the teeth, above a red
// tongue behind the dark inside of an open mouth, or between two such rows
// stays.
TEST_F(LipColourTest, AMouthOffTheLipsMovesToTheRedBand)
{
    struct Band {
        float top, bottom; // eye-frame rows m, across the whole crop
        uint32_t colour;
    };
    struct Case {
        const char* what;
        uint32_t skin;
        float nets;
        std::vector<Band> bands;
        float expected;
    };
    const Case cases[] = {
        {"closed lips, the nets on the chin crease below", kSkin, -1.38f,
            {{-1.04f, -1.16f, kLip}, {-1.30f, -1.34f, kShadow}}, -1.10f},
        {"closed lips, the nets on the skin below the nose", kSkin, -0.84f, {{-1.10f, -1.20f, kLip}}, -1.15f},
        {"a short face's lips high in the range, the nets on the chin", kSkin, -1.36f, {{-0.84f, -0.94f, kLip}},
            -0.89f},
        {"the nets on the lower lip", kSkin, -1.14f, {{-1.04f, -1.16f, kLip}}, -1.14f},
        {"an open mouth, the nets in its dark gap", kSkin, -1.12f,
            {{-1.00f, -1.05f, kLip}, {-1.06f, -1.18f, kGap}, {-1.19f, -1.26f, kLip}}, -1.12f},
        {"a pale upper lip, the nets in the teeth above the lower lip", kSkin, -1.08f,
            {{-1.02f, -1.05f, kPaleLip}, {-1.15f, -1.24f, kLip}}, -1.08f},
        {"the nets on the dark line between a pale upper lip and a lower lip well below", kSkin, -1.00f,
            {{-0.94f, -0.97f, kPaleLip}, {-0.98f, -1.02f, kLipLine}, {-1.23f, -1.33f, kLip}}, -1.00f},
        {"a gray photo", packedColour(170, 170, 170), -1.38f, {{-1.04f, -1.16f, packedColour(90, 90, 90)}}, -1.38f},
        {"two red bands as strong, none clear", kSkin, -0.82f, {{-0.96f, -1.02f, kLip}, {-1.34f, -1.40f, kLip}},
            -0.82f},
        {"red only beyond the search's reach", kSkin, -1.10f, {{-1.48f, -1.58f, kLip}}, -1.10f},
        {"outside the picture", packedColour(0, 0, 0, 0), -1.38f, {}, -1.38f},
        {"a smile's teeth between pink lips, the nets on the lower lip", kSkin, -1.22f,
            {{-1.00f, -1.03f, kPinkLip}, {-1.04f, -1.14f, kTeeth}, {-1.15f, -1.22f, kPinkLip}}, -1.09f},
        {"a smile's teeth between pink lips, the nets in the teeth", kSkin, -1.12f,
            {{-1.00f, -1.03f, kPinkLip}, {-1.04f, -1.14f, kTeeth}, {-1.15f, -1.22f, kPinkLip}}, -1.12f},
        {"a gray smile, the nets on the lower lip", packedColour(170, 170, 170), -1.22f,
            {{-1.00f, -1.03f, packedColour(120, 120, 120)}, {-1.04f, -1.14f, packedColour(235, 235, 235)},
                {-1.15f, -1.22f, packedColour(120, 120, 120)}},
            -1.22f},
        {"an open mouth, the nets on the tongue below the dark inside", kSkin, -1.22f,
            {{-0.98f, -1.01f, kPinkLip}, {-1.02f, -1.08f, kTeeth}, {-1.09f, -1.12f, kInside},
                {-1.13f, -1.30f, kTongue}},
            -1.22f},
        {"two rows of teeth as deep, the nets on the lip between", kSkin, -1.07f,
            {{-0.92f, -0.95f, kPinkLip}, {-0.96f, -1.02f, kTeeth}, {-1.03f, -1.12f, kPinkLip}, {-1.13f, -1.19f, kTeeth},
                {-1.20f, -1.23f, kPinkLip}},
            -1.07f},
    };
    RecognitionState& state = testRecord();
    state.crop.packed512 = std::make_unique<uint32_t[]>(kCropSide512 * kCropSide512);
    stage1_testing::setLevelEyeFrame(state);
    const auto row = stage1_testing::levelCropPixel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::fill(state.crop.packed512.get(), state.crop.packed512.get() + kCropSide512 * kCropSide512, c.skin);
        for (const Band& b : c.bands)
            std::fill(state.crop.packed512.get() + row(b.bottom) * kCropSide512,
                state.crop.packed512.get() + (row(b.top) + 1) * kCropSide512, b.colour);
        float offset[2] = {0.02f, c.nets};
        checkMouthColour(state.face.eyeFrame, state.crop, offset, kMouthReachTop, kMouthReachBottom);
        EXPECT_NEAR(offset[1], c.expected, 0.015f) << "row";
        EXPECT_EQ(offset[0], 0.02f) << "column";
    }
}

// The sideways look on lips drawn as a patch beside the nets' column: a
// turned head's mouth, which the nets put at the lips' corner on the shadow
// there, moves to the lips' middle; one on the pale near half of lips, or
// on the skin well away from a red patch (a cheek, a collar), stays.
TEST_F(LipColourTest, ATurnedHeadsMouthMovesSidewaysOntoTheLips)
{
    struct Patch {
        float left, right; // eye-frame columns o
        uint32_t colour;
    };
    struct Case {
        const char* what;
        std::vector<Patch> patches; // rows m -1.04 to -1.18
        float expected;             // the column after the check
    };
    const Case cases[] = {
        {"the nets on the shadow at the lips' corner", {{-0.02f, 0.09f, kShadow}, {0.10f, 0.60f, kLip}}, 0.35f},
        {"the nets on the pale near half of the lips", {{-0.20f, 0.10f, kPaleLip}, {0.10f, 0.60f, kLip}}, 0.02f},
        {"a red patch well beside the nets", {{0.30f, 0.70f, kLip}}, 0.02f},
        {"the nets on the lips", {{-0.20f, 0.30f, kLip}}, 0.02f},
    };
    RecognitionState& state = testRecord();
    state.crop.packed512 = std::make_unique<uint32_t[]>(kCropSide512 * kCropSide512);
    stage1_testing::setLevelEyeFrame(state);
    const auto pixel = stage1_testing::levelCropPixel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::fill(state.crop.packed512.get(), state.crop.packed512.get() + kCropSide512 * kCropSide512, kSkin);
        for (const Patch& p : c.patches)
            for (int32_t y = pixel(-1.18f); y <= pixel(-1.04f); ++y)
                std::fill(state.crop.packed512.get() + y * kCropSide512 + pixel(p.left),
                    state.crop.packed512.get() + y * kCropSide512 + pixel(p.right) + 1, p.colour);
        float offset[2] = {0.02f, -1.10f};
        checkMouthColour(state.face.eyeFrame, state.crop, offset, kMouthReachTop, kMouthReachBottom);
        EXPECT_NEAR(offset[0], c.expected, 0.03f) << "column";
        EXPECT_NEAR(offset[1], -1.10f, 0.015f) << "row";
    }
}

} // namespace
} // namespace engine
