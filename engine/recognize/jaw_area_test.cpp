#include "engine/recognize/jaw_area.h"

#include "engine/recognize/jaw_test_fixtures.h"
#include "engine/recognize/recognition_test_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace engine {
namespace {

using jaw_testing::Jaw;
using jaw_testing::JawTest;
using jaw_testing::kEyes;
using jaw_testing::kMouth;

TEST_F(JawTest, HeadFrameFromEyesAndMouth)
{
    // Eyes (0.6, 0.6) and (0.4, 0.6), mouth (0.5, 0.3).
    const float anchor[6] = {0.6f, 0.4f, 0.6f, 0.6f, 0.5f, 0.3f};
    std::memcpy(testRecord().head.anchorPoints, anchor, sizeof anchor);
    ASSERT_EQ(computeHeadFrame(testRecord().head), kRecogOk);
    const float expected[8] = {0.1f, 0.3f, 1.0f, 0.0f, 0.0f, -1.0f, 0.5f, 0.6f};
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_NEAR(testRecord().head.frame[i], expected[i], kTolerance) << i;

    // Coincident eyes, a mouth on their midpoint, a value that is not a
    // number: refused, the frame kept.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float refused[][6] = {
        {0.5f, 0.5f, 0.6f, 0.6f, 0.5f, 0.3f},
        {0.6f, 0.4f, 0.6f, 0.6f, 0.5f, 0.6f},
        {0.6f, 0.4f, nan, 0.6f, 0.5f, 0.3f},
    };
    for (const auto& points : refused) {
        std::memcpy(testRecord().head.anchorPoints, points, sizeof points);
        EXPECT_EQ(computeHeadFrame(testRecord().head), kRecogDegeneratePoints);
        EXPECT_NEAR(testRecord().head.frame[1], 0.3f, kTolerance);
    }
}

TEST(AgoArea, PictureEdgesLeaveAtLeastATwoPixelFrame)
{
    struct Case {
        const char* name;
        float bounds[4];
        PictureEdges edges;
    };
    const Case cases[] = {
        // The crop window inside the photo: only the two-pixel frame.
        {"inside", {-0.1f, 1.1f, -0.2f, 1.0f}, {1, 1, 126, 126}},
        // The photo ends inside the window on every side.
        {"photo inside", {0.1f, 0.9f, 0.2f, 0.8f}, {13, 26, 114, 101}},
    };
    for (const Case& c : cases) {
        const PictureEdges e = agoPictureEdges(c.bounds);
        EXPECT_EQ(e.left, c.edges.left) << c.name;
        EXPECT_EQ(e.bottom, c.edges.bottom) << c.name;
        EXPECT_EQ(e.right, c.edges.right) << c.name;
        EXPECT_EQ(e.top, c.edges.top) << c.name;
    }

    GridImage image;
    initRgbGridImage(&image, kAgoSide, kAgoSide, 1);
    paintOutsidePicture(&image, agoPictureEdges(cases[0].bounds));
    const auto blue = [&](int32_t c, int32_t r) { return rgbPixel(&image, c, r)[2] == 255; };
    for (const int32_t v : {0, 1, 126, 127}) {
        EXPECT_TRUE(blue(v, 64)) << "column " << v;
        EXPECT_TRUE(blue(64, v)) << "row " << v;
    }
    for (const int32_t v : {2, 64, 125}) {
        EXPECT_FALSE(blue(v, 64)) << "column " << v;
        EXPECT_FALSE(blue(64, v)) << "row " << v;
    }
    freeRgbGridImage(&image);
}

