#include "engine/recognize/stage2.h"

#include "engine/recognize/eye_patterns.h"
#include "engine/recognize/jaw_test_fixtures.h"
#include "engine/recognize/recognition_test_record.h"
#include "engine/recognize/stage2_eyes.h"
#include "engine/recognize/stage2_image.h"
#include "engine/recognize/stage2_jaw.h"
#include "engine/recognize/turned_far_eye.h"
#include "os/core/log.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace engine {
namespace {

using stage1_testing::copyPath;
using stage1_testing::RecognitionStateTest;

TEST_F(RecognitionStateTest, Stage2HeaderFollowsTheContourFactor)
{
    struct Case {
        float f;
        float bottom;
        float top;
    };
    const Case cases[] = {{1.0f, 0.0f, 1.0f}, {2.0f, -0.5f, 1.5f}, {0.5f, 0.25f, 0.75f}};
    for (const Case& c : cases) {
        ASSERT_EQ(setStage2Header(testRecord().prm, c.f), kRecogOk) << c.f;
        EXPECT_TRUE(testRecord().prm.flag);
        EXPECT_EQ(testRecord().prm.scale, 1.0f);
        EXPECT_EQ(testRecord().prm.contourBottom, c.bottom) << c.f;
        EXPECT_EQ(testRecord().prm.contourTop, c.top) << c.f;
    }

    // Factors the stage-2 image cannot use: refused, the header kept.
    for (const float f : {0.0f, -1.0f, NAN, INFINITY, kStage2MaxContourFactor * 2.0f}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(setStage2Header(testRecord().prm, f), kRecogBadSetting) << f;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(testRecord().prm.contourTop, 0.75f) << f;
    }
}

TEST_F(RecognitionStateTest, PictureBoundsAreTheWorkImageInCropCoordinates)
{
    testRecord().crop.x0 = 0.25f;
    testRecord().crop.x1 = 0.75f;
    testRecord().crop.y0 = 0.5f;
    testRecord().crop.y1 = 1.0f;
    computePictureBounds(testRecord().crop, testRecord().stage2.pictureBounds);
    const float last = 511.0f / 512.0f;
    EXPECT_EQ(testRecord().stage2.pictureBounds[0], -0.5f);
    EXPECT_EQ(testRecord().stage2.pictureBounds[1], (last - 0.25f) / 0.5f);
    EXPECT_EQ(testRecord().stage2.pictureBounds[2], -1.0f);
    EXPECT_EQ(testRecord().stage2.pictureBounds[3], (last - 0.5f) / 0.5f);
}

TEST_F(RecognitionStateTest, FinalConversionGivesWorkAndStage2ImageCoordinates)
{
    RecognitionState& s = testRecord();
    s.crop.x0 = 0.25f;
    s.crop.x1 = 0.75f;
    s.crop.y0 = 0.5f;
    s.crop.y1 = 1.0f;
    for (int32_t k = 0; k < kPrmBlockCount; ++k)
        s.prm.blockCounts[k] = static_cast<float>(kStage2BlockPoints[k]);
    // Crop (0.5, 0.5) is work (0.5, 0.75); crop (0, 1) is work (0.25, 1).
    s.prm.blocks[3][0][0] = 0.5f;
    s.prm.blocks[3][0][1] = 0.5f;
    s.prm.blocks[0][11][0] = 0.0f;
    s.prm.blocks[0][11][1] = 1.0f;
    // Past the block's count: not converted.
    s.prm.blocks[3][5][0] = 0.5f;

    struct Case {
        float f;
        float stage2[2]; // of work point (0.5, 0.75)
    };
    const Case cases[] = {
        {1.0f, {0.5f, 0.75f}},
        // A work point (X, Y) maps to ((X + 0.5) / 2, (Y + 0.5) / 2).
        {2.0f, {0.5f, 0.625f}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(setStage2Header(testRecord().prm, c.f), kRecogOk);
        s.prm.blocks[3][0][0] = 0.5f;
        s.prm.blocks[3][0][1] = 0.5f;
        s.prm.blocks[0][11][0] = 0.0f;
        s.prm.blocks[0][11][1] = 1.0f;
        convertStage2Blocks(testRecord().crop, testRecord().prm, testRecord().stage2);
        EXPECT_EQ(s.prm.blocks[3][0][0], 0.5f);
        EXPECT_EQ(s.prm.blocks[3][0][1], 0.75f);
        EXPECT_EQ(s.prm.blocks[0][11][0], 0.25f);
        EXPECT_EQ(s.prm.blocks[0][11][1], 1.0f);
        EXPECT_EQ(s.stage2.blocks[3][0][0], c.stage2[0]) << c.f;
        EXPECT_EQ(s.stage2.blocks[3][0][1], c.stage2[1]) << c.f;
        EXPECT_EQ(s.prm.blocks[3][5][0], 0.5f);
    }
}

TEST_F(RecognitionStateTest, FinalPrintoutShowsBothCoordinatesOfMouthAndOutlines)
{
    RecognitionState& s = testRecord();
    for (int32_t k = 0; k < kPrmBlockCount; ++k)
        s.prm.blockCounts[k] = static_cast<float>(kStage2BlockPoints[k]);
    s.prm.blocks[3][1][0] = 0.25f;
    s.prm.blocks[3][1][1] = 0.5f;
    s.stage2.blocks[3][1][0] = 0.125f;
    s.stage2.blocks[3][1][1] = 1e-05f;
    testing::internal::CaptureStdout();
    printStage2Result(testRecord().prm, testRecord().stage2);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("MOUTH FINAL DATA 5\n0 0, 0\n0 0, 0\n1 0.25, 0.5\n1 0.125, 1e-05\n", 0), 0u) << out;
    const size_t outline = out.find("EyeOut FINAL DATA 12\n");
    ASSERT_NE(outline, std::string::npos);
    EXPECT_NE(out.find("EyeOut FINAL DATA 12\n", outline + 1), std::string::npos);
    // 1 + 10 mouth lines, 2 x (1 + 24) outline lines, an empty line.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 11 + 50 + 1);
    EXPECT_EQ(out.substr(out.size() - 2), "\n\n");
}

TEST(Stage2Eyes, FittedPointsMapAroundTheEyeAQuarterOfTheCrop)
{
    const float e0[2] = {0.59f, 0.52f};
    const float e1[2] = {0.41f, 0.5f};
    struct Case {
        float p[2];
        float offset0[2]; // from e0 for eye 0
        float offset1[2]; // from e1 for eye 1
    };
    const Case cases[] = {
        {{0.5f, 0.5f}, {0.0f, 0.0f}, {0.0f, 0.0f}},
        // Patch x runs toward the other eye: away from the picture's centre
        // for eye 0 (mirrored), toward it for eye 1.
        {{0.75f, 0.5f}, {-0.0625f, 0.0f}, {0.0625f, 0.0f}},
        {{0.5f, 0.75f}, {0.0f, 0.0625f}, {0.0f, 0.0625f}},
        {{0.0f, 0.0f}, {0.125f, -0.125f}, {-0.125f, -0.125f}},
    };
    for (const Case& c : cases) {
        float out[2];
        eyePointToCrop(0, e0, c.p, out);
        EXPECT_FLOAT_EQ(out[0], e0[0] + c.offset0[0]) << c.p[0] << "," << c.p[1];
        EXPECT_FLOAT_EQ(out[1], e0[1] + c.offset0[1]) << c.p[0] << "," << c.p[1];
        eyePointToCrop(1, e1, c.p, out);
        EXPECT_FLOAT_EQ(out[0], e1[0] + c.offset1[0]) << c.p[0] << "," << c.p[1];
        EXPECT_FLOAT_EQ(out[1], e1[1] + c.offset1[1]) << c.p[0] << "," << c.p[1];
    }
}

TEST_F(RecognitionStateTest, EyeNetInputCounts)
{
    EXPECT_EQ(eyeOrgNetInputCount(0), 1680);
    for (int32_t k = 1; k <= 18; ++k)
        EXPECT_EQ(eyeOrgNetInputCount(k), 660) << k;
    EXPECT_EQ(eyeOrgNetInputCount(19), 960);
    EXPECT_EQ(eyeOrgNetInputCount(20), 960);
    EXPECT_EQ(eyeOrgNetInputCount(21), 1408);
}

// The eye step on a crop of two dark eyes on a lighter face, with the
// bundle's EyeOrg nets.
class Stage2EyesTest : public RecognitionStateTest {
protected:
    void SetUp() override
    {
        RecognitionStateTest::SetUp();
        std::memcpy(m_netPaths, eyeOrgNetPaths, sizeof m_netPaths);
        const std::string bundle = test_support::bundleDirectory();
        ASSERT_FALSE(bundle.empty()) << "VESPERINE_BUNDLE is not set";
        for (int32_t k = 0; k < kEyeOrgNetCount; ++k)
            copyPath(eyeOrgNetPaths[k],
                bundle + "/" + kCharaSegmentDirectory + "/EyeOrg/mode" + std::to_string(eyeOrgNetIds[k]) + ".bin");

        RecognitionState& s = testRecord();
        const float eyes[4] = {0.59f, 0.5f, 0.41f, 0.5f};
        const float brows[4] = {0.59f, 0.56f, 0.41f, 0.56f};
        s.face.cropEyes = eyePairFrom<CropPoint>(eyes);
        s.face.brows = eyePairFrom<CropPoint>(brows);
        s.crop.gray512 = std::make_unique<uint8_t[]>(kCropSide512 * kCropSide512);
        for (int32_t y = 0; y < kCropSide512; ++y)
            for (int32_t x = 0; x < kCropSide512; ++x) {
                const auto inside = [x, y](float ex, float ey) {
                    const float dx = (static_cast<float>(x) - 512.0f * ex) / 14.0f;
                    const float dy = (static_cast<float>(y) - 512.0f * ey) / 6.0f;
                    return dx * dx + dy * dy <= 1.0f;
                };
                s.crop.gray512[y * kCropSide512 + x] = inside(eyes[0], eyes[1]) || inside(eyes[2], eyes[3]) ? 40 : 170;
            }
    }

