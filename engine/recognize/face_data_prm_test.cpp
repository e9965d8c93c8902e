/*
 * Checks the text and the file that carry the point blocks and the head contour, using states
 * built by hand. setUp fills the record that testRecord() returns with regular block points and a
 * given contour, and format turns it into lines that the tests compare by position. The write
 * tests pass the same record to writeFaceDataPrm and look at the return code together with the
 * file on disk and the contour's release. contourNearestSpan is tested alone, on bare samples.
 */
#include "engine/recognize/face_data_prm.h"

#include "engine/recognize/recognition_test_record.h"
#include "engine/recognize/stage1_test_fixtures.h"
#include "os/data/atomic_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace engine {
namespace {

constexpr int32_t kBlockCounts[kPrmBlockCount] = {12, 6, 6, 5, 12, 12};

// Splits at the line feeds and drops them. A last line gives the same result with or without its
// line feed, which is why format checks the final character itself.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Reads in binary mode so that a comparison covers the exact bytes. A file that cannot be opened
// gives an empty string.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A state as stages 2 and 3 leave it, with contourImageFact = f: the six
// blocks with stage 2's counts (point i of block k at (0.1 k + 0.01 i,
// 0.5)), and the head contour given.
class FaceDataPrmTest : public stage1_testing::RecognitionStateTest {
protected:
    // The factor f sets the contour range around the picture's middle: 1 gives 0 .. 1, and 2 gives
    // -0.5 .. 1.5, which reaches below the bottom edge and so selects the resampling. Calling it
    // again overwrites what an earlier case damaged, which the refusal test relies on.
    void setUp(float f, const std::vector<float>& contour)
    {
        RecognitionState& s = testRecord();
        s.prm.flag = true;
        s.prm.scale = 1.0f;
        s.prm.contourBottom = static_cast<float>(0.5 - 0.5 * f);
        s.prm.contourTop = static_cast<float>(0.5 + 0.5 * f);
        for (int32_t k = 0; k < kPrmBlockCount; ++k) {
            s.prm.blockCounts[k] = static_cast<float>(kBlockCounts[k]);
            for (int32_t i = 0; i < kBlockCounts[k]; ++i) {
                s.prm.blocks[k][i][0] = 0.1f * static_cast<float>(k) + 0.01f * static_cast<float>(i);
                s.prm.blocks[k][i][1] = 0.5f;
            }
        }
        setContour(contour);
    }

    // Takes x, y pairs, so the point count is half the number of floats. The record owns its own
    // copy, separate from the caller's vector.
    void setContour(const std::vector<float>& contour)
    {
        RecognitionState& s = testRecord();
        s.head.points.reset();
        s.head.count = static_cast<int32_t>(contour.size() / 2);
        s.head.points = std::make_unique<float[]>(contour.size());
        std::copy(contour.begin(), contour.end(), s.head.points.get());
    }

    std::string path() const { return m_scratch / "FaceData.prm"; }

    std::vector<std::string> format()
    {
        std::string text;
        EXPECT_EQ(formatFaceDataPrm(testRecord().prm, testRecord().head, &text), kRecogOk);
        EXPECT_TRUE(!text.empty() && text.back() == '\n');
        return linesOf(text);
    }