TEST(AgoArea, RegionLabelsByTheirShareOfInsideBandAndOutside)
{
    struct Case {
        const char* name;
        int32_t low, mid, high;
        uint8_t label;
    };
    const Case cases[] = {
        {"band only", 0, 10, 0, 64}, {"outside and band", 5, 5, 0, 0}, {"inside and band", 0, 5, 5, 255},
        {"mostly band", 1, 8, 1, 64}, {"70 % band is not more than 70 %", 2, 7, 1, 44}, // trunc(0.5 x 89.25)
        {"as much inside as outside", 2, 1, 2, 89},                                     // trunc(89.25)
        {"capped", 1, 1, 8, 255},                                                       // 714
        {"mostly outside", 4, 1, 1, 22},                                                // trunc(0.25 x 89.25)
    };
    for (const Case& c : cases)
        EXPECT_EQ(agoRegionLabel(c.low, c.mid, c.high), c.label) << c.name;
}

TEST(AgoArea, EveryPixelOfAComponentTakesItsComponentsLabel)
{
    // Four components in bands of rows, each root somewhere inside its
    // band (not always its first pixel); each band's trimap gives counts of
    // a known label.
    struct Band {
        int32_t firstRow, rows, root;
        uint8_t trimap[4]; // by column modulo 4
        uint8_t label;
    };
    constexpr int32_t kSide = kAgoSide;
    const Band bands[] = {
        {0, 32, 31 * kSide + 5, {255, 255, 255, 255}, 255},  // inside only
        {32, 32, 64 * kSide - 1, {0, 128, 0, 128}, 0},       // outside and band
        {64, 32, 64 * kSide, {0, 200, 128, 0}, 44},          // 2 : 1 : 1, trunc(0.5 x 89.25)
        {96, 32, 100 * kSide + 77, {128, 128, 31, 200}, 89}, // one of each beside the band
    };
    std::vector<int32_t> roots(kAgoPixels, -1);
    std::vector<uint8_t> trimap(kAgoPixels);
    for (const Band& band : bands) {
        for (int32_t i = band.firstRow * kSide; i < (band.firstRow + band.rows) * kSide; ++i) {
            roots[i] = band.root;
            trimap[i] = band.trimap[i % 4];
        }
    }
    // Scratch of large values, then left over from another picture's labels.
    std::vector<int32_t> counts(3 * kAgoPixels, 1 << 20);
    std::vector<uint8_t> area(kAgoPixels, 1);
    const std::vector<uint8_t> otherTrimap(kAgoPixels, 0);
    for (const uint8_t* before : {static_cast<const uint8_t*>(nullptr), otherTrimap.data()}) {
        if (before)
            labelAgoRegions(roots.data(), before, area.data(), counts.data());
        labelAgoRegions(roots.data(), trimap.data(), area.data(), counts.data());
        for (const Band& band : bands)
            for (int32_t i = band.firstRow * kSide; i < (band.firstRow + band.rows) * kSide; ++i)
                ASSERT_EQ(area[i], band.label) << "row " << band.firstRow << " pixel " << i;
    }
}

TEST(AgoArea, SmoothingKeepsAQuarterOfTheContrast)
{
    // A pixel of 255 whose 17 x 17 neighbourhood averages exactly 55.
    std::vector<uint8_t> area(kAgoPixels, 0);
    std::vector<uint8_t> scratch(kAgoPixels);
    int32_t fiftyFives = 88; // 88 x 55 + 200 x 54 + 255 = 289 x 55
    for (int32_t r = 56; r <= 72; ++r) {
        for (int32_t c = 56; c <= 72; ++c) {
            if (r == 64 && c == 64)
                area[static_cast<size_t>(r * kAgoSide + c)] = 255;
            else
                area[static_cast<size_t>(r * kAgoSide + c)] = fiftyFives-- > 0 ? 55 : 54;
        }
    }
    smoothAgoArea(area.data(), scratch.data());
    EXPECT_EQ(area[64 * kAgoSide + 64], 55 + 50);
    // A dark pixel below its blur moves up toward it (the difference
    // truncated toward zero): 0 in a flat black corner stays 0.
    EXPECT_EQ(area[0], 0);
}