    void TearDown() override
    {
        std::memcpy(eyeOrgNetPaths, m_netPaths, sizeof m_netPaths);
        RecognitionStateTest::TearDown();
    }

    void expectReleased(const char* name)
    {
        EXPECT_EQ(testRecord().eyeFit.eyePatch, nullptr) << name;
        for (const NeuralNet& net : testRecord().eyeFit.eyeOrgNets)
            EXPECT_EQ(net.InputLayer.NumberOfNodes, 0) << name;
    }

    char m_netPaths[kEyeOrgNetCount][kDataPathSize];
};

TEST_F(Stage2EyesTest, BothEyesGiveTheirPointAndOutlineBlocks)
{
    testing::internal::CaptureStdout();
    ASSERT_EQ(fitEyesStage2(testRecord().crop, testRecord().face, testRecord().eyeFit, testRecord().prm), kRecogOk);
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    expectReleased("fitted");

    const RecognitionState& s = testRecord();
    const int32_t counts[kPrmBlockCount] = {0, 6, 6, 0, 12, 12};
    for (int32_t k = 0; k < kPrmBlockCount; ++k)
        EXPECT_EQ(s.prm.blockCounts[k], static_cast<float>(counts[k])) << k;
    // Every point within the eye's patch (an eighth of the crop either way),
    // the inner corners toward the other eye.
    for (int32_t eye = 0; eye < 2; ++eye) {
        const float ex = coordinates(s.face.cropEyes)[2 * eye];
        const float ey = coordinates(s.face.cropEyes)[2 * eye + 1];
        for (const int32_t k : {kEyePointBlocks[eye], kEyeOutlineBlocks[eye]})
            for (int32_t i = 0; i < counts[k]; ++i) {
                EXPECT_LE(std::fabs(s.prm.blocks[k][i][0] - ex), 0.125f) << k << " " << i;
                EXPECT_LE(std::fabs(s.prm.blocks[k][i][1] - ey), 0.125f) << k << " " << i;
            }
    }
    EXPECT_LT(s.prm.blocks[1][0][0], s.prm.blocks[1][3][0]); // eye 0: inner corner left of the outer one
    EXPECT_GT(s.prm.blocks[2][0][0], s.prm.blocks[2][3][0]); // eye 1: the other way round
    // Four blocks of point lines: 6 + 6 + 12 + 12.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 36) << printed;
    EXPECT_EQ(printed.rfind("0 ", 0), 0u);
}

TEST_F(Stage2EyesTest, FailuresStopTheStepAndReleaseItsTools)
{
    testRecord().prm.blocks[1][0][0] = 0.125f;
    char saved[kDataPathSize];
    std::memcpy(saved, eyeOrgNetPaths[13], kDataPathSize);
    copyPath(eyeOrgNetPaths[13], m_scratch / "missing.bin");
    testing::internal::CaptureStderr();
    EXPECT_EQ(fitEyesStage2(testRecord().crop, testRecord().face, testRecord().eyeFit, testRecord().prm),
        kRecogNetsNotLoaded);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("missing.bin"), std::string::npos) << message;
    expectReleased("missing net");
    std::memcpy(eyeOrgNetPaths[13], saved, kDataPathSize);

