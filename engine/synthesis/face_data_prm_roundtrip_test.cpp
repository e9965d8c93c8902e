// FaceData.prm as the recognition writes it (engine/recognize/face_data_prm.h)
// read back by the synthesis entry's parser, and the recognition's stages 1
// and 2 on the test photo up to the written file.
#include "engine/recognize/face_data_prm.h"
#include "engine/recognize/recognition_state.h"
#include "engine/recognize/recognition_test_record.h"
#include "engine/recognize/stage1_parts.h"
#include "engine/recognize/stage1_work_image.h"
#include "engine/recognize/stage2.h"
#include "engine/synthesis/data_paths.h"
#include "engine/synthesis/face_data_prm_reader.h"
#include "engine/synthesis/synth_state.h"
#include "os/core/log.h"
#include "os/graphics/BitmapContext.h"
#include "os/graphics/Image.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace engine {
namespace {

static_assert(kFaceDataPrmMaxContourPoints == kMaxHeadContourPoints,
    "the writer refuses exactly the contours the reader refuses");

constexpr int32_t kBlockCounts[kPrmBlockCount] = {12, 6, 6, 5, 12, 12};

// Parses exactly the bytes of `text`; the parser's printout is dropped.
bool parseQuietly(const std::string& text, SynthState& state, std::string& error)
{
    const std::vector<char> bytes(text.begin(), text.end());
    ::testing::internal::CaptureStdout();
    const bool parsed = parseFaceDataPrm(bytes.data(), bytes.size(), state, error);
    std::fflush(stdout);
    ::testing::internal::GetCapturedStdout();
    return parsed;
}

// A recognition state as stages 2 and 3 leave it; freed again at the end.
class FaceDataPrmRoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecognitionState& s = testRecord();
        s.prm.flag = true;
        s.prm.scale = 1.0f;
        s.prm.contourBottom = 0.0f;
        s.prm.contourTop = 1.0f;
        for (int32_t k = 0; k < kPrmBlockCount; ++k) {
            s.prm.blockCounts[k] = static_cast<float>(kBlockCounts[k]);
            for (int32_t i = 0; i < kBlockCounts[k]; ++i) {
                s.prm.blocks[k][i][0] = 0.3f + 0.013f * static_cast<float>(i) + 0.001f * static_cast<float>(k);
                s.prm.blocks[k][i][1] = 0.7f - 0.017f * static_cast<float>(i);
            }
        }
        s.head.count = 40;
        s.head.points = std::make_unique<float[]>(80);
        for (int32_t i = 0; i < 40; ++i) {
            s.head.points[2 * i] = 0.2f + 0.015f * static_cast<float>(i);
            s.head.points[2 * i + 1] = 0.1f + 0.02f * static_cast<float>(i < 20 ? i : 39 - i);
        }
    }

    void TearDown() override
    {
        freeRecognitionBuffers(engine::testRecord());
        std::memset(testRecord().prm.blockCounts, 0, sizeof testRecord().prm.blockCounts);
    }
};

TEST_F(FaceDataPrmRoundTrip, TheWrittenTextParsesToTheSameBlocksAndContour)
{
    std::string text;
    ASSERT_EQ(formatFaceDataPrm(testRecord().prm, testRecord().head, &text), kRecogOk);
    SynthState state;
    std::string error;
    ASSERT_TRUE(parseQuietly(text, state, error)) << error;

    for (int32_t k = 0; k < kPrmBlockCount; ++k) {
        ASSERT_EQ(state.pointTable[k].count, kBlockCounts[k]) << "block " << k;
        for (int32_t i = 0; i < kBlockCounts[k]; ++i) {
            // Six significant digits.
            EXPECT_NEAR(state.pointTable[k].x(i), testRecord().prm.blocks[k][i][0], 1e-6f) << k << " " << i;
            EXPECT_NEAR(state.pointTable[k].y(i), testRecord().prm.blocks[k][i][1], 1e-6f) << k << " " << i;
        }
    }
    ASSERT_EQ(state.contourCount, 40);
    EXPECT_EQ(state.contourPoints[1], 0.0f);
    EXPECT_EQ(state.contourPoints[79], 0.0f);
    for (int32_t i = 1; i < 39; ++i)
        EXPECT_NEAR(state.contourPoints[2 * i + 1], testRecord().head.points[2 * i + 1], 1e-6f) << i;
}

// The test photo as RGBA bytes, top row first (512 x 512).
std::vector<uint8_t> photoPixels()
{
    constexpr int32_t kSide = 512;
    std::vector<uint8_t> rgba;
    os::Error error;
    const auto image = os::Image::fromFile(test_support::testDataPath("astronaut.png"), &error);
    if (!image) {
        ADD_FAILURE() << error.localizedDescription();
        return rgba;
    }
    rgba.resize(4 * kSide * kSide);
    auto context = os::BitmapContext::create(rgba.data(), kSide, kSide, os::PixelFormat::RGBA);
    context->drawImage(*image, {0, 0, kSide, kSide});
    return rgba;
}

// A run as the synthesis run makes it: the photo, the user's points, stage 1
// from them, stage 2, a head contour (stage 3's place; here by hand) and the
// file. The engine's paths and buffers are put back afterwards.
class PhotoRun : public ::testing::Test {
protected:
    void TearDown() override
    {
        freeRecognitionBuffers(engine::testRecord());
        std::memset(testRecord().prm.blockCounts, 0, sizeof testRecord().prm.blockCounts);
    }

