/*
 * Runs stage 3 on scenes held in the shared testRecord() and checks the contour arrays, the masks
 * and the failure codes. Most tests first call fit() for the point count and the masks, then
 * runStage3(), which fits again with masks of its own. Both write to the same record, so a later
 * call starts from the contour an earlier one left there.
 */
#include "engine/recognize/stage3.h"

#include "engine/recognize/head_contour.h"
#include "engine/recognize/head_contour_search.h"
#include "engine/recognize/head_contour_test_fixtures.h"
#include "engine/recognize/mean_contour.h"
#include "engine/recognize/recognition_test_record.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace {

using head_testing::Background;
using head_testing::HeadContourTest;

// Copies the points out, so the result outlives the array that the next run replaces. The count is
// in points of x and y: 2 points give 4 floats.
std::vector<float> headContour()
{
    const RecognitionState& s = testRecord();
    return std::vector<float>(s.head.points.get(), s.head.points.get() + 2 * s.head.count);
}

std::vector<float> auxContour()
{
    const RecognitionState& s = testRecord();
    return std::vector<float>(s.head.aux.get(), s.head.aux.get() + 2 * s.head.auxCount);
}

class Stage3Test : public HeadContourTest {
protected:
    // fitHeadContour on the scene: its status, flag and contour length.
    int32_t fit(HeadContour* contour)
    {
        testing::internal::CaptureStdout();
        const int32_t status = fitHeadContour(testRecord().stage2, testRecord().head, m_masks.get(), contour);
        m_output = testing::internal::GetCapturedStdout();
        // Moves the array into the fixture: contour->points is null afterwards, while count and
        // uniformBackground stay readable.
        m_points = std::move(contour->points);
        return status;
    }

    // Built anew for each run, so what a test changed in the record beforehand is what the stage
    // reads.
    static HeadContourInputs stage3Inputs()
    {
        const RecognitionState& s = testRecord();
        return {s.stage2, s.prm, s.work};
    }

    int32_t runStage3()
    {
        testing::internal::CaptureStdout();
        const int32_t status = segmentFaceRegionStage3(stage3Inputs(), testRecord().head);
        m_output = testing::internal::GetCapturedStdout();
        return status;
    }

    // Filled by fit() alone; a test that looks at the masks must call it first, as runStage3()
    // does not touch them.
    std::unique_ptr<HeadContourMasks> m_masks{new HeadContourMasks};
    std::unique_ptr<float[]> m_points;
    std::string m_output;
};

TEST_F(Stage3Test, PatchworkBackgroundKeepsTheFittedContour)
{
    setScene(Background::Patchwork);
    HeadContour contour;
    ASSERT_EQ(fit(&contour), kRecogOk);
    EXPECT_EQ(contour.uniformBackground, 0);
    EXPECT_NE(m_output.find("\nSEGMENT VARIANCE = "), std::string::npos) << m_output;
    const int32_t n = contour.count;
    EXPECT_GE(n, 64) << "the mean contour with its extension";
    // For n = 64 this would be 127 points.
    EXPECT_EQ(testRecord().head.auxCount, 2 * n - 1);

    ASSERT_EQ(runStage3(), kRecogOk);
    EXPECT_NE(m_output.find("SEGMENT VARIANCE = "), std::string::npos);
    EXPECT_EQ(testRecord().head.count, 2 * n - 1);
    EXPECT_EQ(headContour(), auxContour());
    // Each of the two owns its array, so sharing one would release it twice.
    EXPECT_NE(testRecord().head.points, testRecord().head.aux) << "a copy of its own";
}

TEST_F(Stage3Test, UniformBackgroundIsRefinedTheSameWayEveryRun)
{
    HeadContour contour;
    ASSERT_EQ(fit(&contour), kRecogOk);
    EXPECT_EQ(contour.uniformBackground, 1);
    const int32_t n = contour.count;

    ASSERT_EQ(runStage3(), kRecogOk);
    EXPECT_EQ(testRecord().head.count, 2 * n - 1);
    EXPECT_EQ(auxContour(), headContour());
    const std::vector<float> first = headContour();
    engineSeed(12345); // the segmentation draws from the sequence; stage 3 reseeds before its samples
    ASSERT_EQ(runStage3(), kRecogOk);
    // Compared without a tolerance: neither the new seed nor the contour left by the first run may
    // reach the result.
    EXPECT_EQ(headContour(), first);

    // The contour stays in the picture and runs from the lower left over the
    // crown (above the eyes) to the lower right.
    const std::vector<float>& q = first;
    const int32_t m = testRecord().head.count;
    for (float v : q) {
        EXPECT_GE(v, -1.0f / 256.0f);
        EXPECT_LE(v, 1.0f);
    }
    EXPECT_LT(q[0], 0.5f);
    EXPECT_GT(q[2 * (m - 1)], 0.5f);
    // The middle point's y, which grows upwards here: with m = 127 the point is 63 and its y is
    // q[127].
    EXPECT_GT(q[2 * (m / 2) + 1], head_testing::kEye0[0][1]);
}