    // Without the crop image the first eye is refused.
    testRecord().crop.gray512.reset();
    testRecord().crop.gray512 = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(
        fitEyesStage2(testRecord().crop, testRecord().face, testRecord().eyeFit, testRecord().prm), kRecogNoImage);
    testing::internal::GetCapturedStderr();
    expectReleased("no crop image");

    EXPECT_EQ(testRecord().prm.blocks[1][0][0], 0.125f);
    EXPECT_EQ(testRecord().prm.blockCounts[1], 0.0f);
}

TEST(Stage2Jaw, EndsMoveAwayFromTheChinHeight)
{
    float jaw[kJawPointCount][2] = {};
    jaw[6][1] = jaw[7][1] = 0.3f;
    jaw[0][1] = jaw[1][1] = 0.5f;
    jaw[2][1] = 0.4f;
    jaw[11][1] = 0.45f;
    os::LogCapture log;
    stretchJawEnds(jaw);
    EXPECT_FLOAT_EQ(jaw[0][1], 0.54f);
    EXPECT_EQ(jaw[1][1], jaw[0][1]);
    EXPECT_FLOAT_EQ(jaw[2][1], 0.45f); // 0.3 + 1.2 (0.425 - 0.3)
    EXPECT_EQ(jaw[11][1], jaw[2][1]);
    EXPECT_EQ(jaw[6][1], 0.3f);
    const std::vector<std::string> expected = {"edpr 0 1 y = 0.540000", "edpr 11 2 y = 0.450000"};
    EXPECT_EQ(log.lines(), expected);
}

