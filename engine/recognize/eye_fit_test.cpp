/*
 * Tests the two entry steps of fitting one eye: preparing its inputs from a crop and the stage-1
 * eye and brow points, then fitting the eye shape and outline from those inputs. The steps meet in
 * the shared test record, where preparation writes the patch and directions, a test may spoil or
 * turn them, and the fit reads them and writes its points back. The expected inputs are worked out
 * by hand from a synthetic crop. The fits run on nets whose weights are all zero, so they check
 * refusals and the final turn, not the quality of a fit.
 */
#include "engine/recognize/eye_fit.h"

#include "engine/recognize/eye_fit_test_fixtures.h"
#include "engine/recognize/eye_outline.h"
#include "engine/recognize/recognition_test_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace engine {
namespace {

// The base SetUp already gives a flat patch, the template and a level eye line, so a test can fit
// without preparing inputs. It loads no nets, so a test that fits calls useZeroNets first.
class EyeFitEntryTest : public eye_fit_testing::EyeFitTest {
protected:
    // A 512 crop image whose pixel (x, y) is (7 x + 13 y) & 255, with eyes
    // and brows set as stage 1 leaves them.
    void useCrop(const float eyes[4], const float brows[4])
    {
        RecognitionState& s = testRecord();
        s.crop.gray512 = std::make_unique<uint8_t[]>(512 * 512);
        for (int32_t y = 0; y < 512; ++y)
            for (int32_t x = 0; x < 512; ++x)
                s.crop.gray512[y * 512 + x] = static_cast<uint8_t>((7 * x + 13 * y) & 255);
        s.face.cropEyes = eyePairFrom<CropPoint>(eyes);
        s.face.brows = eyePairFrom<CropPoint>(brows);
    }

    // Must stay the same formula as the fill in useCrop. One column changes the value by 7 and one
    // row by 13, so a patch sampled one pixel off fails the comparison.
    static uint8_t cropAt(int32_t x, int32_t y) { return static_cast<uint8_t>((7 * x + 13 * y) & 255); }