    test_support::ScratchDirectory m_scratch;
    const std::filesystem::path m_directory{m_scratch.path()};
};

// Points placed by hand on the photo's face, work-normalised (y up): eye 0,
// eye 1, the mouth.
constexpr float kPhotoEyes[4] = {0.4821f, 0.7949f, 0.3968f, 0.7998f};
constexpr float kPhotoMouth[2] = {0.4358f, 0.7141f};

TEST_F(PhotoRun, StagesOneAndTwoWriteAFileTheSynthesisReads)
{
    const std::string bundle = test_support::bundleDirectory();
    ASSERT_FALSE(bundle.empty());
    std::string error;
    ASSERT_EQ(makeNeuDataPath(bundle, error), 0) << error;
    std::vector<uint8_t> photo = photoPixels();
    ASSERT_FALSE(photo.empty());
    testRecord().work.pixels = std::make_unique<uint32_t[]>(kWorkPixelCount);
    ASSERT_EQ(resampleWorkImage(testRecord().work, RgbaPhoto::copyOf(photo.data(), 512, 512)), kRecogOk);

    const EyePair<WorkPoint> eyes = engine::eyePairFrom<engine::WorkPoint>(kPhotoEyes);
    const EyeMouthPoints points = {eyes.eye0, eyes.eye1, {kPhotoMouth[0], kPhotoMouth[1]}};
    RecognitionState& r = testRecord();
    os::LogCapture log;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(locatePartsStage1FromEdit(r.work, points, {r.nets, r.grids}, {r.crop, r.face, r.sides}), kRecogOk);
    const int32_t stage2 = sp_proc3({r.work, r.crop, r.face, r.sides}, {r.nets, r.eyeFit}, {r.stage2, r.prm}, 1.0f);
    std::fflush(stdout);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(stage2, kRecogOk) << printed;
    EXPECT_EQ(log.lines().back(), "sp_proc3 finished");
    EXPECT_NE(printed.find("MOUTH FINAL DATA 5\n"), std::string::npos);
    EXPECT_NE(testRecord().stage2.image, nullptr);
    EXPECT_EQ(testRecord().eyeFit.eyePatch, nullptr);

    // Stage 3's head contour, by hand: an arch over the face from the
    // bottom edge on the left to the bottom edge on the right.
    constexpr int32_t kContourPoints = 24;
    testRecord().head.count = kContourPoints;
    testRecord().head.points = std::make_unique<float[]>(2 * kContourPoints);
    for (int32_t i = 0; i < kContourPoints; ++i) {
        const double a = std::numbers::pi * (1.0 - i / static_cast<double>(kContourPoints - 1));
        testRecord().head.points[2 * i] = static_cast<float>(0.44 + 0.12 * std::cos(a));
        testRecord().head.points[2 * i + 1] = static_cast<float>(0.6 + 0.35 * std::sin(a));
    }
    const std::string path = (m_directory / "FaceData.prm").string();
    ASSERT_EQ(writeFaceDataPrm(testRecord().prm, testRecord().head, path), kRecogOk);
    EXPECT_EQ(testRecord().head.points, nullptr);

    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    std::vector<std::string> lines;
    for (std::string line; std::getline(buffer, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 83u + kContourPoints);
    EXPECT_EQ(lines[0], "256");
    const int32_t countLines[kPrmBlockCount] = {24, 37, 44, 51, 57, 70};
    for (int32_t k = 0; k < kPrmBlockCount; ++k)
        EXPECT_EQ(lines[countLines[k] - 1], std::to_string(kBlockCounts[k])) << "block " << k;

    SynthState state;
    ASSERT_TRUE(parseQuietly(text, state, error)) << error;
    // The parts where the user put them: the mouth block around the mouth
    // point, each eye's points around its eye, the jaw below the mouth.
    const float eyeDistance = kPhotoEyes[0] - kPhotoEyes[2];
    const auto near = [eyeDistance](const PointSlot& slot, float x, float y, float reach) {
        for (int32_t i = 0; i < slot.count; ++i)
            if (std::fabs(slot.x(i) - x) > reach * eyeDistance || std::fabs(slot.y(i) - y) > reach * eyeDistance)
                return false;
        return true;
    };
    EXPECT_TRUE(near(state.pointTable[3], kPhotoMouth[0], kPhotoMouth[1], 0.6f));
    EXPECT_TRUE(near(state.pointTable[1], kPhotoEyes[0], kPhotoEyes[1], 0.5f));
    EXPECT_TRUE(near(state.pointTable[2], kPhotoEyes[2], kPhotoEyes[3], 0.5f));
    EXPECT_TRUE(near(state.pointTable[4], kPhotoEyes[0], kPhotoEyes[1], 0.5f));
    EXPECT_TRUE(near(state.pointTable[5], kPhotoEyes[2], kPhotoEyes[3], 0.5f));
    EXPECT_LT(state.pointTable[0].y(6), kPhotoMouth[1]);
    EXPECT_LT(state.pointTable[0].y(7), kPhotoMouth[1]);
}

} // namespace
} // namespace engine