// The jaw step on the jaw tests' upright face, with a flat crop picture and
// the bundle's data.
class Stage2JawTest : public jaw_testing::JawTest {
protected:
    void SetUp() override
    {
        JawTest::SetUp();
        std::memcpy(m_netPaths, agoOrg2NetPaths, sizeof m_netPaths);
        std::memcpy(m_templatePath, headTemplatePath, sizeof m_templatePath);
        std::memcpy(m_mapPath, agoMapPath, sizeof m_mapPath);
        for (int32_t k = 0; k < kAgoOrg2NetCount; ++k)
            copyPath(agoOrg2NetPaths[k],
                jaw_testing::bundleDataPath("AgoOrg2/hmode" + std::to_string(agoOrg2NetIds[k]) + ".bin"));
        copyPath(headTemplatePath, jaw_testing::bundleDataPath("AgoOrg2/headtemplate.txt"));
        copyPath(agoMapPath, jaw_testing::bundleDataPath("AgoOrg2/ago_map.bmp"));

        RecognitionState& s = testRecord();
        s.crop.gray128 = std::make_unique<uint8_t[]>(kEvalPixelCount);
        std::memset(s.crop.gray128.get(), 128, kEvalPixelCount);
        jaw_testing::drawJawArea(ev()->jawTemplate, 170, 60, s.crop.gray128.get());
        s.crop.packed512 = std::make_unique<uint32_t[]>(kCropSide512 * kCropSide512);
        for (int32_t y = 0; y < kCropSide512; ++y)
            for (int32_t x = 0; x < kCropSide512; ++x) {
                const uint32_t g = s.crop.gray128[(y / 4) * kEvalSide + x / 4];
                s.crop.packed512[y * kCropSide512 + x] = g | g << 8 | g << 16 | 0xFF000000u;
            }
        // Five mouth points along the eye axis around the mouth.
        for (int32_t k = 0; k < 5; ++k) {
            s.prm.blocks[3][k][0] = jaw_testing::kMouth[0] + 0.02f * static_cast<float>(k - 2);
            s.prm.blocks[3][k][1] = jaw_testing::kMouth[1];
        }
    }

