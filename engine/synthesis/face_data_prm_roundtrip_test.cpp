// FaceData.prm as the recognition writes it (engine/recognize/face_data_prm.h)
// read back by the synthesis entry's parser.
#include "engine/recognize/face_data_prm.h"
#include "engine/recognize/recognition_state.h"
#include "engine/synthesis/face_data_prm_reader.h"
#include "engine/synthesis/synth_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace engine {
namespace {

static_assert(kFaceDataPrmMaxContourPoints == kMaxHeadContourPoints,
              "the writer refuses exactly the contours the reader refuses");

constexpr int32_t kBlockCounts[kPrmBlockCount] = {12, 6, 6, 5, 12, 12};

// Parses exactly the bytes of `text`; the parser's printout is dropped.
bool parse(const std::string& text, SynthState& state, std::string& error)
{
    const std::vector<char> bytes(text.begin(), text.end());
    testing::internal::CaptureStdout();
    const bool parsed = parseFaceDataPrm(bytes.data(), bytes.size(), state, error);
    std::fflush(stdout);
    testing::internal::GetCapturedStdout();
    return parsed;
}

// A recognition state as stages 2 and 3 leave it; freed again at the end.
class FaceDataPrmRoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecognitionState& s = recogState;
        s.prmFlag = true;
        s.prmScale = 1.0f;
        s.prmContourBottom = 0.0f;
        s.prmContourTop = 1.0f;
        for (int32_t k = 0; k < kPrmBlockCount; ++k) {
            s.prmBlockCounts[k] = static_cast<float>(kBlockCounts[k]);
            for (int32_t i = 0; i < kBlockCounts[k]; ++i) {
                s.prmBlocks[k][i][0] = 0.3f + 0.013f * static_cast<float>(i) + 0.001f * static_cast<float>(k);
                s.prmBlocks[k][i][1] = 0.7f - 0.017f * static_cast<float>(i);
            }
        }
        s.headContourCount = 40;
        s.headContourPoints = new float[80];
        for (int32_t i = 0; i < 40; ++i) {
            s.headContourPoints[2 * i] = 0.2f + 0.015f * static_cast<float>(i);
            s.headContourPoints[2 * i + 1] = 0.1f + 0.02f * static_cast<float>(i < 20 ? i : 39 - i);
        }
    }

    void TearDown() override
    {
        freeRecognitionBuffers();
        std::memset(recogState.prmBlockCounts, 0, sizeof recogState.prmBlockCounts);
    }
};

TEST_F(FaceDataPrmRoundTrip, TheWrittenTextParsesToTheSameBlocksAndContour)
{
    std::string text;
    ASSERT_EQ(formatFaceDataPrm(recogState, &text), kRecogOk);
    SynthState state;
    std::string error;
    ASSERT_TRUE(parse(text, state, error)) << error;

    for (int32_t k = 0; k < kPrmBlockCount; ++k) {
        ASSERT_EQ(state.pointTable[k].count, kBlockCounts[k]) << "block " << k;
        for (int32_t i = 0; i < kBlockCounts[k]; ++i) {
            // Six significant digits.
            EXPECT_NEAR(state.pointTable[k].x(i), recogState.prmBlocks[k][i][0], 1e-6f) << k << " " << i;
            EXPECT_NEAR(state.pointTable[k].y(i), recogState.prmBlocks[k][i][1], 1e-6f) << k << " " << i;
        }
    }
    ASSERT_EQ(state.contourCount, 40);
    EXPECT_EQ(state.contourPoints[1], 0.0f);
    EXPECT_EQ(state.contourPoints[79], 0.0f);
    for (int32_t i = 1; i < 39; ++i)
        EXPECT_NEAR(state.contourPoints[2 * i + 1], recogState.headContourPoints[2 * i + 1], 1e-6f) << i;
}

} // namespace
} // namespace engine
