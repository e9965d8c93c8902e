/*
 * Writes texts to a scratch file, reads them back through readMeanContour and checks both the
 * points delivered and the refusals. The outputs start with marker values, so that a write where
 * none belongs shows up. Many of the bad texts are one good 64-point contour with a single thing
 * spoilt.
 */
#include "engine/recognize/mean_contour.h"

#include "engine/recognize/head_contour_test_fixtures.h"
#include "engine/recognize/recognition_state.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

using head_testing::contourText;
using head_testing::ellipseContour;
using head_testing::writeText;

class MeanContourTest : public ::testing::Test {
protected:
    int32_t read(const std::string& text)
    {
        const std::string path = m_scratch / "meancont.txt";
        writeText(path, text);
        return readMeanContour(path.c_str(), m_points.data(), &m_count);
    }

    stage1_testing::ScratchDirectory m_scratch;
    // Room for the largest contour, as readMeanContour requires; -7 marks the floats that were not
    // written.
    std::vector<float> m_points = std::vector<float>(2 * kMeanContourMaxPoints, -7.0f);
    int32_t m_count = -1;
};

TEST_F(MeanContourTest, ReadsTheCountAndThePairs)
{
    const std::vector<float> points = ellipseContour(64);
    ASSERT_EQ(read(contourText("64", points)), kRecogOk);
    EXPECT_EQ(m_count, 64);
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_NEAR(m_points[i], points[i], 1e-6f) << i;
    // 64 pairs fill the indices 0 to 127, so 128 is the first float that must keep its marker.
    EXPECT_EQ(m_points[128], -7.0f) << "nothing written past the pairs";

    // Any white space, signs, exponents, an odd count and the largest count.
    ASSERT_EQ(read("49\r\n  +1.5e0\t-2\r\n" + contourText("", ellipseContour(48))), kRecogOk);
    // The pair written by hand and the 48 of the ellipse make 49.
    EXPECT_EQ(m_count, 49);
    EXPECT_EQ(m_points[0], 1.5f);
    EXPECT_EQ(m_points[1], -2.0f);
    ASSERT_EQ(read(contourText("1024", ellipseContour(1024))), kRecogOk);
    EXPECT_EQ(m_count, 1024);
}

TEST_F(MeanContourTest, ReadsTheBundlesContour)
{
    // The path below is built for a file in the bundle, so the test stops here when there is no
    // bundle directory.
    ASSERT_FALSE(test_support::bundleDirectory().empty());
    const std::string file = test_support::bundlePath(std::string(kCharaSegmentDirectory) + "/meancont.txt");
    ASSERT_EQ(readMeanContour(file.c_str(), m_points.data(), &m_count), kRecogOk);
    EXPECT_GE(m_count, kMeanContourMinPoints);
}

TEST_F(MeanContourTest, RefusesWhatTheStepsCannotUse)
{
    const std::vector<float> points = ellipseContour(64);
    const std::string pairs = contourText("", points);
    struct Case {
        const char* name;
        std::string text;
    };
    // The good text holds 128 numbers after its count, so the changed counts miss by one pair: 65
    // announces 130 and 63 announces 126. 1e39 is well formed but beyond the range of a float,
    // about 3.4e38.
    const Case cases[] = {
        {"empty", ""},
        {"only white space", " \n\t\n"},
        {"count not a number", "sixty-four\n" + pairs},
        {"47 points", contourText("47", ellipseContour(47))},
        {"negative count", "-64\n" + pairs},
        {"count not whole", "64.5\n" + pairs},
        {"count above the largest", contourText("1025", ellipseContour(1025))},
        {"a pair short", "65\n" + pairs},
        {"a value short", "64\n" + pairs.substr(0, pairs.rfind(' '))},
        {"a pair too many", "63\n" + pairs},
        {"text after the pairs", "64\n" + pairs + "end\n"},
        {"not a number", "64\nnan 0\n" + pairs.substr(pairs.find('\n') + 1)},
        {"infinite", "64\n1e39 0\n" + pairs.substr(pairs.find('\n') + 1)},
        {"a word inside", "64\n1.0 x\n" + pairs.substr(pairs.find('\n') + 1)},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(read(c.text), kRecogDataUnreadable) << c.name;
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find("meancont.txt"), std::string::npos) << c.name << ": " << message;
        // The cases share one fixture, so the markers still hold only if no earlier case wrote to
        // the outputs either.
        EXPECT_EQ(m_count, -1) << c.name;
        EXPECT_EQ(m_points[0], -7.0f) << c.name;
    }

    testing::internal::CaptureStderr();
    EXPECT_EQ(readMeanContour((m_scratch / "missing.txt").c_str(), m_points.data(), &m_count), kRecogDataUnreadable);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("missing.txt"), std::string::npos);
}

} // namespace
} // namespace engine