    void TearDown() override
    {
        std::memcpy(agoOrg2NetPaths, m_netPaths, sizeof m_netPaths);
        std::memcpy(headTemplatePath, m_templatePath, sizeof m_templatePath);
        std::memcpy(agoMapPath, m_mapPath, sizeof m_mapPath);
        JawTest::TearDown();
    }

    // The nets the jaw step loads are released (its evaluator and area map
    // are its own).
    void expectReleased(const char* name)
    {
        for (const NeuralNet& net : testRecord().nets.agoOrg2)
            EXPECT_EQ(net.InputLayer.NumberOfNodes, 0) << name;
    }

private:
    char m_netPaths[kAgoOrg2NetCount][kDataPathSize];
    char m_templatePath[kDataPathSize];
    char m_mapPath[kDataPathSize];
};

TEST_F(Stage2JawTest, FitsTheJawAroundTheFaceAndReleasesItsTools)
{
    os::LogCapture log;
    testing::internal::CaptureStdout();
    float jaw[kJawPointCount][2] = {};
    ASSERT_EQ(fitJawStage2(jawInputs(), testRecord().nets, jaw), kRecogOk);
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    expectReleased("fitted");

    // The chin below the mouth, the top pair above it, the sides either side.
    EXPECT_LT(jaw[6][1], jaw_testing::kMouth[1]);
    EXPECT_LT(jaw[7][1], jaw_testing::kMouth[1]);
    EXPECT_GT(jaw[0][1], jaw_testing::kMouth[1]);
    EXPECT_EQ(jaw[0][1], jaw[1][1]);
    EXPECT_EQ(jaw[2][1], jaw[11][1]);
    EXPECT_GT(jaw[3][0], jaw_testing::kMouth[0]);
    EXPECT_LT(jaw[10][0], jaw_testing::kMouth[0]);

    // "ago " and the twelve point lines.
    const size_t ago = printed.find("ago \n0 ");
    ASSERT_NE(ago, std::string::npos) << printed;
    EXPECT_NE(printed.find("\n11 ", ago), std::string::npos);

    // The steps in order; the second area map only after " rtn not 0".
    const std::vector<std::string> lines = log.lines();
    const std::vector<std::string> first = {
        "make ago area 2", "make ago area 2 finished", "eval 567 2 finished", "eval 0 2nd finished"};
    ASSERT_GE(lines.size(), first.size() + 3);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), lines.begin()));
    const bool again = lines[4] == " rtn not 0";
    if (again) {
        const std::vector<std::string> second = {
            " make ago area 2", " make ago area 2 finished", "eval 567_2 finished"};
        EXPECT_TRUE(std::equal(second.begin(), second.end(), lines.begin() + 5));
    }
    const size_t tail = again ? 8 : 4;
    ASSERT_EQ(lines.size(), tail + 3);
    EXPECT_EQ(lines[tail], "eval 8 finished");
    EXPECT_EQ(lines[tail + 1].rfind("edpr 0 1 y = ", 0), 0u);
    EXPECT_EQ(lines[tail + 2].rfind("edpr 11 2 y = ", 0), 0u);
}

TEST_F(Stage2JawTest, MissingDataFailsTheStepAndReleasesItsTools)
{
    struct Case {
        const char* name;
        char* buffer;
        int32_t result;
    };
    const Case cases[] = {
        {"jaw template", headTemplatePath, kRecogDataUnreadable},
        {"side net", agoOrg2NetPaths[4], kRecogNetsNotLoaded},
    };
    for (const Case& c : cases) {
        char saved[kDataPathSize];
        std::memcpy(saved, c.buffer, kDataPathSize);
        copyPath(c.buffer, m_scratch / "missing");
        float jaw[kJawPointCount][2] = {};
        jaw[0][0] = 0.125f;
        os::LogCapture log;
        testing::internal::CaptureStderr();
        EXPECT_EQ(fitJawStage2(jawInputs(), testRecord().nets, jaw), c.result) << c.name;
        testing::internal::GetCapturedStderr();
        std::memcpy(c.buffer, saved, kDataPathSize);
        expectReleased(c.name);
        EXPECT_EQ(jaw[0][0], 0.125f) << c.name;
        EXPECT_EQ(jaw[1][0], 0.0f) << c.name;
        EXPECT_TRUE(log.lines().empty()) << c.name;
    }
}