TEST_F(JawTest, ChinCloseToTheMouthIsNarrowed)
{
    PartPatternEvaluator* e = ev();
    struct Case {
        const char* name;
        float distance; // chin midpoint below the mouth's middle point
        float factor;   // of the chin's half width
        float s1;
    };
    const Case cases[] = {
        {"0.05: q = 0.4, s1 = 0.16", 0.05f, 0.7f, 0.16f},
        {"0.1: q = 0.8, sqrt(s1) = 0.8", 0.1f, 0.8f, 0.64f},
        {"0.125 and more: unchanged", 0.125f, 1.0f, 1.0f},
    };
    const float mouthMiddle[2] = {0.5f, 0.3f};
    for (const Case& c : cases) {
        resetJawFromTemplate(e);
        e->fittedJawImage[6][0] = 0.55f;
        e->fittedJawImage[6][1] = 0.3f - c.distance;
        e->fittedJawImage[7][0] = 0.45f;
        e->fittedJawImage[7][1] = 0.3f - c.distance;
        imageToTemplate(e->anchor, e->fittedJawImage, e->fittedJaw);
        const ChinNarrowing n = narrowChin(e, mouthMiddle);
        EXPECT_NEAR(n.s1, c.s1, 1e-5f) << c.name;
        EXPECT_NEAR(n.s2, std::min(1.0f, 0.9f * c.s1), 1e-5f) << c.name;
        EXPECT_NEAR(e->fittedJawImage[6][0], 0.5f + 0.05f * c.factor, 1e-6f) << c.name;
        EXPECT_NEAR(e->fittedJawImage[7][0], 0.5f - 0.05f * c.factor, 1e-6f) << c.name;
        EXPECT_NEAR(e->fittedJawImage[6][1], 0.3f - c.distance, 1e-6f) << c.name;
        // The template jaw follows the image.
        Jaw image;
        templateToImage(e->anchor, e->fittedJaw, image);
        EXPECT_NEAR(image[6][0], e->fittedJawImage[6][0], 1e-5f) << c.name;
    }
}

class AgoAreaMap : public JawTest {
protected:
    void SetUp() override
    {
        JawTest::SetUp();
        RecognitionState& s = testRecord();
        // Five mouth points along the mouth line.
        for (int32_t k = 0; k < 5; ++k) {
            s.prm.blocks[3][k][0] = kMouth[0] + 0.04f * static_cast<float>(k - 2);
            s.prm.blocks[3][k][1] = kMouth[1];
        }
        m_frame = agoTemplateFrame(kEyes, kMouth);
    }

    // The crop image: skin colour inside the jaw (image points), a blue-gray
    // background outside.
    void paintCrop(const Jaw& jaw)
    {
        std::vector<uint8_t> mask(kEvalPixelCount);
        jaw_testing::drawJawArea(jaw, 1, 0, mask.data());
        testRecord().crop.packed512 = std::make_unique<uint32_t[]>(kCropSide512 * kCropSide512);
        for (int32_t r = 0; r < kCropSide512; ++r) {
            for (int32_t c = 0; c < kCropSide512; ++c) {
                const bool skin = mask[static_cast<size_t>((r / 4) * kEvalSide + c / 4)] != 0;
                testRecord().crop.packed512[r * kCropSide512 + c] = skin ? 0xFF7896C8u : 0xFF5A3C28u;
            }
        }
    }

    uint8_t mapAt(float x, float y) const
    {
        return m_map[static_cast<int32_t>(128 * y) * kAgoSide + static_cast<int32_t>(128 * x)];
    }

    AgoFrame m_frame;
    std::unique_ptr<uint8_t[]> m_map;
};