    // Copies the 12 shape floats and then the 24 outline floats, so a saved result survives the
    // next fit, which overwrites the record.
    static std::vector<float> results()
    {
        std::vector<float> r(testRecord().eyeFit.eyeShape, testRecord().eyeFit.eyeShape + 12);
        r.insert(r.end(), testRecord().eyeFit.eyeOutline, testRecord().eyeFit.eyeOutline + 24);
        return r;
    }
};

TEST_F(EyeFitEntryTest, InputsFromLevelEyes)
{
    const float eyes[4] = {0.59f, 0.5f, 0.41f, 0.5f};
    const float brows[4] = {0.6f, 0.55f, 0.4f, 0.56f};
    useCrop(eyes, brows);
    testRecord().eyeFit.eyePatch.reset();
    testRecord().eyeFit.eyePatch = nullptr;

    ASSERT_EQ(
        prepareEyeFitInputs(eyeFitSource(testRecord().crop, testRecord().face), 0, testRecord().eyeFit), kRecogOk);
    // A reference, so after the second preparation below the same name shows eye 1's inputs.
    const EyeFitRecord& s = testRecord().eyeFit;
    ASSERT_NE(s.eyePatch, nullptr);
    EXPECT_EQ(s.eyeLineDir[0], 1.0f);
    EXPECT_EQ(s.eyeLineDir[1], 0.0f);
    EXPECT_EQ(s.eyeUpDir[0], 0.0f);
    EXPECT_EQ(s.eyeUpDir[1], 1.0f);
    // Offsets are in patch units, 512 / 128 = 4 times the crop distance: x is (0.6 - 0.59) * 4 =
    // 0.04 with its sign turned, y is (0.55 - 0.5) * 4 = 0.2.
    EXPECT_NEAR(s.browOffset[0], -0.04f, 1e-6f) << "x mirrored for eye 0";
    EXPECT_NEAR(s.browOffset[1], 0.2f, 1e-6f);
    EXPECT_EQ(std::memcmp(s.eyeShapeTemplate, kEyeShapeTemplate, sizeof kEyeShapeTemplate), 0);
    // Eye 0's patch is mirrored: column j samples crop column 512 e0.x + 64 - j.
    const int32_t ex0 = static_cast<int32_t>(512.0f * 0.59f), ey = 256;
    for (auto [i, j] : {std::pair{0, 0}, std::pair{64, 64}, std::pair{10, 100}, std::pair{127, 127}})
        EXPECT_EQ(s.eyePatch[i * 128 + j], cropAt(ex0 + 64 - j, ey + i - 64)) << i << "," << j;

    ASSERT_EQ(
        prepareEyeFitInputs(eyeFitSource(testRecord().crop, testRecord().face), 1, testRecord().eyeFit), kRecogOk);
    EXPECT_EQ(s.eyeUpDir[0], 0.0f);
    // Eye 1 is not mirrored: (0.4 - 0.41) * 4 = -0.04 keeps its sign, and y is (0.56 - 0.5) * 4 =
    // 0.24.
    EXPECT_NEAR(s.browOffset[0], -0.04f, 1e-6f);
    EXPECT_NEAR(s.browOffset[1], 0.24f, 1e-6f);
    // The eye's pixel is truncated, not rounded: 512 * 0.41 = 209.92 gives column 209.
    const int32_t ex1 = static_cast<int32_t>(512.0f * 0.41f);
    for (auto [i, j] : {std::pair{0, 0}, std::pair{64, 64}, std::pair{10, 100}, std::pair{127, 127}})
        EXPECT_EQ(s.eyePatch[i * 128 + j], cropAt(ex1 + j - 64, ey + i - 64)) << i << "," << j;
}

TEST_F(EyeFitEntryTest, InputsFromATiltedEyeLineStayInsideTheCrop)
{
    // Eyes near the crop's corner: the patch reads the nearest edge pixels.
    const float eyes[4] = {0.1f, 0.06f, 0.02f, 0.0f};
    const float brows[4] = {0.1f, 0.1f, 0.02f, 0.05f};
    useCrop(eyes, brows);
    ASSERT_EQ(
        prepareEyeFitInputs(eyeFitSource(testRecord().crop, testRecord().face), 1, testRecord().eyeFit), kRecogOk);
    const EyeFitRecord& s = testRecord().eyeFit;
    // Eye 1 to eye 0 is (0.08, 0.06), of length 0.1, hence (0.8, 0.6). Eye 1's up axis is that
    // line turned a quarter turn counter-clockwise, (-0.6, 0.8).
    EXPECT_NEAR(s.eyeLineDir[0], 0.8f, 1e-6f);
    EXPECT_NEAR(s.eyeLineDir[1], 0.6f, 1e-6f);
    EXPECT_NEAR(s.eyeUpDir[0], -0.6f, 1e-6f);
    EXPECT_NEAR(s.eyeUpDir[1], 0.8f, 1e-6f);
    // Eye 1 lies at crop pixel (10, 0), so this sample falls at (-54, -64) and is clamped to (0,
    // 0).
    EXPECT_EQ(s.eyePatch[0], cropAt(0, 0)) << "row 0, column 0 lies left of and below the crop";

    ASSERT_EQ(
        prepareEyeFitInputs(eyeFitSource(testRecord().crop, testRecord().face), 0, testRecord().eyeFit), kRecogOk);
    // Eye 0's patch is mirrored, which flips the sign of the up axis's x.
    EXPECT_NEAR(s.eyeUpDir[0], 0.6f, 1e-6f);
    EXPECT_NEAR(s.eyeUpDir[1], 0.8f, 1e-6f);
}

TEST_F(EyeFitEntryTest, RefusalsChangeNothing)
{
    useZeroNets();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void()> spoil;
        int32_t eye;
        int32_t result;
    };
    const Case cases[] = {
        {"no patch",
            [] {
                testRecord().eyeFit.eyePatch.reset();
                testRecord().eyeFit.eyePatch = nullptr;
            },
            0, kRecogNoImage},
        {"eye 2", [] {}, 2, kRecogDegeneratePoints},
        {"no eye line", [] { testRecord().eyeFit.eyeLineDir[0] = 0.0f; }, 0, kRecogDegeneratePoints},
        {"up axis not a unit", [] { testRecord().eyeFit.eyeUpDir[1] = 2.0f; }, 1, kRecogDegeneratePoints},
        {"brow not a number", [nan] { testRecord().eyeFit.browOffset[1] = nan; }, 1, kRecogDegeneratePoints},
        {"template not a number", [nan] { testRecord().eyeFit.eyeShapeTemplate[4] = nan; }, 0, kRecogDegeneratePoints},
        {"net 21 missing", [] { freeNet(&testRecord().eyeFit.eyeOrgNets[21]); }, 0, kRecogNetsNotLoaded},
        {"net 5 of another size",
            [] {
                freeNet(&testRecord().eyeFit.eyeOrgNets[5]);
                initNet(&testRecord().eyeFit.eyeOrgNets[5], 1680, 4, 1);
            },
            1, kRecogNetsNotLoaded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case drops the patch, and level() does not bring it back.
        if (!testRecord().eyeFit.eyePatch)
            testRecord().eyeFit.eyePatch = std::make_unique<uint8_t[]>(kEyePatchPixels);
        // Everything is restored before the case spoils its one input; otherwise the damage of an
        // earlier case could cause the refusal.
        level();
        useZeroNets();
        c.spoil();
        // A marker value: a refused fit must leave it in place.
        std::fill(testRecord().eyeFit.eyeShape, testRecord().eyeFit.eyeShape + 12, 7.0f);
        testing::internal::CaptureStderr();
        EXPECT_EQ(fitEyeContour(testRecord().eyeFit, c.eye), c.result);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("eye fitting refused"), std::string::npos) << err;
        EXPECT_EQ(testRecord().eyeFit.eyeShape[0], 7.0f);
    }