// An eye in the crop around `centre` on a line of direction `u` (from eye 1
// to eye 0): its six points, corners `half` along the line either side (the
// inner one towards the other eye) and lids `lid` above and below it, and a
// twelve-point outline of the same eye.
struct EyeBlocks {
    float points[6][2];
    float outline[12][2];
};

EyeBlocks eyeBlocks(int32_t eye, const float centre[2], const float u[2], float half, float lid)
{
    const float inward = eye == 0 ? -1.0f : 1.0f;
    const auto at = [&](float along, float up, float* out) {
        out[0] = centre[0] + inward * along * u[0] - up * u[1];
        out[1] = centre[1] + inward * along * u[1] + up * u[0];
    };
    EyeBlocks blocks;
    const float shape[6][2] = {{1, 0}, {0.4f, 1}, {-0.4f, 1}, {-1, 0}, {-0.4f, -1}, {0.4f, -1}};
    for (int32_t i = 0; i < 6; ++i)
        at(shape[i][0] * half, shape[i][1] * lid, blocks.points[i]);
    for (int32_t i = 0; i < 12; ++i)
        at(half * std::cos(float(i) * 0.5236f), 1.5f * lid * std::sin(float(i) * 0.5236f), blocks.outline[i]);
    return blocks;
}

void storeEyeBlocks(RecognitionState& s, int32_t eye, const EyeBlocks& blocks)
{
    std::memcpy(s.prm.blocks[kEyePointBlocks[eye]], blocks.points, sizeof blocks.points);
    std::memcpy(s.prm.blocks[kEyeOutlineBlocks[eye]], blocks.outline, sizeof blocks.outline);
    s.prm.blockCounts[kEyePointBlocks[eye]] = 6;
    s.prm.blockCounts[kEyeOutlineBlocks[eye]] = 12;
}

void expectEyeBlocks(const RecognitionState& s, int32_t eye, const EyeBlocks& expected)
{
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(s.prm.blocks[kEyePointBlocks[eye]][i][0], expected.points[i][0], 1e-5f)
            << "eye " << eye << " point " << i;
        EXPECT_NEAR(s.prm.blocks[kEyePointBlocks[eye]][i][1], expected.points[i][1], 1e-5f)
            << "eye " << eye << " point " << i;
    }
    for (int32_t i = 0; i < 12; ++i) {
        EXPECT_NEAR(s.prm.blocks[kEyeOutlineBlocks[eye]][i][0], expected.outline[i][0], 1e-5f)
            << "eye " << eye << " outline " << i;
        EXPECT_NEAR(s.prm.blocks[kEyeOutlineBlocks[eye]][i][1], expected.outline[i][1], 1e-5f)
            << "eye " << eye << " outline " << i;
    }
}

