#include "engine/synthesis/face_data_prm_reader.h"

#include "engine/synthesis/synth_test_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

using testing::faceDataPrmText;
using testing::standardFace;

// Parses exactly the bytes of `text` from a buffer of its own size, so the
// address sanitizer sees any read past the end.
bool parse(const std::string& text, SynthState& state, std::string& error)
{
    const std::vector<char> bytes(text.begin(), text.end());
    return parseFaceDataPrm(bytes.data(), bytes.size(), state, error);
}

// The text with line `line` (counted from 1) replaced.
std::string replaceLine(const std::string& text, int line, const std::string& replacement)
{
    size_t begin = 0;
    for (int i = 1; i < line; ++i)
        begin = text.find('\n', begin) + 1;
    const size_t end = text.find('\n', begin);
    return text.substr(0, begin) + replacement + text.substr(end);
}

TEST(FaceDataPrm, ReadsTheBlocksTheFillerAndTheContour)
{
    const testing::FacePoints face = standardFace();
    SynthState state;
    std::string error;
    ASSERT_TRUE(parse(faceDataPrmText(face), state, error)) << error;

    constexpr int32_t counts[] = {12, 6, 6, 5, 12, 12};
    for (int32_t k = 0; k < kFaceDataBlockCount; ++k) {
        ASSERT_EQ(state.pointTable[k].count, counts[k]) << "slot " << k;
        ASSERT_EQ(state.pointTable[k].points.size(), face.blocks[k].size());
        for (size_t i = 0; i < face.blocks[k].size(); ++i)
            EXPECT_NEAR(state.pointTable[k].points[i], face.blocks[k][i], 1e-6) << "slot " << k << " value " << i;
    }
    for (int32_t k = kFirstFillerSlot; k < kHeadContourSlot; ++k) {
        ASSERT_EQ(state.pointTable[k].count, 32) << "slot " << k;
        EXPECT_EQ(state.pointTable[k].points, std::vector<float>(64, 0.5f)) << "slot " << k;
    }
    EXPECT_EQ(state.contourCount, 21);
    EXPECT_EQ(state.pointTable[kHeadContourSlot].count, 21);
    EXPECT_EQ(state.contourPoints, state.pointTable[kHeadContourSlot].points);
    EXPECT_EQ(state.contourPoints[1], 0.0f);
    EXPECT_NEAR(state.contourPoints[20], face.contour[20], 1e-6);
}

TEST(FaceDataPrm, TakesLinesAsTheCLibraryScansThem)
{
    const std::string text = faceDataPrmText(standardFace());
    // Line 24 is the count of block 0, line 25 its first point.
    struct Case {
        int line;
        const char* replacement;
        float x;
        float y;
    } cases[] = {
        {25, "0.25 0.75", 0.25f, 0.75f},
        {25, "  +0.25\t-1e-05 trailing words", 0.25f, -1e-05f},
        {25, "1 2", 1.0f, 2.0f},
    };
    for (const Case& c : cases) {
        SynthState state;
        std::string error;
        ASSERT_TRUE(parse(replaceLine(text, c.line, c.replacement), state, error)) << c.replacement << ": " << error;
        EXPECT_EQ(state.pointTable[0].x(0), c.x) << c.replacement;
        EXPECT_EQ(state.pointTable[0].y(0), c.y) << c.replacement;
    }

    // A count written as a float keeps its whole part; the last line needs
    // no line feed; a zero byte ends a line like a line feed.
    SynthState state;
    std::string error;
    std::string variant = replaceLine(text, 24, "12.0");
    variant.pop_back();
    ASSERT_TRUE(parse(variant, state, error)) << error;
    EXPECT_EQ(state.pointTable[0].count, 12);
    std::string zeroEnded = text;
    zeroEnded[zeroEnded.find('\n')] = '\0';
    EXPECT_TRUE(parse(zeroEnded, state, error)) << error;
}

TEST(FaceDataPrm, CarriageReturnLineFeedShiftsTheLinesAndIsRefused)
{
    // One terminator byte is skipped after each line, so every CR LF pair
    // ends a line and then an empty line. The 23 header reads end at the
    // file's line 12, and the count of block 0 is read from the empty line
    // after it, which holds no number.
    std::string text;
    for (char c : faceDataPrmText(standardFace()))
        text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    SynthState state;
    std::string error;
    EXPECT_FALSE(parse(text, state, error));
    EXPECT_EQ(error, "FaceData.prm line 24 should hold the point count of block 0 but reads \"\"");
    EXPECT_EQ(state.pointTable[0].count, 0) << "nothing stored";
}