    // The two nets that never run may be missing.
    level();
    // Also rebuilds net 5, which the last case left with another input count.
    useZeroNets();
    freeNet(&testRecord().eyeFit.eyeOrgNets[1]);
    freeNet(&testRecord().eyeFit.eyeOrgNets[6]);
    EXPECT_EQ(fitEyeContour(testRecord().eyeFit, 0), kRecogOk);

    // Has to run before useCrop below, which supplies the crop image.
    EXPECT_EQ(
        prepareEyeFitInputs(eyeFitSource(testRecord().crop, testRecord().face), 0, testRecord().eyeFit), kRecogNoImage)
        << "no crop image";
    // Coinciding eyes give an eye line of zero length, which has no direction.
    const float same[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    useCrop(same, same);
    testing::internal::CaptureStderr();
    EXPECT_EQ(prepareEyeFitInputs(eyeFitSource(testRecord().crop, testRecord().face), 0, testRecord().eyeFit),
        kRecogDegeneratePoints);
    EXPECT_EQ(prepareEyeFitInputs(eyeFitSource(testRecord().crop, testRecord().face), -1, testRecord().eyeFit),
        kRecogDegeneratePoints);
    testing::internal::GetCapturedStderr();
}

// With a level eye line the output frame is the patch frame, so both eyes
// give the same points; a turned eye line turns the results about the
// patch centre.
TEST_F(EyeFitEntryTest, TheEyeNumberOnlyChoosesTheTurn)
{
    useZeroNets();
    ASSERT_EQ(fitEyeContour(testRecord().eyeFit, 0), kRecogOk);
    const std::vector<float> eye0 = results();
    ASSERT_EQ(fitEyeContour(testRecord().eyeFit, 1), kRecogOk);
    EXPECT_EQ(results(), eye0);

    // The same eye with a turned eye line (and the up axis kept) ends turned.
    const float c = std::cos(0.25f), s = std::sin(0.25f);
    // The up axis stays at (0, 1), so the turned line affects the results through the final turn
    // alone.
    testRecord().eyeFit.eyeLineDir[0] = c;
    testRecord().eyeFit.eyeLineDir[1] = s;
    ASSERT_EQ(fitEyeContour(testRecord().eyeFit, 1), kRecogOk);
    std::vector<float> expected = eye0;
    // turnToOutputFrame negates the line's y for eye 1, so passing -s undoes the fit's turn: an
    // offset (1, 0) from the centre went to (c, s) and comes back as (c * c + s * s, 0) = (1, 0).
    const float back[2] = {c, -s};
    turnToOutputFrame(1, back, testRecord().eyeFit.eyeShape, 6);
    turnToOutputFrame(1, back, testRecord().eyeFit.eyeOutline, 12);
    // Read after both calls, because turnToOutputFrame changes the record's points in place.
    const std::vector<float> turnedBack = results();
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(turnedBack[i], expected[i], 2e-3f) << i;
}

} // namespace
} // namespace engine
