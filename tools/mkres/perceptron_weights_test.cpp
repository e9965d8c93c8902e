// The hand-set EyeOrg and AgoOrg2 nets (the recipes of perceptron_weights.cpp,
// which the trained nets replace in the bundle and the trainers measure
// against) drive the eye fitting and the chin search toward what their
// patterns look for.

#include "tools/mkres/perceptron_weights.h"

#include "engine/recognize/eye_fit_test_fixtures.h"
#include "engine/recognize/eye_points.h"
#include "engine/recognize/jaw_test_fixtures.h"
#include "engine/recognize/recognition_test_record.h"
#include "engine/synthesis/data_paths.h"

#include <cmath>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

namespace mkres {
namespace {

using namespace engine;

class HandSetEyeNets : public eye_fit_testing::EyeFitTest {
protected:
    void SetUp() override
    {
        EyeFitTest::SetUp();
        for (int32_t k = 0; k < kEyeOrgNetCount; ++k) {
            const std::vector<uint8_t> bytes = encodeNetWeights(eyeOrgNet(k));
            std::ofstream(m_files / ("mode" + std::to_string(eyeOrgNetIds[k]) + ".bin"), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        useNetFiles(m_files.path());
    }
};

// Searches keep the best candidate: a patch with a dark band ending under the
// inner corner pulls the corner onto its end with the corner nets, which look
// for the eye (dark) toward the lid centre and skin elsewhere.
TEST_F(HandSetEyeNets, CornerSearchFollowsTheImage)
{
    std::copy(kEyeShapeTemplate, kEyeShapeTemplate + 12, testRecord().eyeFit.eyeShape);
    fillPatch(200);
    // The eye as a dark band ending 4 pixels left of and 3 below the corner.
    const int32_t cornerX = static_cast<int32_t>(0.640625f * 128.0f) - 4;
    const int32_t cornerY = static_cast<int32_t>(0.484375f * 128.0f) - 3;
    for (int32_t y = cornerY - 5; y <= cornerY + 5; ++y)
        for (int32_t x = 20; x <= cornerX; ++x)
            testRecord().eyeFit.eyePatch[y * kEyePatchSide + x] = 30;
    prepareEyeWorkImage(testRecord().eyeFit.eyePatch.get(), m_scratch->work);
    fitInnerCorner(testRecord().eyeFit, *m_scratch);
    EXPECT_NEAR(testRecord().eyeFit.eyeShape[0] * 128.0f, static_cast<float>(cornerX), 3.0f);
    EXPECT_NEAR(testRecord().eyeFit.eyeShape[1] * 128.0f, static_cast<float>(cornerY), 3.0f);
}

// A drawn eye: bright skin, a dark almond between corners at patch pixels
// (44, 62) and (86, 62), lids 8 pixels above and below the middle. The
// corners land on the eye, a little inside its thin tips, and the lids on
// their sides of it.
TEST_F(HandSetEyeNets, FitADrawnEye)
{
    constexpr float kLeft = 44.0f, kRight = 86.0f, kMidY = 62.0f, kHalfHeight = 8.0f;
    for (int32_t y = 0; y < 128; ++y) {
        for (int32_t x = 0; x < 128; ++x) {
            const float t = (static_cast<float>(x) - (kLeft + kRight) / 2) / ((kRight - kLeft) / 2);
            const float h = t * t < 1.0f ? kHalfHeight * (1.0f - t * t) : -1.0f;
            const bool eye = std::fabs(static_cast<float>(y) - kMidY) <= h;
            testRecord().eyeFit.eyePatch[y * 128 + x] = eye ? 40 : 190;
        }
    }
    ASSERT_EQ(fitEyeContour(testRecord().eyeFit, 1), kRecogOk);
    const float* p = testRecord().eyeFit.eyeShape;
    EXPECT_NEAR(128.0f * p[0], kRight - 4.0f, 4.0f);
    EXPECT_NEAR(128.0f * p[1], kMidY, 4.0f);
    EXPECT_NEAR(128.0f * p[6], kLeft + 4.0f, 4.0f);
    EXPECT_NEAR(128.0f * p[7], kMidY, 4.0f);
    for (int32_t i : {1, 2})
        EXPECT_GT(128.0f * p[2 * i + 1], kMidY) << "upper lid point " << i;
    for (int32_t i : {4, 5})
        EXPECT_LT(128.0f * p[2 * i + 1], kMidY) << "lower lid point " << i;
    const float* o = testRecord().eyeFit.eyeOutline;
    EXPECT_GT(o[0], p[0]) << "the outline reaches beyond the inner corner";
    EXPECT_LT(o[10], p[6]) << "and beyond the outer one";
}

class HandSetJawNets : public jaw_testing::JawTest {
protected:
    void SetUp() override
    {
        JawTest::SetUp();
        for (int32_t k = 0; k < kAgoOrg2NetCount; ++k) {
            const std::vector<uint8_t> bytes = encodeNetWeights(agoOrg2Net(k));
            std::ofstream(m_files / ("hmode" + std::to_string(agoOrg2NetIds[k]) + ".bin"), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        useNetFiles(m_files.path());
    }

    stage1_testing::ScratchDirectory m_files;
};

// Skin down to the chin at offset +10, shadow below it: a soft edge of low
// contrast, so that the nets' answers do not saturate and peak where the
// grids sit centred on the edge.
TEST_F(HandSetJawNets, ChinNetsFindTheEdgeBelowTheChin)
{
    jaw_testing::Jaw T;
    std::memcpy(T, ev()->fittedJaw, sizeof T);
    const float edgeRow = 128.0f * chinHeight(ev(), T, 10);
    for (int32_t r = 0; r < kEvalSide; ++r) {
        const float v = 100.0f + 12.0f * std::tanh((static_cast<float>(r) - edgeRow) / 3.0f);
        std::memset(ev()->evalImage + r * kEvalSide, static_cast<int32_t>(v + 0.5f), kEvalSide);
    }
    ASSERT_EQ(prepareEvaluatorImage(ev()), kRecogOk);
    EXPECT_EQ(searchChin(ev(), net(0), net(1), net(2)), 53 * 5);
    EXPECT_NEAR(std::lround((ev()->fittedJaw[6][1] - T[6][1]) / kChinOffsetStep), 10, 2);
}

} // namespace
} // namespace mkres