    // The head-contour point lines of a formatted file as numbers.
    static std::vector<std::pair<float, float>> contourOf(const std::vector<std::string>& lines)
    {
        std::vector<std::pair<float, float>> points;
        const int32_t m = std::stoi(lines.at(82));
        for (int32_t i = 0; i < m; ++i) {
            std::istringstream in(lines.at(static_cast<size_t>(83 + i)));
            float x = 0.0f, y = 0.0f;
            in >> x >> y;
            points.emplace_back(x, y);
        }
        return points;
    }
};

// A head contour over the face: up the left side, over the top, down the
// right side, with the point (0, 0.5) in the middle of the list.
const std::vector<float> kContour = {0.2f, 0.1f, 0.25f, 0.6f, 0.0f, 0.5f, 0.75f, 0.6f, 0.8f, 0.1f};

TEST_F(FaceDataPrmTest, FactorOneWritesTheLayoutAndCopiesTheContour)
{
    setUp(1.0f, kContour);
    const std::vector<std::string> lines = format();
    const size_t m = kContour.size() / 2;
    ASSERT_EQ(lines.size(), 83 + m);

    EXPECT_EQ(lines[0], "256");
    EXPECT_EQ(lines[1], "0");
    EXPECT_EQ(lines[2], "1");
    EXPECT_EQ(lines[3], "0");
    EXPECT_EQ(lines[4], "1");
    for (int32_t i = 5; i < 23; ++i)
        EXPECT_EQ(lines[i], "255 255 255") << "line " << i + 1;

    // Counts on lines 24, 37, 44, 51, 57, 70, each followed by its points.
    const int32_t countLines[kPrmBlockCount] = {24, 37, 44, 51, 57, 70};
    const char* firstPoints[kPrmBlockCount] = {"0 0.5", "0.1 0.5", "0.2 0.5", "0.3 0.5", "0.4 0.5", "0.5 0.5"};
    for (int32_t k = 0; k < kPrmBlockCount; ++k) {
        // countLines counts lines from 1, so the number less 1 is the index of the count and the
        // number itself is the index of the block's first point. Block 1 has its count at
        // lines[36] and its first point at lines[37].
        EXPECT_EQ(lines[countLines[k] - 1], std::to_string(kBlockCounts[k])) << "block " << k;
        EXPECT_EQ(lines[countLines[k]], firstPoints[k]) << "block " << k;
    }
    EXPECT_EQ(lines[35], "0.11 0.5"); // block 0's last point
    EXPECT_EQ(lines[82], std::to_string(m));

    // The contour as stored, kept one pixel inside the picture, its end
    // points on the bottom edge.
    EXPECT_EQ(lines[83], "0.2 0");
    EXPECT_EQ(lines[84], "0.25 0.6");
    // The stored x of 0 is raised to kHeadContourMin.
    EXPECT_EQ(lines[85], "0.00195312 0.5");
    EXPECT_EQ(lines[86], "0.75 0.6");
    EXPECT_EQ(lines[87], "0.8 0");
}

TEST_F(FaceDataPrmTest, NumbersUseTheShortestSixDigitForm)
{
    setUp(1.0f, kContour);
    RecognitionState& s = testRecord();
    s.prm.flag = false;
    s.prm.blocks[3][0][0] = 1.0f / 512.0f;
    s.prm.blocks[3][0][1] = 0.00001f;
    s.prm.blocks[3][1][0] = 1.0f;
    s.prm.blocks[3][1][1] = 123456.7f;
    const std::vector<std::string> lines = format();
    EXPECT_EQ(lines[0], "0");
    EXPECT_EQ(lines[51], "0.00195312 1e-05");
    EXPECT_EQ(lines[52], "1 123457");
}

TEST_F(FaceDataPrmTest, FactorTwoResamplesTheContourAboveTheBottomEdge)
{
    // Stored contour coordinates: the work image's bottom edge lies at
    // y = 0.25 (t = (0 - -0.5) / 2).
    const std::vector<float> contour = {0.35f, 0.0f, 0.35f, 0.45f, 0.5f, 0.6f, 0.65f, 0.45f, 0.65f, 0.0f};
    // B = -0.5, R = 2 and S = 1 turn a stored (x, y) into (2 x - 0.5, 2 y - 0.5), so the sides at
    // 0.35 and 0.65 land on 0.2 and 0.8, and the top at 0.6 lands on 0.7.
    setUp(2.0f, contour);
    const std::vector<std::string> lines = format();
    EXPECT_EQ(lines[3], "-0.5");
    EXPECT_EQ(lines[4], "1.5");
    ASSERT_EQ(lines.size(), 83u + 5u);

    const auto points = contourOf(lines);
    // The first point is the spline sample nearest to y = 0.25 on the left
    // side: x about 2 (0.35) - 0.5 (the curve bows out a little); its y is
    // then put on the bottom edge.
    EXPECT_NEAR(points[0].first, 0.2f, 0.03f);
    EXPECT_EQ(points[0].second, 0.0f);
    EXPECT_EQ(points[4].second, 0.0f);
    // The others run over the top, all inside the picture and above its
    // bottom edge.
    for (size_t i = 1; i < points.size(); ++i) {
        // Point k lies k / 5 of the way along the span, so the last one is at 4 / 5 and stops
        // short of the right side's crossing. This is why 0.8 is only an upper bound.
        EXPECT_GT(points[i].first, points[i - 1].first) << i;
        EXPECT_LE(points[i].first, 0.8f) << i;
    }
    // The two end points are left out because their y is set to 0.
    for (size_t i = 1; i + 1 < points.size(); ++i)
        EXPECT_GT(points[i].second, 0.05f) << i;
}

TEST(FaceDataPrmContour, NearestSpanScansToTheFirstLocalMinimumFromEachEnd)
{
    struct Case {
        const char* name;
        std::vector<float> ys;
        int32_t first;
        int32_t last;
    };
    // In the plateaus case the distances to 0.25 are about 0.25, 0.15, 0.05, 0.05, 0.15, 0.05,
    // 0.05, 0.05. The forward scan passes index 2 and stops at 3, before the rise; the backward
    // scan passes 7 and 6 and stops at 5.
    const Case cases[] = {
        // Equal distances keep scanning.
        {"plateaus", {0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.2f, 0.3f, 0.3f}, 3, 5},
        // The backward scan never looks at sample 0.
        {"two samples", {0.25f, 0.9f}, 0, 1},
        {"one sample", {0.6f}, 0, 0},
        {"falling", {0.9f, 0.8f, 0.7f}, 2, 2},
    };
    for (const Case& c : cases) {
        std::vector<float> samples;
        for (float y : c.ys) {
            // x does not enter the distance, so 0 fills it.
            samples.push_back(0.0f);
            samples.push_back(y);
        }
        // -1 is no valid index, so an output left unwritten fails the comparison.
        int32_t first = -1, last = -1;
        contourNearestSpan(samples.data(), static_cast<int32_t>(c.ys.size()), 0.25f, &first, &last);
        EXPECT_EQ(first, c.first) << c.name;
        EXPECT_EQ(last, c.last) << c.name;
    }
}

TEST_F(FaceDataPrmTest, WriteReplacesTheFileAndReleasesTheContour)
{
    setUp(1.0f, kContour);
    std::ofstream(path()) << "old\n";
    testRecord().head.aux = std::make_unique<float[]>(4);
    testRecord().head.auxCount = 2;
    // The expected text is made before the write, because a successful write clears the contour it
    // is built from.
    std::string expected;
    ASSERT_EQ(formatFaceDataPrm(testRecord().prm, testRecord().head, &expected), kRecogOk);

    ASSERT_EQ(writeFaceDataPrm(testRecord().prm, testRecord().head, path()), kRecogOk);
    EXPECT_EQ(readText(path()), expected);
    EXPECT_EQ(testRecord().head.points, nullptr);
    EXPECT_EQ(testRecord().head.count, 0);
    EXPECT_EQ(testRecord().head.aux, nullptr);
    EXPECT_EQ(testRecord().head.auxCount, 0);
}

TEST_F(FaceDataPrmTest, AFailedWriteReportsItAndLeavesTheOldFile)
{
    setUp(1.0f, kContour);
    std::ofstream(path()) << "old\n";
    struct Case {
        const char* name;
        std::string path;
        bool interrupt;
    };
    // m_scratch / "" names the scratch directory itself. Only the last case aims at the old file,
    // and its hook returns false to stop the write before the rename.
    const Case cases[] = {
        {"no such directory", m_scratch / "missing/FaceData.prm", false},
        {"a directory in the way", m_scratch / "", false},
        {"no path", "", false},
        {"interrupted before the rename", path(), true},
    };
    for (const Case& c : cases) {
        if (c.interrupt)
            os::setAtomicWriteInterruption([](const std::filesystem::path&) { return false; });
        testing::internal::CaptureStderr();
        EXPECT_EQ(writeFaceDataPrm(testRecord().prm, testRecord().head, c.path), kRecogWriteFailed) << c.name;
        const std::string message = testing::internal::GetCapturedStderr();
        // Cleared after each case, since the hook would otherwise stay set for later writes.
        os::setAtomicWriteInterruption(nullptr);
        // rfind limited to position 0 matches only at the start, so this tests for a prefix.
        EXPECT_EQ(message.rfind("FaceData.prm not written", 0), 0u) << c.name << ": " << message;
        // Nothing released: the run stops and its release operations free it.
        EXPECT_NE(testRecord().head.points, nullptr) << c.name;
    }
    EXPECT_EQ(readText(path()), "old\n");
    // No temporary file is left beside it.
    int32_t files = 0;
    for ([[maybe_unused]] const auto& entry :
        std::filesystem::directory_iterator(std::filesystem::path(path()).parent_path()))
        ++files;
    // The one file is the old FaceData.prm; a leftover temporary would make it two.
    EXPECT_EQ(files, 1);
}

TEST_F(FaceDataPrmTest, StatesTheFileCannotCarryAreRefused)
{
    struct Case {
        const char* name;
        void (*damage)(RecognitionState&);
    };
    // The two values that are not finite sit away from the start, so a check that stops early
    // would miss them: points[3] is the y of point 1, and blocks[4][11] is the last of that
    // block's twelve points.
    const Case cases[] = {
        {"no contour",
            [](RecognitionState& s) {
                s.head.points.reset();
                s.head.points = nullptr;
            }},
        {"no contour points", [](RecognitionState& s) { s.head.count = 0; }},
        {"too many contour points", [](RecognitionState& s) { s.head.count = kFaceDataPrmMaxContourPoints + 1; }},
        {"a contour point not a number", [](RecognitionState& s) { s.head.points[3] = NAN; }},
        {"a block count past its storage", [](RecognitionState& s) { s.prm.blockCounts[2] = 33.0f; }},
        {"a negative block count", [](RecognitionState& s) { s.prm.blockCounts[2] = -1.0f; }},
        {"a block point not finite", [](RecognitionState& s) { s.prm.blocks[4][11][1] = INFINITY; }},
        {"scale 0", [](RecognitionState& s) { s.prm.scale = 0.0f; }},
        {"empty contour range", [](RecognitionState& s) { s.prm.contourTop = s.prm.contourBottom; }},
    };
    for (const Case& c : cases) {
        setUp(1.0f, kContour);
        c.damage(testRecord());
        // Only the case with 4097 points gets here, as kContour has five. With real storage behind
        // the count, the limit itself is what must refuse it.
        if (testRecord().head.count > 5) {
            // Room for the count the case claims, all points valid.
            setContour(std::vector<float>(2 * static_cast<size_t>(testRecord().head.count), 0.5f));
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(writeFaceDataPrm(testRecord().prm, testRecord().head, path()), kRecogNoHeadContour) << c.name;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("FaceData.prm not written"), std::string::npos);
        // No file exists before the cases run, so a refusal must not create one either.
        EXPECT_FALSE(std::filesystem::exists(path())) << c.name;
    }
}

} // namespace
} // namespace engine
