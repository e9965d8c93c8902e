#include "engine/recognize/head_contour_search.h"

#include "engine/detect/lanes.h"
#include "engine/recognize/head_contour_test_fixtures.h"
#include "engine/recognize/recognition_test_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace engine {
namespace {

// A 64 x 64 image: 255 left of column `edge`, 0 from there on.
std::vector<uint8_t> leftHalfImage(int32_t edge)
{
    std::vector<uint8_t> image(kHeadGridPixels, 0);
    for (int32_t r = 0; r < kHeadGridSide; ++r)
        for (int32_t c = 0; c < edge; ++c)
            image[static_cast<size_t>(r * kHeadGridSide + c)] = 255;
    return image;
}

TEST(SideContrast, ComparesTheHeadSideWithTheOtherSide)
{
    const std::vector<uint8_t> image = leftHalfImage(32);
    struct Case {
        const char* name;
        float p[2];
        float d[2];
        float ratio;
    };
    const Case cases[] = {
        // Outward to the right across the edge: 7 of 8 inside samples per
        // line are head (the first lies on the edge), no outside one.
        {"across the edge", {0.5f, 0.5f}, {1.0f, 0.0f}, 8 * 7 * 255.0f / 8192.0f},
        {"the wrong way", {0.5f, 0.5f}, {-1.0f, 0.0f}, 0.0f},
        // Far outside the picture every sample reads the border column.
        {"left of the picture", {-3.0f, 0.5f}, {1.0f, 0.0f}, 64 * 255.0f / (64 * 255.0f + 8192.0f)},
        {"right of the picture", {4.0f, 0.5f}, {1.0f, 0.0f}, 0.0f},
        // A position that is not a number reads column 0 on both sides.
        {"not a number", {std::nanf(""), 0.5f}, {1.0f, 0.0f}, 64 * 255.0f / (64 * 255.0f + 8192.0f)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(sideContrastRatio(image.data(), kHeadGridSide, kHeadGridSide, c.p, c.d), c.ratio, kTolerance)
            << c.name;
}

// sideContrastRatio as its description reads, one sample at a time.
float contrastOneByOne(
    const std::vector<uint8_t>& image, int32_t width, int32_t height, const float p[2], const float d[2])
{
    const auto pixel = [&](float x, float y) {
        const auto at = [](float v, int32_t size) {
            const float low = v > 0.0f ? v : 0.0f;
            return static_cast<int32_t>(std::min(low, static_cast<float>(size - 1)));
        };
        return image[static_cast<size_t>(
            at(y * static_cast<float>(height), height) * width + at(x * static_cast<float>(width), width))];
    };
    int32_t inside = 0, outside = 0;
    for (int32_t l = 0; l < 8; ++l) {
        const float s = 0.02f - 0.005f * static_cast<float>(l);
        const float bx = p[0] + s * d[1], by = p[1] - s * d[0];
        for (int32_t m = 0; m < 8; ++m) {
            const float u = 0.00625f * static_cast<float>(m);
            inside += pixel(bx - u * d[0], by - u * d[1]);
            outside += pixel(bx + u * d[0], by + u * d[1]);
        }
    }
    return static_cast<float>(inside) / (static_cast<float>(outside) + 8192.0f);
}

TEST(SideContrast, EveryLaneWidthSumsTheSamplesOneByOneWould)
{
    // Random pictures, one square and one not; positions inside, near and
    // past the edges and not a number, in random directions.
    std::mt19937 random(17);
    std::uniform_real_distribution<float> place(-0.1f, 1.1f), turn(0.0f, 6.2831853f);
    for (const auto& [width, height] : {std::pair{kHeadGridSide, kHeadGridSide}, std::pair{37, 29}}) {
        std::vector<uint8_t> image(static_cast<size_t>(width * height));
        for (uint8_t& v : image)
            v = static_cast<uint8_t>(random());
        for (int32_t n = 0; n < 60; ++n) {
            const float a = turn(random);
            const float p[2] = {n == 7 ? std::nanf("") : place(random), n == 9 ? 1.0f : place(random)};
            const float d[2] = {std::cos(a), std::sin(a)};
            const float expected = contrastOneByOne(image, width, height, p, d);
            for (int32_t widest : {16, 8, 4}) {
                limitLaneWidth(widest);
                EXPECT_EQ(sideContrastRatio(image.data(), width, height, p, d), expected)
                    << widest << " " << width << " " << n;
            }
        }
    }
    limitLaneWidth(16);
}

TEST(HeadBackground, VarianceUpToAThousandIsUniform)
{
    // Two background regions in the upper half, halves of the grid.
    std::vector<int32_t> regionMap(kHeadGridPixels);
    for (int32_t i = 0; i < kHeadGridPixels; ++i)
        regionMap[static_cast<size_t>(i)] = i < kHeadGridPixels / 2 ? 0 : 1;
    const std::vector<uint8_t> soft(kHeadGridPixels, 0);

    struct Case {
        float blue;
        int32_t uniform;
        const char* printed;
    };
    // Means (0, 0, 0) and (60, 20, blue): variances 900 + 100 + (blue / 2)^2.
    const Case cases[] = {{0.0f, 1, "\nSEGMENT VARIANCE = 1000\n\n"}, {2.0f, 0, "\nSEGMENT VARIANCE = 1001\n\n"}};
    for (const Case& c : cases) {
        SegmentRegion records[2] = {};
        records[1].meanColor[0] = 60.0f;
        records[1].meanColor[1] = 20.0f;
        records[1].meanColor[2] = c.blue;
        records[0].meanY = 40.0f;
        records[1].meanY = 40.0f;
        SegmentRegion* list[2] = {&records[0], &records[1]};
        HeadSegments segments = {};
        segments.regions = list;
        segments.regionCount = 2;
        segments.regionMap = regionMap.data();
        testing::internal::CaptureStdout();
        EXPECT_EQ(decideUniformBackground(soft.data(), &segments), c.uniform) << c.blue;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
}

TEST(HeadSoftMap, RingPriorDecidesUnknownPixelsOnlyWhenItLeansToTheHead)
{
    struct Case {
        uint8_t prior;
        uint8_t unknownBecomes;
    };
    // 128 gives 2 (128 / 255 - 0.5) = 0.0039 per pixel, not above 0.005:
    // nothing changes; 129 gives 0.0118.
    const Case cases[] = {{128, 128}, {129, 129}, {200, 200}};
    for (const Case& c : cases) {
        std::vector<uint8_t> soft(kHeadGridPixels, kTrimapUnknown);
        soft[0] = kTrimapBackground;
        soft[1] = kTrimapForeground;
        const std::vector<uint8_t> prior(kHeadGridPixels, c.prior);
        injectRingPrior(prior.data(), soft.data());
        EXPECT_EQ(soft[0], kTrimapBackground);
        EXPECT_EQ(soft[1], kTrimapForeground);
        EXPECT_EQ(soft[2], c.unknownBecomes) << int(c.prior);
        EXPECT_EQ(soft[kHeadGridPixels - 1], c.unknownBecomes) << int(c.prior);
    }

    // The prior is a ring around (32, 42) in the band above row 27.
    std::vector<uint8_t> band(kHeadGridPixels, kTrimapUnknown), prior(kHeadGridPixels), scratch(kHeadGridPixels);
    buildRingPrior(band.data(), prior.data(), scratch.data());
    const auto at = [&](int32_t c, int32_t r) { return prior[static_cast<size_t>(r * kHeadGridSide + c)]; };
    EXPECT_GT(at(32 + 11, 42), 230);
    EXPECT_EQ(at(32, 42), 0) << "the ring's middle";
    EXPECT_EQ(at(32, 20), 0) << "below row 28";
    EXPECT_EQ(at(2, 42), 0) << "far outside the ring";
    EXPECT_GT(at(32, 42 + 11), at(32 + 11, 35)) << "falls below row 42";
}

TEST(HeadMask, LastRowAndColumnAreEmptyAndTheJawIsHead)
{
    std::vector<uint8_t> soft(kHeadGridPixels, 128), jawOutside(kHeadGridPixels, 255);
    for (int32_t r = 40; r < kHeadGridSide; ++r)
        for (int32_t c = 40; c < kHeadGridSide; ++c)
            jawOutside[static_cast<size_t>(r * kHeadGridSide + c)] = 0;
    std::vector<uint8_t> head(kHeadGridPixels), core(kHeadGridPixels);
    makeHeadMask(soft.data(), jawOutside.data(), head.data(), core.data());
    const auto at = [](const std::vector<uint8_t>& m, int32_t c, int32_t r) {
        return m[static_cast<size_t>(r * kHeadGridSide + c)];
    };
    for (int32_t k = 0; k < kHeadGridSide; ++k) {
        EXPECT_EQ(at(head, k, 63), 0) << k;
        EXPECT_EQ(at(head, 63, k), 0) << k;
        EXPECT_EQ(at(core, k, 63), 0) << k;
    }
    EXPECT_EQ(at(head, 50, 50), 255);
    EXPECT_EQ(at(core, 50, 50), 128) << "the copy for the band is taken before the jaw";
    EXPECT_EQ(at(head, 10, 10), 128);

    // The band is cleared where the head, eroded four times, is solid.
    std::vector<uint8_t> solid(kHeadGridPixels, 0), band(kHeadGridPixels, 255);
    for (int32_t r = 10; r < 30; ++r)
        for (int32_t c = 10; c < 30; ++c)
            solid[static_cast<size_t>(r * kHeadGridSide + c)] = 255;
    clearBandUnderHead(solid.data(), band.data());
    EXPECT_EQ(at(band, 14, 20), 0);
    EXPECT_EQ(at(band, 13, 20), 255);
    EXPECT_EQ(at(band, 25, 25), 0);
    EXPECT_EQ(at(band, 26, 25), 255);
}

TEST(HeadContourMoves, NormalsPointOutOfTheHead)
{
    // Lower left, up over the crown, lower right; the last point repeated
    // has no tangent and no normal.
    const float P[] = {0.3f, 0.2f, 0.3f, 0.5f, 0.5f, 0.8f, 0.7f, 0.5f, 0.7f, 0.2f, 0.7f, 0.2f};
    float normals[12];
    contourNormals(6, P, normals);
    const float expected[] = {
        -1.0f, 0.0f, -0.9486833f, 0.3162278f, 0.0f, 1.0f, 0.9486833f, 0.3162278f, 1.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_NEAR(normals[i], expected[i], kTolerance) << i;
}

TEST(HeadContourMoves, PointsMoveToTheFirstBestOffsetSharedWithTheirNeighbours)
{
    float best[3], shared[3];
    int32_t sharers[3];
    const std::vector<uint8_t> flat(kHeadGridPixels, 90);

    // Every offset scores alike on a flat map: the first (-0.03) is the best.
    // Each of two neighbours with one normal shares it at weight 0.8:
    // 0.5 (-0.03) + 0.5 (0.8 x -0.03) = -0.027.
    float pair[4] = {0.5f, 0.4f, 0.5f, 0.6f};
    const float left[4] = {-1.0f, 0.0f, -1.0f, 0.0f};
    searchAlongNormals(2, pair, left, flat.data(), best, shared, sharers);
    EXPECT_EQ(best[0], -0.03f);
    EXPECT_NEAR(pair[0], 0.5f + 0.027f, kTolerance);
    EXPECT_NEAR(pair[2], 0.5f + 0.027f, kTolerance);
    EXPECT_EQ(pair[1], 0.4f);

    // Neighbours whose normals are at 90 degrees or more share nothing: the
    // points stay where they are (so does a point alone).
    float apart[4] = {0.5f, 0.4f, 0.5f, 0.6f};
    const float opposite[4] = {-1.0f, 0.0f, 1.0f, 0.0f};
    searchAlongNormals(2, apart, opposite, flat.data(), best, shared, sharers);
    EXPECT_EQ(sharers[0], 0);
    EXPECT_EQ(apart[0], 0.5f);
    EXPECT_EQ(apart[2], 0.5f);
    float alone[2] = {0.5f, 0.5f};
    searchAlongNormals(1, alone, left, flat.data(), best, shared, sharers);
    EXPECT_EQ(alone[0], 0.5f);

    // Head left of column 32: points left of it move out toward the edge.
    const std::vector<uint8_t> head = leftHalfImage(32);
    float inside[6] = {0.42f, 0.4f, 0.42f, 0.5f, 0.42f, 0.6f};
    const float right[6] = {1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    searchAlongNormals(3, inside, right, head.data(), best, shared, sharers);
    EXPECT_NEAR(best[1], 0.5f - 0.42f, 0.02f);
    EXPECT_GT(inside[2], 0.46f);
    EXPECT_LT(inside[2], 0.52f);
}

// The normal search's best offset for p along d, each position scored
// afresh one sample at a time.
float bestOffsetOneByOne(const std::vector<uint8_t>& soft, const float p[2], const float d[2])
{
    float bestScore = kHeadSearchStartScore;
    float best = kNormalSearchFrom;
    for (float t = kNormalSearchFrom; t <= kNormalSearchTo; t += kNormalSearchStep) {
        const float q[2] = {p[0] + t * d[0], p[1] + t * d[1]};
        const float score = contrastOneByOne(soft, kHeadGridSide, kHeadGridSide, q, d);
        if (score > bestScore) {
            bestScore = score;
            best = t;
        }
    }
    return best;
}

// searchAlongNormals' best offsets on lanes at most widest wide, the points
// left as they are.
std::vector<float> bestOffsetsAtLaneWidth(
    int32_t widest, int32_t n, const float* points, const float* normals, const std::vector<uint8_t>& soft)
{
    limitLaneWidth(widest);
    std::vector<float> moved(points, points + 2 * n), best(static_cast<size_t>(n)), shared(static_cast<size_t>(n));
    std::vector<int32_t> sharers(static_cast<size_t>(n));
    searchAlongNormals(n, moved.data(), normals, soft.data(), best.data(), shared.data(), sharers.data());
    return best;
}

TEST(HeadContourMoves, EveryLaneWidthFindsTheOffsetsThatScoringEachPositionAfreshFinds)
{
    // A random map; points on a ring that reaches past the picture's edges,
    // one normal (0, 0) and one not a number.
    std::mt19937 random(5);
    std::vector<uint8_t> soft(kHeadGridPixels);
    for (uint8_t& v : soft)
        v = static_cast<uint8_t>(random());
    constexpr int32_t kPoints = 24;
    float ring[2 * kPoints], normals[2 * kPoints];
    for (int32_t i = 0; i < kPoints; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / kPoints;
        const float radius = i % 3 == 0 ? 0.55f : 0.3f;
        ring[2 * i] = 0.5f + radius * std::cos(a);
        ring[2 * i + 1] = 0.5f + radius * std::sin(a);
    }
    contourNormals(kPoints, ring, normals);
    normals[2 * 5] = normals[2 * 5 + 1] = 0.0f;
    normals[2 * 9] = std::nanf("");

    float expected[kPoints];
    for (int32_t i = 0; i < kPoints; ++i)
        expected[i] = bestOffsetOneByOne(soft, &ring[2 * i], &normals[2 * i]);
    for (int32_t widest : {16, 8, 4}) {
        const std::vector<float> best = bestOffsetsAtLaneWidth(widest, kPoints, ring, normals, soft);
        for (int32_t i = 0; i < kPoints; ++i)
            EXPECT_EQ(best[i], expected[i]) << widest << " " << i;
    }
    limitLaneWidth(16);
}

TEST(HeadContourMoves, EveryLaneWidthScoresEachOffsetAsTheSamplesOneByOne)
{
    // The offsets as the search steps through them.
    float offsets[kNormalSearchRoom];
    const int32_t count = normalSearchOffsets(offsets);
    std::vector<float> stepped;
    for (float t = kNormalSearchFrom; t <= kNormalSearchTo; t += kNormalSearchStep)
        stepped.push_back(t);
    ASSERT_EQ(std::vector<float>(offsets, offsets + count), stepped);

    // A random map. Points that cross an edge slowly, nearly along it, so
    // that for some offsets the lines on one side leave the grid by a pixel
    // while the rest stay on it; then random points around and past the
    // edges in random directions, one of them (0, 0) and one not a number.
    std::mt19937 random(23);
    std::vector<uint8_t> soft(kHeadGridPixels);
    for (uint8_t& v : soft)
        v = static_cast<uint8_t>(random());
    constexpr float kOut = 0.6f / kHeadGridSide;
    std::vector<std::array<float, 4>> points = {
        {-kOut, 0.5f, 0.2f, 0.98f},
        {-kOut, 0.5f, 0.2f, -0.98f},
        {1.0f + kOut, 0.5f, -0.2f, 0.98f},
        {1.0f + kOut, 0.5f, -0.2f, -0.98f},
        {0.5f, -kOut, 0.98f, 0.2f},
        {0.5f, -kOut, -0.98f, 0.2f},
        {0.5f, 1.0f + kOut, 0.98f, -0.2f},
        {0.5f, 1.0f + kOut, -0.98f, -0.2f},
    };
    std::uniform_real_distribution<float> place(-0.15f, 1.15f), turn(0.0f, 6.2831853f);
    for (int32_t k = 0; k < 60; ++k) {
        const float a = turn(random);
        const float dx = k == 3 ? 0.0f : std::cos(a);
        const float dy = k == 3 ? 0.0f : (k == 4 ? std::nanf("") : std::sin(a));
        points.push_back({place(random), place(random), dx, dy});
    }
    for (size_t k = 0; k < points.size(); ++k) {
        const float* p = points[k].data();
        const float* d = p + 2;
        std::vector<float> expected(static_cast<size_t>(count));
        for (int32_t j = 0; j < count; ++j) {
            const float q[2] = {p[0] + offsets[j] * d[0], p[1] + offsets[j] * d[1]};
            expected[static_cast<size_t>(j)] = contrastOneByOne(soft, kHeadGridSide, kHeadGridSide, q, d);
        }
        for (int32_t widest : {16, 8, 4}) {
            limitLaneWidth(widest);
            float scores[kNormalSearchRoom];
            scoreAlongNormal(soft.data(), p, d, count, offsets, scores);
            EXPECT_EQ(std::vector<float>(scores, scores + count), expected) << widest << " " << k;
        }
    }
    limitLaneWidth(16);
}

TEST(HeadContourMoves, EveryLaneWidthFindsAnEdgeAtEitherEndOfTheSearch)
{
    // The head left of column 32; each point lies that far before the edge
    // along its normal: the edge at the first offsets, in the middle and at
    // the last ones, straight across and slanted.
    const std::vector<uint8_t> head = leftHalfImage(32);
    struct Case {
        float before; // how far the edge lies ahead of the point
        float d[2];
    };
    const Case cases[] = {
        {-0.03f, {1.0f, 0.0f}},
        {-0.025f, {0.6f, 0.8f}},
        {0.08f, {1.0f, 0.0f}},
        {0.11f, {0.8f, -0.6f}},
        {0.196f, {1.0f, 0.0f}},
        {0.2f, {0.6f, -0.8f}},
        {0.199f, {0.8f, 0.6f}},
    };
    constexpr int32_t kPoints = std::size(cases);
    float points[2 * kPoints], normals[2 * kPoints];
    for (int32_t k = 0; k < kPoints; ++k) {
        const Case& c = cases[k];
        points[2 * k] = 0.5f - c.before * c.d[0];
        points[2 * k + 1] = 0.2f + 0.1f * static_cast<float>(k) - c.before * c.d[1];
        normals[2 * k] = c.d[0];
        normals[2 * k + 1] = c.d[1];
    }
    for (int32_t widest : {16, 8, 4}) {
        const std::vector<float> best = bestOffsetsAtLaneWidth(widest, kPoints, points, normals, head);
        for (int32_t k = 0; k < kPoints; ++k) {
            EXPECT_EQ(best[k], bestOffsetOneByOne(head, &points[2 * k], &normals[2 * k])) << widest << " " << k;
            EXPECT_NEAR(best[k], cases[k].before, 0.01f) << widest << " " << k;
        }
    }
    limitLaneWidth(16);
}

TEST(HeadContourMoves, PointsArePushedSidewaysOutOfTheJaw)
{
    // Points 0..2 move left, 3 and 4 stay, 5..7 move right.
    const float start[16] = {
        0.5f, 0.45f, 0.1f, 0.45f, 0.5f, 0.45f, 0.5f, 0.45f, 0.5f, 0.45f, 0.5f, 0.45f, 0.9f, 0.45f, 0.5f, 0.45f};
    float p[16];
    std::memcpy(p, start, sizeof p);
    pushContourOutOfJaw(head_testing::kJaw, 8, p);
    EXPECT_GT(p[0], 0.30f);
    EXPECT_LT(p[0], 0.34f) << "just outside the jaw's left side (about 0.335 there)";
    EXPECT_EQ(p[0] * 256.0f, std::floor(p[0] * 256.0f)) << "a whole column";
    EXPECT_EQ(p[2], 0.1f) << "outside the jaw";
    EXPECT_EQ(p[4], p[0]);
    EXPECT_EQ(p[6], 0.5f);
    EXPECT_EQ(p[8], 0.5f);
    EXPECT_GT(p[10], 0.66f);
    EXPECT_LT(p[10], 0.70f);
    EXPECT_EQ(p[12], 0.9f);
    for (int32_t i = 1; i < 16; i += 2)
        EXPECT_EQ(p[i], 0.45f) << "heights stay";

    // A jaw wider than the picture: the points end just past its edges.
    float wide[kJawPointCount][2];
    for (int32_t k = 0; k < kJawPointCount; ++k) {
        wide[k][0] = 0.5f + 4.0f * (head_testing::kJaw[k][0] - 0.5f);
        wide[k][1] = head_testing::kJaw[k][1];
    }
    std::memcpy(p, start, sizeof p);
    pushContourOutOfJaw(wide, 8, p);
    EXPECT_EQ(p[0], -1.0f / 256.0f);
    EXPECT_EQ(p[10], 1.0f);
}

TEST(HeadContourMoves, MiddleContourLeansToTheInnerOneAtTheSides)
{
    constexpr int32_t n = 65; // odd: the middle point blends half and half too
    std::vector<float> A(2 * n, 0.0f), B(2 * n, 1.0f), C(2 * n, -1.0f);
    makeMiddleContour(n, A.data(), B.data(), C.data());
    // f weighs A: 0.5 + 0.04 (half - 13 - i), at most 0.8; 0.5 nearer the crown.
    struct Expect {
        int32_t index;
        float value;
    };
    const Expect expected[] = {{0, 0.2f}, {11, 0.2f}, {12, 0.22f}, {13, 0.26f}, {19, 0.5f}, {20, 0.5f}, {31, 0.5f},
        {32, 0.5f}, {33, 0.5f}, {64, 0.2f}, {51, 0.26f}};
    for (const Expect& e : expected) {
        EXPECT_NEAR(C[2 * static_cast<size_t>(e.index)], e.value, kTolerance) << e.index;
        EXPECT_NEAR(C[2 * static_cast<size_t>(e.index) + 1], e.value, kTolerance) << e.index;
    }
}

} // namespace
} // namespace engine
