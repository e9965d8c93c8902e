#include "engine/recognize/eye_patterns.h"

#include "engine/detect/image_draw.h"
#include "engine/detect/lanes.h"
#include "engine/recognize/eye_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace engine {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

TEST(EyePatterns, RowCountsAndNetSizes)
{
    const std::vector<int32_t> pointRows = {
        3, 6, 9, 13, 16, 19, 22, 25, 28, 31, 35, 38, 41, 44, 47, 50, 53, 57, 60, 63};
    const std::vector<int32_t> fanRows = {
        16, 18, 20, 22, 24, 26, 29, 31, 33, 35, 37, 39, 41, 43, 45, 47, 49, 51, 54, 56, 58, 60, 62, 64};
    for (int32_t j = 0; j < kPointRingRows; ++j)
        EXPECT_EQ(pointRingCount(j), pointRows[static_cast<size_t>(j)]) << j;
    for (int32_t j = 0; j < kFanRows; ++j)
        EXPECT_EQ(fanRowCount(j), fanRows[static_cast<size_t>(j)]) << j;
    EXPECT_EQ(upperSideRowCount(0), 24);
    EXPECT_EQ(upperSideRowCount(31), 64);
    EXPECT_EQ(eyeShapeRingCount(19), 160);

    struct Case {
        int32_t net;
        int32_t inputs;
        bool runs;
    };
    const Case cases[] = {{0, 1680, true}, {1, 660, false}, {2, 660, true}, {6, 660, false}, {18, 660, true},
        {19, 960, true}, {20, 960, true}, {21, 1408, true}, {22, 0, false}, {-1, 0, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(eyeOrgNetInputCount(c.net), c.inputs) << c.net;
        EXPECT_EQ(eyeOrgNetRuns(c.net), c.runs) << c.net;
    }
}

// A work image whose pixel (x, y) is 2 x + (y & 1): columns tell apart.
std::vector<uint8_t> columnImage()
{
    std::vector<uint8_t> work(kEyePatchPixels);
    for (int32_t y = 0; y < kEyePatchSide; ++y)
        for (int32_t x = 0; x < kEyePatchSide; ++x)
            work[static_cast<size_t>(y * kEyePatchSide + x)] = static_cast<uint8_t>(2 * x + (y & 1));
    return work;
}

TEST(EyePatterns, SamplesReadSixteenthsOfAPixelClampedIntoThePatch)
{
    const std::vector<uint8_t> work = columnImage();
    struct Case {
        float x, y;
        int32_t gray;
    };
    const Case cases[] = {
        {-0.3f, 5.0f, 1},    // trunc(-4.8) = -4, taken as column 0
        {-1000.0f, 4.0f, 0}, // far left: column 0
        {3.0f, 4.0f, 6},     // on a pixel
        {3.5f, 4.0f, 7},     // halfway between columns 3 and 4
        {3.0f, 4.5f, 6},     // (6 + 7) / 2, truncated
        {127.0f, 4.0f, 254}, // last column
        {500.0f, 4.0f, 254}, // past it: the last column
        {std::nanf(""), 4.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(sampleEyeWork(work.data(), c.x, c.y), static_cast<float>(c.gray / 255.0)) << c.x << "," << c.y;
}

// A net of n inputs, 4 hidden units and one output with zero weights.
struct TestNet {
    NeuralNet net{};
    explicit TestNet(int32_t inputs)
    {
        constructNeuronLayer(&net.InputLayer);
        constructNeuronLayer(&net.HiddenLayer);
        constructNeuronLayer(&net.OutputLayer);
        initNet(&net, inputs, 4, 1);
    }
    ~TestNet() { freeNet(&net); }
};

TEST(EyePatterns, ScoringWritesTheShiftedSamplesInPatternOrder)
{
    const std::vector<uint8_t> work = columnImage();
    // Lanes of four, then a remainder; positions inside, on and past the
    // last column and row, before the first and not a number.
    const float positions[11][2] = {{10.0f, 3.0f}, {0.0f, 0.0f}, {40.25f, 7.0f}, {125.97f, 125.5f}, {126.0f, 0.3f},
        {-9.0f, 60.1f}, {300.0f, 126.9f}, {NAN, 5.5f}, {63.0625f, 31.9375f}, {126.5f, 126.5f}, {3.0f, -2.5f}};
    TestNet t(11);
    const float score = scoreEyePattern(&t.net, work.data(), positions, 11, 2.0f, 1.0f);
    EXPECT_EQ(score, getNetOutput(&t.net, 0));
    for (int32_t i = 0; i < 11; ++i)
        EXPECT_EQ(
            t.net.InputLayer.values[i], sampleEyeWork(work.data(), positions[i][0] + 2.0f, positions[i][1] + 1.0f))
            << i;
}

// A work image of random gray values.
std::vector<uint8_t> randomWork(std::mt19937& random)
{
    std::vector<uint8_t> work(kEyePatchPixels);
    for (uint8_t& p : work)
        p = static_cast<uint8_t>(random());
    return work;
}

// The padded cells of a work image.
std::vector<uint32_t> paddedCells(const std::vector<uint8_t>& work)
{
    std::vector<uint32_t> padded(kEyePaddedCells);
    padEyeWorkImage(work.data(), padded.data());
    return padded;
}

TEST(EyePatterns, EveryLaneWidthSamplesAsOnePixelAtATime)
{
    // A random picture; positions mostly inside, the rest on the last column
    // and row, before the first, far away or not a number; 45 of them, so
    // that every lane width leaves a remainder.
    std::mt19937 random(11);
    const std::vector<uint8_t> work = randomWork(random);
    std::uniform_real_distribution<float> inside(-0.5f, 128.5f);
    const float odd[] = {127.0f, 128.0f, 127.99f, -0.01f, -3e9f, 3e9f, NAN, 0.0f};
    constexpr int32_t kCount = 45;
    float positions[kCount][2];
    for (int32_t i = 0; i < kCount; ++i) {
        positions[i][0] = i % 5 == 0 ? odd[i % 8] : inside(random);
        positions[i][1] = i % 7 == 0 ? odd[(i + 3) % 8] : inside(random);
    }
    auto rings = std::make_unique<float[][2]>(kEyeShapeRingInputs);
    for (int32_t i = 0; i < kEyeShapeRingInputs; ++i) {
        rings[i][0] = positions[i % kCount][0] - 64.0f;
        rings[i][1] = positions[(i + 1) % kCount][1] - 64.0f;
    }
    const float frame[6] = {0.8f, 0.6f, -0.6f, 0.8f, 63.3f, 65.1f};
    TestNet pattern(kCount), shape(kEyeShapeRingInputs);
    for (int32_t widest : {16, 8, 4}) {
        limitLaneWidth(widest);
        scoreEyePattern(&pattern.net, work.data(), positions, kCount, 0.75f, -1.25f);
        for (int32_t i = 0; i < kCount; ++i)
            EXPECT_EQ(pattern.net.InputLayer.values[i],
                sampleEyeWork(work.data(), positions[i][0] + 0.75f, positions[i][1] + -1.25f))
                << widest << " " << i;
        scoreEyeShapeRings(&shape.net, work.data(), frame, rings.get(), 1.25f, 0.9f);
        for (int32_t i = 0; i < kEyeShapeRingInputs; ++i) {
            const float u = rings[i][0], v = rings[i][1];
            const float x = frame[0] * 1.25f * u + frame[2] * 0.9f * v + frame[4];
            const float y = frame[1] * 1.25f * u + frame[3] * 0.9f * v + frame[5];
            EXPECT_EQ(shape.net.InputLayer.values[i], sampleEyeWork(work.data(), x, y)) << widest << " " << i;
        }
    }
    limitLaneWidth(16);
}

TEST(EyePatterns, ShiftColumnsSampleAsEachShiftAlone)
{
    // Sixteen shifts, whole and in sixteenths, some of which take positions
    // past either side of the patch; positions that read the padding's
    // last cells, round up to the next sixteenth, or are not a number.
    std::mt19937 random(31);
    const std::vector<uint8_t> work = randomWork(random);
    const std::vector<uint32_t> padded = paddedCells(work);
    std::uniform_real_distribution<float> inside(8.0f, 120.0f), shift(-6.0f, 6.0f);
    constexpr int32_t kCount = 37;
    float positions[kCount][2];
    for (auto& p : positions) {
        p[0] = inside(random);
        p[1] = inside(random);
    }
    positions[3][0] = 127.0f;
    positions[3][1] = 127.5f;
    positions[11][0] = 0.0625f - 1.5e-7f;
    positions[20][1] = NAN;
    float shifts[2][kNetColumns];
    for (int32_t c = 0; c < kNetColumns; ++c) {
        shifts[0][c] = c % 4 == 0 ? static_cast<float>(c / 4) : shift(random);
        shifts[1][c] = shift(random);
    }
    shifts[0][5] = -130.0f;
    shifts[1][9] = 140.0f;
    std::vector<float> columns(static_cast<size_t>(kCount) * kNetColumns);
    for (int32_t widest : {16, 8, 4}) {
        SCOPED_TRACE(widest);
        limitLaneWidth(widest);
        samplePaddedPatternColumns(padded.data(), positions, kCount, shifts, columns.data());
        for (int32_t i = 0; i < kCount; ++i)
            for (int32_t c = 0; c < kNetColumns; ++c)
                EXPECT_EQ(columns[static_cast<size_t>(i * kNetColumns + c)],
                    sampleEyeWork(work.data(), positions[i][0] + shifts[0][c], positions[i][1] + shifts[1][c]))
                    << i << " " << c;
    }
    limitLaneWidth(16);
}

TEST(EyePatterns, RowColumnsSampleAsEachShiftAlone)
{
    // Sixteen shifts one pixel apart along a row: whole and fractional
    // starts, rows that take some lanes past either side of the patch or
    // past its last row, and positions whose next pixel rounds to another
    // sixteenth, read the padding's last cells or are not a number.
    std::mt19937 random(37);
    const std::vector<uint8_t> work = randomWork(random);
    const std::vector<uint32_t> padded = paddedCells(work);
    std::uniform_real_distribution<float> inside(8.0f, 100.0f);
    constexpr int32_t kCount = 29;
    float positions[kCount][2];
    for (auto& p : positions) {
        p[0] = inside(random);
        p[1] = inside(random);
    }
    positions[2][0] = 0.0625f - 1.5e-7f;
    positions[5][0] = 111.0f;
    positions[5][1] = 127.5f;
    positions[8][0] = NAN;
    positions[13][1] = NAN;
    constexpr float kShifts[][2] = {{-8.0f, -8.0f}, {-8.0f, 8.0f}, {-3.5f, 2.25f}, {-20.0f, 0.0f}, {30.0f, 0.0f},
        {0.0f, 40.0f}, {-1.0f / 32.0f, -5.0f}};
    std::vector<float> columns(static_cast<size_t>(kCount) * kNetColumns);
    for (int32_t widest : {16, 8, 4})
        for (const auto& shift : kShifts) {
            SCOPED_TRACE(testing::Message() << widest << " shift " << shift[0] << " " << shift[1]);
            limitLaneWidth(widest);
            samplePaddedPatternRowColumns(padded.data(), positions, kCount, shift[0], shift[1], columns.data());
            for (int32_t i = 0; i < kCount; ++i)
                for (int32_t c = 0; c < kNetColumns; ++c)
                    EXPECT_EQ(columns[static_cast<size_t>(i * kNetColumns + c)],
                        sampleEyeWork(work.data(), positions[i][0] + (shift[0] + static_cast<float>(c)),
                            positions[i][1] + shift[1]))
                        << i << " " << c;
        }
    limitLaneWidth(16);
}

TEST(EyePatterns, ShapeRingPairsSampleAsEachTranslationAlone)
{
    // Ring offsets mostly inside the patch under both frames; every 97th is
    // one whose position one pixel on rounds to another sixteenth, lies past
    // the last column or row, before the first, or is not a number.
    std::mt19937 random(23);
    const std::vector<uint8_t> work = randomWork(random);
    std::uniform_real_distribution<float> inside(-3.0f, 60.0f);
    const float odd[] = {0.0625f - 1.5e-7f, 124.0f, 124.5f, -3.5f, NAN, 1e9f};
    auto rings = std::make_unique<float[][2]>(kEyeShapeRingInputs);
    for (int32_t i = 0; i < kEyeShapeRingInputs; ++i) {
        rings[i][0] = i % 97 == 0 ? odd[(i / 97) % 6] : inside(random);
        rings[i][1] = i % 97 == 48 ? odd[(i / 97) % 6] : inside(random);
    }
    const float frames[2][6] = {{0.8f, 0.6f, -0.6f, 0.8f, 63.3f, 65.1f}, {1.0f, 0.0f, 0.0f, 1.0f, 3.0f, 3.0f}};
    std::vector<uint32_t> padded(kEyePaddedCells);
    std::vector<float> first(kEyeShapeRingInputs), second(kEyeShapeRingInputs);
    for (int32_t widest : {16, 8, 4})
        for (int32_t axis : {0, 1})
            for (const auto& frame : frames) {
                SCOPED_TRACE(testing::Message() << widest << " axis " << axis << " frame " << frame[0]);
                limitLaneWidth(widest);
                if (axis == 0)
                    padEyeWorkImage(work.data(), padded.data());
                else
                    padTransposedEyeWorkImage(work.data(), padded.data());
                const float next = frame[4 + axis] + 1.0f;
                samplePaddedShapeRingsPair(
                    padded.data(), frame, rings.get(), 1.0f, 0.9f, axis, next, first.data(), second.data());
                for (int32_t i = 0; i < kEyeShapeRingInputs; ++i) {
                    const float u = rings[i][0], v = rings[i][1];
                    const float x = frame[0] * 1.0f * u + frame[2] * 0.9f * v;
                    const float y = frame[1] * 1.0f * u + frame[3] * 0.9f * v;
                    const size_t k = static_cast<size_t>(i);
                    ASSERT_EQ(first[k], sampleEyeWork(work.data(), x + frame[4], y + frame[5])) << i;
                    ASSERT_EQ(second[k],
                        sampleEyeWork(
                            work.data(), x + (axis == 0 ? next : frame[4]), y + (axis == 1 ? next : frame[5])))
                        << i;
                }
            }
    limitLaneWidth(16);
}

// The same six points turned by an angle about a point.
std::vector<float> turned(const float* points, float angle, float cx, float cy)
{
    std::vector<float> out(12);
    const float c = std::cos(angle), s = std::sin(angle);
    for (int32_t i = 0; i < 6; ++i) {
        const float dx = points[2 * i] - cx, dy = points[2 * i + 1] - cy;
        out[2 * i] = cx + c * dx - s * dy;
        out[2 * i + 1] = cy + s * dx + c * dy;
    }
    return out;
}

TEST(EyePatterns, EyeShapeRingsAreTakenInTheCornerLineFrame)
{
    auto level = std::make_unique<float[][2]>(kEyeShapeRingInputs);
    auto tilted = std::make_unique<float[][2]>(kEyeShapeRingInputs);
    float levelFrame[6], tiltedFrame[6];
    buildEyeShapeRings(kEyeShapeTemplate, levelFrame, level.get());

    // The template's corner line rises by 1/128 over 0.265625: its frame.
    const float len = std::hypot(0.265625f, -0.0078125f);
    EXPECT_FLOAT_EQ(levelFrame[0], 0.265625f / len);
    EXPECT_FLOAT_EQ(levelFrame[1], -0.0078125f / len);
    EXPECT_EQ(levelFrame[2], -levelFrame[1]);
    EXPECT_EQ(levelFrame[3], levelFrame[0]);
    EXPECT_FLOAT_EQ(levelFrame[4], 128.0f * (0.578125f + 0.4453125f + 0.453125f + 0.5546875f) / 4.0f);
    EXPECT_FLOAT_EQ(levelFrame[5], 128.0f * (0.5546875f + 0.5546875f + 0.46875f + 0.4609375f) / 4.0f);

    // Turning the shape turns the frame, not the offsets.
    const std::vector<float> shape = turned(kEyeShapeTemplate, kPi / 6.0f, 0.3f, 0.7f);
    buildEyeShapeRings(shape.data(), tiltedFrame, tilted.get());
    EXPECT_NEAR(
        std::atan2(tiltedFrame[1], tiltedFrame[0]) - std::atan2(levelFrame[1], levelFrame[0]), kPi / 6.0f, 1e-5f);
    float largest = 0.0f;
    for (int32_t i = 0; i < kEyeShapeRingInputs; ++i) {
        EXPECT_NEAR(tilted[i][0], level[i][0], 1e-3f) << i;
        EXPECT_NEAR(tilted[i][1], level[i][1], 1e-3f) << i;
        largest = std::max(largest, std::fabs(level[i][0]));
    }
    // Row 19 (scale 2) reaches about twice the corners' 17 pixels from the
    // lid centre; row 0 (scale 0.05) stays within a pixel of it.
    EXPECT_GT(largest, 30.0f);
    EXPECT_LT(largest, 40.0f);
    for (int32_t i = 0; i < eyeShapeRingCount(0); ++i)
        EXPECT_LT(std::hypot(level[i][0], level[i][1]), 1.0f) << i;

    // A candidate scales the rings along (ga) and across (gc) the corner line
    // and puts them at the frame's translation.
    std::vector<uint8_t> work = columnImage();
    TestNet t(kEyeShapeRingInputs);
    const float frame[6] = {0.0f, 1.0f, -1.0f, 0.0f, 60.0f, 50.0f}; // corner line along +y
    scoreEyeShapeRings(&t.net, work.data(), frame, level.get(), 1.5f, 0.5f);
    for (int32_t i : {0, 700, 1679}) {
        const float x = -0.5f * level[i][1] + 60.0f;
        const float y = 1.5f * level[i][0] + 50.0f;
        EXPECT_EQ(t.net.InputLayer.values[i], sampleEyeWork(work.data(), x, y)) << i;
    }
}

TEST(EyePatterns, PointRingsStretchAlongAndAcrossTheirAxis)
{
    auto rings = std::make_unique<float[][2]>(kPointRingInputs);
    const float p[2] = {0.5f, 0.25f};
    const float up[2] = {0.0f, 1.0f};
    buildPointRings(p, up, 3.0f, 1.5f, rings.get());
    // Row j starts at angle 0, d = (r, 0): across the axis u = (0, 1), so
    // 1.5 r along u' = (-1, 0) reversed: (64 + 1.5 r 128, 32).
    int32_t first = 0;
    for (int32_t j = 0; j < kPointRingRows; ++j) {
        const float r = static_cast<float>(j + 1) / 512.0f;
        EXPECT_FLOAT_EQ(rings[first][0], 128.0f * (0.5f + 1.5f * r)) << j;
        EXPECT_FLOAT_EQ(rings[first][1], 32.0f) << j;
        first += pointRingCount(j);
    }
    // Row 19's quarter turn (sample 63 / 4, not a whole sample) is skipped;
    // its sample 21 of 63 lies at a third of a turn: along u by 3 r sin 120.
    const int32_t row19 = kPointRingInputs - 63;
    const float r = 20.0f / 512.0f;
    const float t = 2.0f * kPi * 21.0f / 63.0f;
    EXPECT_NEAR(rings[row19 + 21][1], 128.0f * (0.25f + 3.0f * r * std::sin(t)), 1e-4f);
    EXPECT_NEAR(rings[row19 + 21][0], 128.0f * (0.5f + 1.5f * r * std::cos(t)), 1e-4f);
}

TEST(EyePatterns, FanSpreadsFromTheLidCentreTowardTheEnd)
{
    auto fan = std::make_unique<float[][2]>(kFanInputs);
    const float centre[2] = {0.5f, 0.5f};
    const float end[2] = {0.5f, 0.7f}; // straight up, R = 0.2
    buildFan(centre, end, fan.get());
    // Row 0: radius 0.05, 16 samples from -36 to +36 degrees off +y.
    const float a = 0.2f * kPi;
    EXPECT_NEAR(fan[0][0], 128.0f * (0.5f + 0.05f * std::sin(a)), 1e-4f);
    EXPECT_NEAR(fan[0][1], 128.0f * (0.5f + 0.05f * std::cos(a)), 1e-4f);
    EXPECT_NEAR(fan[15][0], 128.0f * (0.5f - 0.05f * std::sin(a)), 1e-4f);
    // The last row reaches 1.5 R straight ahead in its middle.
    const int32_t last = kFanInputs - 64;
    EXPECT_NEAR((fan[last + 31][1] + fan[last + 32][1]) / 2.0f, 128.0f * (0.5f + 0.3f * std::cos(a / 63.0f)), 1e-3f);

    // A fan toward its own centre collapses onto it.
    buildFan(centre, centre, fan.get());
    EXPECT_EQ(fan[500][0], 64.0f);
    EXPECT_EQ(fan[500][1], 64.0f);
}

TEST(EyePatterns, UpperSideRingsFollowPointsZeroToFiveAndTheirNeighbours)
{
    float outline[24] = {0.7f, 0.5f, 0.65f, 0.56f, 0.55f, 0.6f, 0.45f, 0.6f, 0.35f, 0.56f, 0.3f, 0.5f, 0.3f, 0.45f,
        0.35f, 0.42f, 0.45f, 0.4f, 0.55f, 0.4f, 0.65f, 0.42f, 0.7f, 0.45f};
    const float centre[2] = {0.5f, 0.5f};
    auto base = std::make_unique<float[][2]>(kUpperSideInputs);
    auto other = std::make_unique<float[][2]>(kUpperSideInputs);
    buildUpperSideRings(outline, centre, base.get());

    // Points 7 to 10 play no part; point 11 gives the tangent at point 0.
    float moved[24];
    std::copy(outline, outline + 24, moved);
    for (int32_t k = 14; k < 22; ++k)
        moved[k] += 0.05f;
    buildUpperSideRings(moved, centre, other.get());
    for (int32_t i = 0; i < kUpperSideInputs; ++i)
        ASSERT_EQ(other[i][0], base[i][0]) << i;
    moved[22] += 0.05f;
    buildUpperSideRings(moved, centre, other.get());
    EXPECT_NE(other[0][0], base[0][0]);
    EXPECT_EQ(other[23][0], base[23][0]) << "segment 4 of row 0 does not see point 11";

    // Row 0 (scale 0.25) runs from near scaled point 0 to near scaled point 5.
    EXPECT_NEAR(base[0][0], 128.0f * (0.5f + 0.25f * 0.2f), 1.0f);
    EXPECT_NEAR(base[23][0], 128.0f * (0.5f - 0.25f * 0.2f), 1.0f);
    EXPECT_GT(base[12][1], 64.0f) << "the upper side, above the centre";
}

// Every row's curve through the scaled points 0 to 5 and points 6 to 11 as
// they are, taken by the general curve sampler, run by run: the same bits
// for every sample, whatever the run's length.
void expectClosedCurveSamples(const float outline[24], const float centre[2])
{
    auto rings = std::make_unique<float[][2]>(kUpperSideInputs);
    buildUpperSideRings(outline, centre, rings.get());

    int32_t k = 0;
    for (int32_t row = 0; row < kUpperSideRows; ++row) {
        const float sigma = kUpperSideFirstScale + static_cast<float>(row) * kUpperSideScaleStep;
        float ring[24];
        std::copy(outline, outline + 24, ring);
        for (int32_t i = 0; i < 12; ++i)
            ring[i] = centre[i % 2] + sigma * (outline[i] - centre[i % 2]);
        const int32_t n = upperSideRowCount(row);
        const auto cut = [n](int32_t i) {
            return static_cast<int32_t>(static_cast<float>(i) * (static_cast<float>(n) / 5.0f) + 0.5f);
        };
        for (int32_t segment = 0; segment < 5; ++segment) {
            const int32_t count = cut(segment + 1) - cut(segment);
            std::vector<float> t(static_cast<size_t>(count));
            for (int32_t j = 0; j < count; ++j)
                t[static_cast<size_t>(j)] = (static_cast<float>(j) + 0.5f) / static_cast<float>(count);
            std::vector<float> points(2 * static_cast<size_t>(count));
            catmullRomClosedPoints(12, 2, ring, segment, t.data(), count, reinterpret_cast<float(*)[2]>(points.data()));
            for (int32_t j = 0; j < count; ++j, ++k) {
                ASSERT_EQ(rings[k][0], kEyePatchUnit * points[2 * static_cast<size_t>(j)]) << row << " " << k;
                ASSERT_EQ(rings[k][1], kEyePatchUnit * points[2 * static_cast<size_t>(j) + 1]) << row << " " << k;
            }
        }
    }
    EXPECT_EQ(k, kUpperSideInputs);
}

TEST(EyePatterns, UpperSideRingsAreTheClosedCurveSampledSegmentBySegment)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> spread(0.2f, 0.8f);
    float outline[24];
    for (float& v : outline)
        v = spread(random);
    const float centre[2] = {0.48f, 0.53f};
    for (int32_t widest : {16, 8, 4}) {
        SCOPED_TRACE(widest);
        limitLaneWidth(widest);
        expectClosedCurveSamples(outline, centre);
    }
    limitLaneWidth(16);
}

TEST(EyePatterns, UpperSideColumnsAreTheSamplesAtEachOutlinesRings)
{
    // Sixteen outlines side by side: inside the patch, reaching past its
    // sides (clamped samples), and one with a point that is not a number.
    std::mt19937 random(29);
    const std::vector<uint8_t> work = randomWork(random);
    const std::vector<uint32_t> padded = paddedCells(work);
    std::uniform_real_distribution<float> inside(0.2f, 0.8f), beyond(-0.6f, 1.6f);
    float outlines[24][kNetColumns];
    for (int32_t c = 0; c < kNetColumns; ++c)
        for (int32_t i = 0; i < 24; ++i)
            outlines[i][c] = c % 5 == 3 ? beyond(random) : inside(random);
    outlines[5][9] = NAN;
    const float centre[2] = {0.47f, 0.52f};
    auto rings = std::make_unique<float[][2]>(kUpperSideInputs);
    std::vector<float> columns(static_cast<size_t>(kUpperSideInputs) * kNetColumns);
    for (int32_t widest : {16, 8, 4}) {
        limitLaneWidth(widest);
        sampleUpperSideColumns(padded.data(), outlines, centre, columns.data());
        for (int32_t c = 0; c < kNetColumns; ++c) {
            SCOPED_TRACE(testing::Message() << widest << " outline " << c);
            float outline[24];
            for (int32_t i = 0; i < 24; ++i)
                outline[i] = outlines[i][c];
            buildUpperSideRings(outline, centre, rings.get());
            for (int32_t k = 0; k < kUpperSideInputs; ++k)
                ASSERT_EQ(columns[static_cast<size_t>(k) * kNetColumns + static_cast<size_t>(c)],
                    sampleEyeWork(work.data(), rings[k][0], rings[k][1]))
                    << k;
        }
    }
    limitLaneWidth(16);
}

} // namespace
} // namespace engine
