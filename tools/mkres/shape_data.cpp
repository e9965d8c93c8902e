#include "tools/mkres/shape_data.h"

#include "tools/mkres/bmp.h"
#include "tools/mkres/decimal.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace mkres {

namespace {

// Side shapes are counted in steps of 0.025 eye distances: a = (32 + k) /
// 40, b = (32 + row) / 40, c = (24 + column) / 40.
constexpr int32_t kSideShapeBaseA = 32;
constexpr int32_t kSideShapeBaseB = 32;
constexpr int32_t kSideShapeBaseC = 24;

constexpr uint8_t kWhite = 255;

// Right half of the jaw template, points 1 to 6 as (s, t); point k mirrors
// point (13 - k) mod 12. Point 1 is the top of the right side above the eye
// line, 2 to 5 run down the right cheek and jaw, 6 is the right end of the
// chin about two thirds of a mouth-to-eye distance below the mouth. The
// width at point 3 against the chin depth is 1.94 / 0.68 = 2.85, well inside
// the proportions the jaw search accepts (2.15 to 6.1).
constexpr float kJawRightSide[6][2] = {
    {0.72f, 1.35f}, {0.95f, 1.0f}, {0.97f, 0.55f}, {0.90f, 0.10f}, {0.72f, -0.35f}, {0.25f, -0.68f},
};

// Mean head outline in the head frame: the temples at y = 0.2, 2.45 half
// eye distances out; above them an elliptic crown arc 2.0 eye-to-mouth
// distances high; below them the sides narrow to 1.95 at y = 2.2, below the
// chin. Each half has 16 side points (from the lower end up) and 16 arc
// points (from the temple up), spaced so that the two points next to the
// crown are as far apart as the arc points.
constexpr int32_t kHalfSidePoints = 16;
constexpr int32_t kHalfArcPoints = 16;
constexpr float kTempleY = 0.2f;
constexpr float kTempleHalfWidth = 2.45f;
constexpr float kCrownHeight = 2.0f;
constexpr float kLowerEndY = 2.2f;
constexpr float kLowerNarrowing = 0.5f;

} // namespace

bool isAllowedSideShape(int32_t file, int32_t row, int32_t column)
{
    const int32_t a = kSideShapeBaseA + file;
    const int32_t b = kSideShapeBaseB + row;
    const int32_t c = kSideShapeBaseC + column;
    const int32_t upper = a - b; // narrowing from eye level to halfway
    const int32_t lower = b - c; // narrowing from halfway to mouth level
    return a >= 34 && a <= 58 && upper >= -2 && upper <= 8 && lower >= 2 && lower <= 14 && lower >= upper;
}

std::vector<uint8_t> sideShapeBitmap(int32_t file)
{
    if (file < 0 || file >= kSideShapeFiles)
        throw std::out_of_range("side shape bitmap index");
    std::vector<uint8_t> gray(kSideShapeSide * kSideShapeSide, 0);
    for (int32_t row = 0; row < kSideShapeSide; ++row)
        for (int32_t column = 0; column < kSideShapeSide; ++column)
            if (isAllowedSideShape(file, row, column))
                gray[static_cast<size_t>(row * kSideShapeSide + column)] = kWhite;
    return encodeGrayBmp(kSideShapeSide, kSideShapeSide, gray);
}

std::vector<uint8_t> chinDepthBitmap()
{
    return encodeGrayBmp(32, 32, std::vector<uint8_t>(32 * 32, kWhite));
}

std::vector<float> jawTemplatePoints()
{
    std::vector<float> points(2 * kJawPoints);
    for (int32_t k = 1; k <= 6; ++k) {
        const int32_t mirror = (13 - k) % kJawPoints;
        points[2 * k] = kJawRightSide[k - 1][0];
        points[2 * k + 1] = kJawRightSide[k - 1][1];
        points[2 * mirror] = -kJawRightSide[k - 1][0];
        points[2 * mirror + 1] = kJawRightSide[k - 1][1];
    }
    return points;
}

std::string headTemplateText()
{
    std::string text;
    for (float v : jawTemplatePoints())
        text += "0.000000 " + decimal(v) + " 0.000000\n";
    return text;
}

std::vector<float> meanContourPoints()
{
    std::vector<float> points(2 * kMeanContourPoints);
    const auto put = [&](int32_t i, double x, double y) {
        const int32_t mirror = kMeanContourPoints - 1 - i;
        points[2 * i] = static_cast<float>(x);
        points[2 * i + 1] = static_cast<float>(y);
        points[2 * mirror] = static_cast<float>(-x);
        points[2 * mirror + 1] = static_cast<float>(y);
    };
    for (int32_t i = 0; i < kHalfSidePoints; ++i) {
        const double down = static_cast<double>(kHalfSidePoints - i) / kHalfSidePoints; // 1 at the lower end
        put(i, -(kTempleHalfWidth - kLowerNarrowing * down * down), kTempleY + (kLowerEndY - kTempleY) * down);
    }
    const double arcStep = (std::numbers::pi / 2) / (kHalfArcPoints - 0.5);
    for (int32_t k = 0; k < kHalfArcPoints; ++k) {
        const double angle = k * arcStep;
        put(kHalfSidePoints + k, -kTempleHalfWidth * std::cos(angle), kTempleY - kCrownHeight * std::sin(angle));
    }
    return points;
}

std::string meanContourText()
{
    const std::vector<float> points = meanContourPoints();
    std::string text = std::to_string(kMeanContourPoints) + "\n";
    for (size_t i = 0; i < points.size(); i += 2)
        text += decimal(points[i]) + " " + decimal(points[i + 1]) + "\n";
    return text;
}

} // namespace mkres