TEST_F(AgoAreaMap, TrimapIsInsideWithinTheInnerContourBandBetweenAndOutsideBeyond)
{
    PartPatternEvaluator* e = ev();
    Jaw inner;
    Jaw outer;
    agoInnerContour(e->jawTemplate, m_frame, inner);
    agoOuterContour(e->jawTemplate, m_frame, outer);
    std::vector<uint8_t> innerMask(kAgoPixels);
    std::vector<uint8_t> mouthMask(kAgoPixels);
    std::vector<uint8_t> trimap(kAgoPixels);
    drawAgoInnerMask(inner, kMouth, innerMask.data());
    drawAgoMouthMask(testRecord().prm.blocks[3], ChinNarrowing{1.0f, 1.0f}, m_frame.axisY, mouthMask.data());
    const float bounds[4] = {0.02f, 1.5f, -0.5f, 1.5f}; // the photo's left edge inside the window
    drawAgoTrimap(outer, agoPictureEdges(bounds), innerMask.data(), mouthMask.data(), trimap.data());

    const auto at = [&](const std::vector<uint8_t>& image, float x, float y) {
        return image[static_cast<size_t>(static_cast<int32_t>(128 * y) * kAgoSide + static_cast<int32_t>(128 * x))];
    };
    EXPECT_EQ(at(mouthMask, kMouth[0], kMouth[1]), 255);
    EXPECT_EQ(at(mouthMask, kMouth[0], kMouth[1] + 0.15f), 0);
    EXPECT_EQ(at(trimap, kMouth[0], kMouth[1]), 255);
    // The inner contour reaches 0.6 of the template's side at point 3;
    // between it and the outer contour (1.5 of the side) is the band.
    const float sideX = 0.5f + m_frame.sx * e->jawTemplate[3][0];
    const float sideY = kMouth[1] + m_frame.sy * e->jawTemplate[3][1];
    EXPECT_EQ(at(trimap, 0.5f + 0.4f * (sideX - 0.5f), sideY), 255);
    EXPECT_EQ(at(trimap, sideX, sideY), 128);
    EXPECT_EQ(at(trimap, 0.5f + 1.7f * (sideX - 0.5f), sideY), 0);
    EXPECT_EQ(at(trimap, 0.5f, 0.99f), 0);
    EXPECT_EQ(trimap[64 * kAgoSide + 3], 0) << "left of the photo";
}

TEST_F(AgoAreaMap, MapIsHighOverTheLowerFaceAndLowOutsideIt)
{
    PartPatternEvaluator* e = ev();
    paintCrop(e->fittedJawImage);
    const float(*jaw)[2] = e->fittedJawImage;
    ASSERT_EQ(makeAgoArea(jawInputs(), e, m_map), kRecogOk);
    ASSERT_NE(m_map, nullptr);

    // Inside: the mouth, the cheeks halfway out to the sides, above the chin.
    EXPECT_GE(mapAt(kMouth[0], kMouth[1]), 190);
    EXPECT_GE(mapAt((kMouth[0] + jaw[3][0]) / 2, jaw[3][1]), 190);
    EXPECT_GE(mapAt((kMouth[0] + jaw[10][0]) / 2, jaw[10][1]), 190);
    EXPECT_GE(mapAt(kMouth[0], (kMouth[1] + jaw[6][1]) / 2), 190);
    // Outside: beyond the sides and below the chin.
    EXPECT_LE(mapAt(jaw[3][0] + 0.1f, jaw[3][1]), 70);
    EXPECT_LE(mapAt(jaw[10][0] - 0.1f, jaw[10][1]), 70);
    EXPECT_LE(mapAt(kMouth[0], jaw[6][1] - 0.08f), 70);

    // A second map replaces the first (the sanitizer build sees a leak
    // otherwise).
    ASSERT_EQ(makeAgoArea(jawInputs(), e, m_map), kRecogOk);
    EXPECT_GE(mapAt(kMouth[0], kMouth[1]), 190);
}

TEST_F(AgoAreaMap, MissingInputsAreRefusedWithoutAMap)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(makeAgoArea(jawInputs(), ev(), m_map), kRecogNoImage) << "no crop image";
    paintCrop(ev()->fittedJawImage);
    EXPECT_EQ(makeAgoArea(jawInputs(), nullptr, m_map), kRecogNoImage) << "no evaluator";
    testRecord().face.mouth.y = 0.5f; // on the eye midpoint
    EXPECT_EQ(makeAgoArea(jawInputs(), ev(), m_map), kRecogDegeneratePoints);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(m_map, nullptr);
}

} // namespace
} // namespace engine