TEST(FaceDataPrm, TruncatedTextIsRefusedWithoutReadingPastItsEnd)
{
    const std::string text = faceDataPrmText(standardFace());
    // Lines 1..23 header, 24 count of block 0, 25..36 its points, ... the
    // contour count on line 83 and its 21 points on lines 84..104.
    const auto endOfLine = [&](int line) {
        size_t end = 0;
        for (int i = 0; i < line; ++i)
            end = text.find('\n', end) + 1;
        return end;
    };
    struct Case {
        size_t length;
        const char* error;
    } cases[] = {
        {0, "FaceData.prm ends before line 1"},
        {endOfLine(10), "FaceData.prm ends before line 11"},
        {endOfLine(23), "FaceData.prm ends before line 24"},
        {endOfLine(30), "FaceData.prm ends before line 31"},
        {endOfLine(83), "FaceData.prm ends before line 84"},
        {endOfLine(103), "FaceData.prm ends before line 104"},
        // Cut inside the last point: the line ends with the text.
        {text.size() - 3, "FaceData.prm line 104 should hold a point but reads \"0.781908\""},
        {text.size() - 1, nullptr},
    };
    for (const Case& c : cases) {
        SynthState state;
        std::string error;
        const bool parsed = parse(text.substr(0, c.length), state, error);
        if (c.error == nullptr) {
            EXPECT_TRUE(parsed) << error;
            continue;
        }
        EXPECT_FALSE(parsed) << "length " << c.length;
        EXPECT_EQ(error, c.error);
    }
}

TEST(FaceDataPrm, RefusesCountsAndPointsOutsideTheirBounds)
{
    const std::string text = faceDataPrmText(standardFace());
    // Count lines: block 0 on line 24, block 1 on 37, block 3 on 51, the
    // contour on 83.
    struct Case {
        int line;
        std::string replacement;
        const char* error;
    } cases[] = {
        {24, "", "FaceData.prm line 24 should hold the point count of block 0 but reads \"\""},
        {24, "twelve", "FaceData.prm line 24 should hold the point count of block 0 but reads \"twelve\""},
        {24, "33", "FaceData.prm line 24: block 0 has 33 points; 12 to 32 are allowed"},
        {24, "99999999999", "FaceData.prm line 24 should hold the point count of block 0 but reads \"99999999999\""},
        {37, "0", "FaceData.prm line 37: block 1 has 0 points; 6 to 32 are allowed"},
        {37, "-6", "FaceData.prm line 37: block 1 has -6 points; 6 to 32 are allowed"},
        {51, "4", "FaceData.prm line 51: block 3 has 4 points; 5 to 32 are allowed"},
        {83, "0", "FaceData.prm line 83: the head contour has 0 points; 1 to 4096 are allowed"},
        {83, "4097", "FaceData.prm line 83: the head contour has 4097 points; 1 to 4096 are allowed"},
        {25, "0.5", "FaceData.prm line 25 should hold a point but reads \"0.5\""},
        {25, "x 0.5", "FaceData.prm line 25 should hold a point but reads \"x 0.5\""},
        {25, "nan 0.5", "FaceData.prm line 25 should hold a point but reads \"nan 0.5\""},
        {25, "0.5 1e30", "FaceData.prm line 25 should hold a point but reads \"0.5 1e30\""},
        {84, "inf 0", "FaceData.prm line 84 should hold a point but reads \"inf 0\""},
        {3, std::string(1024, '1'), "FaceData.prm line 3 is longer than 1023 bytes"},
    };
    SynthState state;
    std::string error;
    ASSERT_TRUE(parse(text, state, error)) << error;
    const SynthState before = state;
    for (const Case& c : cases) {
        EXPECT_FALSE(parse(replaceLine(text, c.line, c.replacement), state, error)) << c.replacement;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(state.pointTable[0].points, before.pointTable[0].points) << "state unchanged";
        EXPECT_EQ(state.contourPoints, before.contourPoints) << "state unchanged";
    }

    // The limits themselves are allowed.
    EXPECT_TRUE(parse(replaceLine(text, 3, std::string(1023, '1')), state, error)) << error;
}

} // namespace
} // namespace engine