// A fit that collapsed one eye onto a lid line (its lids 0.08 of its width
// apart, as on a photo whose eye the fit misread) left the closed lid and
// the drawn eye covering only a sliver of the photo's eye. Such an eye takes
// the other's shape mirrored across the face's middle, at its own place on
// the tilted eye line; eyes both narrow (a squint) or both open stay as
// fitted.
TEST_F(RecognitionStateTest, AnEyeFittedClosedToALineTakesTheOtherEyesShape)
{
    RecognitionState& s = testRecord();
    // A head tilted 16 degrees: eye 0 higher.
    const float e[2][2] = {{0.6f, 0.5287f}, {0.4f, 0.4713f}};
    const float length = std::hypot(e[0][0] - e[1][0], e[0][1] - e[1][1]);
    const float u[2] = {(e[0][0] - e[1][0]) / length, (e[0][1] - e[1][1]) / length};
    const struct {
        const char* what;
        float lid[2];     // each eye's lid offset (its half width is 0.04)
        int32_t replaced; // the eye that takes the other's shape, or -1
    } cases[] = {
        {"eye 1 collapsed", {0.012f, 0.0015f}, 1},
        {"eye 0 collapsed", {0.0015f, 0.012f}, 0},
        {"both narrow", {0.0048f, 0.0046f}, -1},
        {"both open", {0.012f, 0.009f}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s.face.cropEyes = {{e[0][0], e[0][1]}, {e[1][0], e[1][1]}};
        for (int32_t eye = 0; eye < 2; ++eye)
            storeEyeBlocks(s, eye, eyeBlocks(eye, e[eye], u, 0.04f, c.lid[eye]));
        testing::internal::CaptureStderr();
        replaceCollapsedEye(s.face.cropEyes, s.prm);
        testing::internal::GetCapturedStderr();
        for (int32_t eye = 0; eye < 2; ++eye) {
            // The replaced eye: the other's lids at its own place.
            const float lid = c.lid[eye == c.replaced ? 1 - eye : eye];
            expectEyeBlocks(s, eye, eyeBlocks(eye, e[eye], u, 0.04f, lid));
        }
    }
}

// On a head turned well away (the mouth 0.45 eye distances toward eye 0)
// the far eye's fit is moved onto the photo's dark eye beside it and shrunk
// to its size; a level head, or a dark patch too large to be an eye (a
// lens), keeps the fit.
TEST_F(RecognitionStateTest, ATurnedHeadsFarEyeMovesOntoThePhotosEye)
{
    RecognitionState& s = testRecord();
    const float e[2][2] = {{0.6f, 0.5f}, {0.4f, 0.5f}};
    const float u[2] = {1.0f, 0.0f};
    constexpr float kHalf = 0.04f, kLid = 0.012f;
    // The photo's eye: 0.03 beyond the fitted centre toward the profile and
    // 0.008 up, 0.05 wide and 0.012 high.
    const float eye[2] = {0.63f, 0.508f};
    const struct {
        const char* what;
        float mouthX;
        float blobHalfWidth, blobHalfHeight;
        bool moved;
    } cases[] = {
        {"turned", 0.59f, 0.025f, 0.006f, true},
        {"level", 0.5f, 0.025f, 0.006f, false},
        {"turned, a lens", 0.59f, 0.08f, 0.05f, false},
    };
    s.crop.gray512 = std::make_unique<uint8_t[]>(512 * 512);
    uint8_t* const image = s.crop.gray512.get();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t y = 0; y < 512; ++y) {
            for (int32_t x = 0; x < 512; ++x) {
                const float dx = ((float(x) + 0.5f) / 512 - eye[0]) / c.blobHalfWidth;
                const float dy = ((float(y) + 0.5f) / 512 - eye[1]) / c.blobHalfHeight;
                image[size_t(y) * 512 + x] = dx * dx + dy * dy <= 1.0f ? 20 : 180;
            }
        }
        s.face.cropEyes = {{e[0][0], e[0][1]}, {e[1][0], e[1][1]}};
        s.face.mouth.x = c.mouthX;
        s.face.mouth.y = 0.75f;
        for (int32_t k = 0; k < 2; ++k)
            storeEyeBlocks(s, k, eyeBlocks(k, e[k], u, kHalf, kLid));
        testing::internal::CaptureStderr();
        const int32_t refitted = refitFarEye(s.crop, s.face, s.prm);
        testing::internal::GetCapturedStderr();
        expectEyeBlocks(s, 1, eyeBlocks(1, e[1], u, kHalf, kLid));
        if (!c.moved) {
            EXPECT_EQ(refitted, -1);
            expectEyeBlocks(s, 0, eyeBlocks(0, e[0], u, kHalf, kLid));
            continue;
        }
        EXPECT_EQ(refitted, 0);
        const float(*points)[2] = s.prm.blocks[kEyePointBlocks[0]];
        float centre[2] = {0, 0};
        for (int32_t i = 0; i < 6; ++i)
            for (int32_t k = 0; k < 2; ++k)
                centre[k] += points[i][k] / 6;
        EXPECT_NEAR(centre[0], eye[0], 0.004f);
        EXPECT_NEAR(centre[1], eye[1], 0.004f);
        // About the blob's width (0.05), well under the fitted 0.08.
        EXPECT_NEAR(std::fabs(points[3][0] - points[0][0]), 0.05f, 0.008f);
        EXPECT_LT(std::fabs(points[1][1] - points[5][1]), 2 * kLid);
    }
    s.crop.gray512.reset();
}

} // namespace
} // namespace engine
