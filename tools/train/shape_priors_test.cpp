#include "tools/train/shape_priors.h"

#include "tests/support/test_data.h"
#include "tools/train/train_test_support.h"

#include <cmath>

#include <gtest/gtest.h>

namespace train {
namespace {

std::vector<LabelledPhoto> testPhotos()
{
    LabelledPhoto photo;
    std::string error;
    EXPECT_TRUE(readLandmarkFile(test_support::testDataPath("astronaut.landmarks.txt"), photo, error)) << error;
    photo.kind = "real";
    return {photo};
}

// A face made by hand: eyes 2 apart at y = 0, mouth 2 below, a jaw of 17
// points on a half-ellipse 2.4 wide around the mouth from eye level down.
LabelledFace madeFace()
{
    LabelledFace f;
    f.eyeA = {-1, 0};
    f.eyeB = {1, 0};
    f.mouth = {0, 2};
    f.iod = 2;
    f.shape.resize(kShapePoints);
    for (int32_t k = 0; k <= 16; ++k) {
        const double angle = M_PI * k / 16; // 0 at eye A's side, pi at eye B's
        f.shape[static_cast<size_t>(k)] = {
            static_cast<float>(-2.4 * std::cos(angle)), static_cast<float>(3.5 * std::sin(angle))};
    }
    f.shape[kNoseTip] = {0, 1};
    return f;
}

TEST(ShapePriors, FaceSidesAreTheJawsWidthsAtTheThreeLevels)
{
    std::array<float, 3> right{}, left{};
    ASSERT_TRUE(faceSides(madeFace(), right, left));
    // Eye level (y = 0): 2.4 = 1.2 eye distances; halfway (y = 1) and mouth
    // level (y = 2) on the ellipse x = 2.4 sqrt(1 - (y / 3.5)^2).
    const float expected[3] = {
        1.2f, static_cast<float>(1.2 * std::sqrt(1 - 1 / 12.25)), static_cast<float>(1.2 * std::sqrt(1 - 4 / 12.25))};
    for (int32_t l = 0; l < 3; ++l) {
        EXPECT_NEAR(right[l], expected[l], 0.03f) << l;
        EXPECT_NEAR(left[l], expected[l], 0.03f) << l;
    }
}

TEST(ShapePriors, BuiltFromTheTestFace)
{
    const std::vector<LabelledPhoto> photos = testPhotos();
    int32_t marked = 0;
    const auto bitmaps = sideShapeBitmaps(photos, marked);
    EXPECT_EQ(bitmaps.size(), 32u);
    EXPECT_GT(marked, 0);
    EXPECT_LE(marked, 2 * 27) << "one face, two sides, each its 3 x 3 x 3 neighbourhood at most";

    const std::vector<float> jaw = jawTemplate(photos);
    ASSERT_EQ(jaw.size(), 24u);
    for (int32_t k = 0; k < 12; ++k) {
        const int32_t mirror = (13 - k) % 12;
        EXPECT_FLOAT_EQ(jaw[2 * k], -jaw[2 * mirror]) << k;
        EXPECT_FLOAT_EQ(jaw[2 * k + 1], jaw[2 * mirror + 1]) << k;
    }
    EXPECT_GT(jaw[2 * 1], 0.5f) << "the top pair spans the face oval";
    EXPECT_LT(jaw[2 * 6 + 1], -0.3f) << "the chin below the mouth";

    const std::vector<float> oval = meanFaceOval(photos, 64);
    ASSERT_EQ(oval.size(), 128u);
    EXPECT_FLOAT_EQ(oval[1], 1.15f) << "starts where the oval crosses below the mouth";
    EXPECT_LT(oval[0], 0) << "on the side of eye 1";
    EXPECT_LT(oval[2 * 32 + 1], -0.5f) << "the top above the eyes";
    EXPECT_EQ(meanContour(photos, 64), headOutline(oval));
    EXPECT_EQ(meanContourText(oval).substr(0, 3), "64\n");
}

// The head outline holds the face oval with room for the hair: wider at
// every height, its crown far above the hairline, its ends where the oval's
// are, so stage 3 finds the head's edge outside the temples.
TEST(ShapePriors, HeadOutlineHoldsTheFaceOvalAndTheHair)
{
    const std::vector<float> oval = meanFaceOval(testPhotos(), 64);
    const std::vector<float> head = headOutline(oval);
    ASSERT_EQ(head.size(), oval.size());
    for (size_t k = 0; k < 64; ++k) {
        EXPECT_GT(std::fabs(head[2 * k]), std::fabs(oval[2 * k])) << k;
        EXPECT_LE(head[2 * k + 1], oval[2 * k + 1]) << k;
        EXPECT_EQ(head[2 * k] < 0, oval[2 * k] < 0) << k;
    }
    EXPECT_FLOAT_EQ(head[1], oval[1]) << "the ends stay below the mouth";
    EXPECT_LT(head[2 * 32 + 1], -1.5f) << "the crown at least 1.5 eye-to-mouth distances above the eyes";
    // At eye level the outline lies beyond the eye boxes of the face runtime
    // (0.4 eye distances, that is 0.8 half eye distances, beside each eye).
    for (size_t k = 0; k + 1 < 64; ++k) {
        const float y0 = head[2 * k + 1], y1 = head[2 * k + 3];
        if ((y0 <= 0) == (y1 <= 0))
            continue;
        const float x = head[2 * k] + (head[2 * k + 2] - head[2 * k]) * (0 - y0) / (y1 - y0);
        EXPECT_GT(std::fabs(x), 1.8f + 0.5f) << k;
    }
}

} // namespace
} // namespace train