TEST_F(Stage3Test, HeadMaskCoversTheJawAndLeavesTheLastRowAndColumn)
{
    HeadContour contour;
    ASSERT_EQ(fit(&contour), kRecogOk);
    const uint8_t* head = m_masks->headMask;
    for (int32_t k = 0; k < kHeadGridSide; ++k) {
        EXPECT_EQ(head[kHeadGridLast * kHeadGridSide + k], 0) << "row 63, column " << k;
        EXPECT_EQ(head[k * kHeadGridSide + kHeadGridLast], 0) << "column 63, row " << k;
    }
    for (int32_t i = 0; i < kHeadGridPixels; ++i) {
        // The row is i / kHeadGridSide and the column i % kHeadGridSide: 1824 is row 28, column
        // 32. The last row and column are left out because they were just required to be 0, even
        // where the jaw reaches them.
        if (m_masks->jawOutsideMask[i] == 0 && i / kHeadGridSide < kHeadGridLast && i % kHeadGridSide < kHeadGridLast) {
            EXPECT_EQ(head[i], 255) << i;
        }
    }
    // The face's middle is inside the jaw, the picture's corners are not.
    EXPECT_EQ(m_masks->jawOutsideMask[28 * kHeadGridSide + 32], 0);
    EXPECT_EQ(m_masks->jawOutsideMask[0], 255);
    EXPECT_EQ(head[60 * kHeadGridSide + 2], 0) << "background above the shoulder";
}

TEST_F(Stage3Test, RunsOnTheBundlesMeanContour)
{
    ASSERT_FALSE(test_support::bundleDirectory().empty());
    // Has to come before fit(), since both the fit and the stage read the mean contour found
    // through this path.
    stage1_testing::copyPath(
        meanContPath, test_support::bundlePath(std::string(kCharaSegmentDirectory) + "/meancont.txt"));
    HeadContour contour;
    ASSERT_EQ(fit(&contour), kRecogOk);
    // The bundle's own point count is not fixed here, so only the minimum and the 2 N - 1 relation
    // are checked.
    EXPECT_GE(contour.count, kMeanContourMinPoints);
    ASSERT_EQ(runStage3(), kRecogOk);
    EXPECT_EQ(testRecord().head.count, 2 * contour.count - 1);
}

TEST_F(Stage3Test, UnusableInputFailsTheStageAndKeepsTheContour)
{
    // A contour of an earlier run.
    const float earlier[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // Gives the record two known points, so that a contour left alone can be told from one cleared
    // or replaced.
    storeContourCopy(&testRecord().head.points, &testRecord().head.count, earlier, 2);

    struct Case {
        const char* name;
        int32_t status;
        // A plain function pointer, so the lambdas capture nothing and get the fixture as their
        // argument.
        void (*prepare)(Stage3Test* test);
    };
    const Case cases[] = {
        {"no mean contour", kRecogDataUnreadable,
            [](Stage3Test*) { stage1_testing::copyPath(meanContPath, "/nonexistent/meancont.txt"); }},
        {"47 points", kRecogDataUnreadable,
            [](Stage3Test* t) {
                // Text that can be read but holds too few points ends in the same status as a file
                // that cannot be opened.
                t->useMeanContour(head_testing::contourText("47", head_testing::ellipseContour(47)));
            }},
        {"no stage-2 image", kRecogNoImage,
            [](Stage3Test*) {
                testRecord().stage2.image.reset();
                testRecord().stage2.image = nullptr;
            }},
        {"eyes on one point", kRecogDegeneratePoints,
            [](Stage3Test*) {
                // Puts the first eye's points into the second eye's block, which leaves no
                // distance between the eyes.
                std::memcpy(
                    testRecord().stage2.blocks[kHeadEye1Block], head_testing::kEye0, sizeof head_testing::kEye0);
            }},
        {"a point that is not a number", kRecogDegeneratePoints,
            [](Stage3Test*) {
                // A single NaN coordinate in the jaw block must be enough to fail the fit.
                testRecord().stage2.blocks[kHeadJawBlock][6][1] = std::numeric_limits<float>::quiet_NaN();
            }},
    };
    for (const Case& c : cases) {
        // Each case starts from a usable mean contour and scene, and prepare comes last so that
        // the setup cannot undo its damage.
        useMeanContour(head_testing::contourText("64", head_testing::ellipseContour(64)));
        setScene(Background::Uniform);
        c.prepare(this);
        testing::internal::CaptureStderr();
        EXPECT_EQ(runStage3(), c.status) << c.name;
        EXPECT_FALSE(testing::internal::GetCapturedStderr().empty()) << c.name << ": no message";
        EXPECT_EQ(headContour(), std::vector<float>(earlier, earlier + 4)) << c.name;
        // No run in this test succeeds, so head.aux must still be null; a failed fit may not leave
        // its contour there.
        EXPECT_EQ(testRecord().head.aux, nullptr) << c.name;
    }
}

} // namespace
} // namespace engine
