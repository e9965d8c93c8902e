#pragma once

// Shared pieces of the stage-3 tests: an upright test head on a stage-2
// image (a face inside the jaw line, hair around it, a neck), its stage-2
// points, mean contour files, and a fixture that gives each test an empty
// recognition state holding the scene and puts meanContPath back afterwards.

#include "engine/detect/engine_paths.h"
#include "engine/detect/image_draw.h"
#include "engine/detect/image_mask.h"
#include "engine/recognize/head_contour_band.h"
#include "engine/recognize/recognition_test_record.h"
#include "engine/recognize/stage1_test_fixtures.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace engine::head_testing {

// Stage-2 points of the test head (normalised, y up): the jaw loop (top
// pair, right side, chin, left side), eye 0 (right, larger x) and eye 1 as
// six points each (inner corner, upper lid inner and outer, outer corner,
// lower lid outer and inner), the five mouth points.
constexpr float kJaw[kJawPointCount][2] = {
    {0.40f, 0.64f},
    {0.60f, 0.64f},
    {0.66f, 0.56f},
    {0.67f, 0.48f},
    {0.65f, 0.40f},
    {0.61f, 0.33f},
    {0.54f, 0.28f},
    {0.46f, 0.28f},
    {0.39f, 0.33f},
    {0.35f, 0.40f},
    {0.33f, 0.48f},
    {0.34f, 0.56f},
};
constexpr float kEye0[kEyeShapePoints][2] = {
    {0.545f, 0.55f}, {0.565f, 0.56f}, {0.595f, 0.56f}, {0.615f, 0.55f}, {0.595f, 0.54f}, {0.565f, 0.54f}};
constexpr float kEye1[kEyeShapePoints][2] = {
    {0.455f, 0.55f}, {0.435f, 0.56f}, {0.405f, 0.56f}, {0.385f, 0.55f}, {0.405f, 0.54f}, {0.435f, 0.54f}};
constexpr float kMouth[5][2] = {{0.44f, 0.38f}, {0.47f, 0.385f}, {0.5f, 0.38f}, {0.53f, 0.385f}, {0.56f, 0.38f}};

// The hair: an ellipse around the face, up to y = 0.85.
constexpr float kHairCentre[2] = {0.5f, 0.55f};
constexpr float kHairRadius[2] = {0.21f, 0.30f};

// A head outline in the head frame, n points from the lower end beside eye
// 1 over the crown to the other lower end: an ellipse 2.45 half eye
// distances wide and 2.0 mouth distances high about y = 0.2, from 210 to
// -30 degrees, so its ends lie just below the mouth.
inline std::vector<float> ellipseContour(int32_t n)
{
    std::vector<float> points;
    for (int32_t i = 0; i < n; ++i) {
        const double angle = (210.0 - 240.0 * i / (n - 1)) * std::numbers::pi / 180.0;
        points.push_back(static_cast<float>(2.45 * std::cos(angle)));
        points.push_back(static_cast<float>(0.2 - 2.0 * std::sin(angle)));
    }
    return points;
}

// The text of a mean contour file with the given count line and points.
inline std::string contourText(const std::string& countLine, const std::vector<float>& points)
{
    std::string text = countLine + "\n";
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        char line[64];
        std::snprintf(
            line, sizeof line, "%.6f %.6f\n", static_cast<double>(points[i]), static_cast<double>(points[i + 1]));
        text += line;
    }
    return text;
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The backgrounds of the test scene.
enum class Background {
    Uniform,   // one colour
    Patchwork, // 16 x 16 pixel squares of eight strong colours
};

constexpr uint32_t packed(int32_t r, int32_t g, int32_t b)
{
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 | 0xFF000000u;
}

// The 128 x 128 stage-2 image of the test head.
inline std::vector<uint32_t> sceneImage(Background background)
{
    constexpr uint32_t kPatches[8] = {packed(230, 30, 30), packed(30, 200, 40), packed(40, 50, 230),
        packed(240, 230, 40), packed(230, 40, 220), packed(30, 220, 230), packed(250, 250, 250), packed(10, 10, 10)};
    const uint32_t plain = packed(70, 130, 200);
    const uint32_t hair = packed(60, 40, 25);
    const uint32_t skin = packed(225, 180, 150);

    std::vector<uint8_t> face(static_cast<size_t>(kStage2Side * kStage2Side), 0);
    drawCatmullRomClosed(kJawPointCount, 2, &kJaw[0][0], 255, face.data(), kStage2Side, kStage2Side);
    floodFillZero(kStage2Side / 2, kStage2Side / 2, 255, face.data(), kStage2Side - 1, kStage2Side, kStage2Side);

    std::vector<uint32_t> image(static_cast<size_t>(kStage2Side * kStage2Side));
    for (int32_t r = 0; r < kStage2Side; ++r) {
        for (int32_t c = 0; c < kStage2Side; ++c) {
            const float x = (static_cast<float>(c) + 0.5f) / kStage2Side;
            const float y = (static_cast<float>(r) + 0.5f) / kStage2Side;
            const float hx = (x - kHairCentre[0]) / kHairRadius[0];
            const float hy = (y - kHairCentre[1]) / kHairRadius[1];
            const bool neck = y < 0.3f && std::fabs(x - 0.5f) < 0.08f;
            uint32_t& p = image[static_cast<size_t>(r * kStage2Side + c)];
            if (face[static_cast<size_t>(r * kStage2Side + c)] || neck)
                p = skin;
            else if (hx * hx + hy * hy <= 1.0f)
                p = hair;
            else if (background == Background::Uniform)
                p = plain;
            else
                p = kPatches[(r / 16 * 3 + c / 16) % 8];
        }
    }
    return image;
}

// Every test starts from an empty recognition state holding the test head
// on the given background (stage2.blocks and stage2.image), with the mean
// contour of ellipseContour(64) at meanContPath.
class HeadContourTest : public stage1_testing::RecognitionStateTest {
protected:
    void SetUp() override
    {
        RecognitionStateTest::SetUp();
        std::memcpy(m_meanContPath, meanContPath, sizeof m_meanContPath);
        useMeanContour(contourText("64", ellipseContour(64)));
        setScene(Background::Uniform);
    }

    void TearDown() override
    {
        std::memcpy(meanContPath, m_meanContPath, sizeof m_meanContPath);
        RecognitionStateTest::TearDown();
    }

public:
    void useMeanContour(const std::string& text)
    {
        const std::string path = m_scratch / "meancont.txt";
        writeText(path, text);
        stage1_testing::copyPath(meanContPath, path);
    }

    static void setScene(Background background)
    {
        RecognitionState& s = testRecord();
        std::memcpy(s.stage2.blocks[kHeadJawBlock], kJaw, sizeof kJaw);
        std::memcpy(s.stage2.blocks[kHeadEye0Block], kEye0, sizeof kEye0);
        std::memcpy(s.stage2.blocks[kHeadEye1Block], kEye1, sizeof kEye1);
        std::memcpy(s.stage2.blocks[kHeadMouthBlock], kMouth, sizeof kMouth);
        const std::vector<uint32_t> image = sceneImage(background);
        s.stage2.image.reset();
        s.stage2.image = std::make_unique<uint32_t[]>(image.size());
        std::memcpy(s.stage2.image.get(), image.data(), image.size() * sizeof(uint32_t));
    }

private:
    char m_meanContPath[kDataPathSize];
};

} // namespace engine::head_testing
