#include "engine/synthesis/depth_maps.h"

#include "engine/detect/image_draw.h"
#include "engine/detect/image_helpers.h"
#include "engine/detect/image_sample.h"
#include "engine/detect/lanes.h"
#include "engine/synthesis/face_data_prm_reader.h"
#include "engine/synthesis/synth_test_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace {

using testing::faceDataPrmText;
using testing::standardFace;

constexpr float kPi = 3.1415927f;

// The standard face's points, as read (whole-image window), at model size m.
SynthState standardState(int32_t m)
{
    SynthState state;
    const std::string text = faceDataPrmText(standardFace());
    std::string error;
    EXPECT_TRUE(parseFaceDataPrm(text.data(), text.size(), state, error)) << error;
    state.modelSize = m;
    return state;
}

TEST(DepthCurve, RaisesLowDepthsAndHalvesHighOnes)
{
    const struct {
        int in;
        int out;
    } cases[] = {{0, 0}, {64, 127}, {100, 171}, {127, 190}, {128, 192}, {200, 228}, {255, 255}};
    for (const auto& c : cases)
        EXPECT_EQ(depthCurve[static_cast<size_t>(c.in)], c.out) << c.in;
}

TEST(TemplateRows, UsableRowsAtEachModelSize)
{
    const struct {
        int32_t m;
        int32_t low;
        int32_t high;
    } sizes[] = {{128, 10, 113}, {256, 21, 226}, {512, 43, 453}, {1024, 86, 906}, {300, 0, 0}};
    for (const auto& s : sizes) {
        EXPECT_EQ(templateRowRange(s.m).low, s.low) << s.m;
        EXPECT_EQ(templateRowRange(s.m).high, s.high) << s.m;
    }

    // At M = 512 every height maps into rows 43 .. 453.
    const TemplateRowRange range = templateRowRange(512);
    const struct {
        float v;
        int32_t row;
    } rows[] = {{-1.0f, 43}, {0.0f, 43}, {43.0f / 512, 43}, {0.26f, 133}, {0.5f, 256}, {0.8f, 409}, {1.0f, 453},
        {453.0f / 512, 453}, {NAN, 43}};
    for (const auto& r : rows)
        EXPECT_EQ(templateRow(r.v, range, 512), r.row) << r.v;
}

TEST(TemplateExtents, MeanEdgesScaledToTheModelRoundingDown)
{
    // Left edges of -1 average to -1 at every size (a shift rounds down);
    // right edges of 1000 in the 2048-wide table become 1000 / g.
    std::vector<int32_t> edges(kZmapValueCount);
    for (int j = 0; j < kEdgeTableRows; ++j) {
        edges[static_cast<size_t>(2 * j)] = -1;
        edges[static_cast<size_t>(2 * j + 1)] = 1000;
    }
    const struct {
        int32_t m;
        int32_t right;
    } cases[] = {{128, 62}, {256, 125}, {512, 250}, {1024, 500}};
    auto extents = std::make_unique<TemplateExtents>();
    std::string error;
    for (const auto& c : cases) {
        ASSERT_TRUE(makeTemplateExtents(edges, c.m, *extents, error)) << error;
        EXPECT_EQ(extents->left[0], -1) << c.m;
        EXPECT_EQ(extents->left[c.m - 1], -1) << c.m;
        EXPECT_EQ(extents->right[c.m / 2], c.right) << c.m;
    }

    // Left edge j in table row j: rows 4k .. 4k + 3 sum to 16k + 6, so row k
    // at M = 512 has left edge k.
    for (int j = 0; j < kEdgeTableRows; ++j)
        edges[static_cast<size_t>(2 * j)] = j;
    ASSERT_TRUE(makeTemplateExtents(edges, 512, *extents, error)) << error;
    for (int k : {0, 1, 43, 300, 511})
        EXPECT_EQ(extents->left[k], k);

    EXPECT_FALSE(makeTemplateExtents(edges, 300, *extents, error));
    EXPECT_EQ(error, "model size 300 is not 128, 256, 512 or 1024");
    edges.pop_back();
    EXPECT_FALSE(makeTemplateExtents(edges, 512, *extents, error));
    EXPECT_EQ(error, "the template edge table holds 4095 values, not 4096");
}

TEST(ScanTransparentRun, FindsElevenClearRowsInTheBottomQuarter)
{
    // 64 x 64, so 16 rows are scanned; column trunc(63 u).
    constexpr int32_t kSide = 64;
    const auto alphaWith = [](int32_t column, std::vector<int32_t> clearRows) {
        std::vector<uint8_t> alpha(kSide * kSide, 255);
        for (int32_t row : clearRows)
            alpha[static_cast<size_t>(row * kSide + column)] = 127;
        return alpha;
    };
    const auto range = [](int32_t first, int32_t last) {
        std::vector<int32_t> rows;
        for (int32_t r = first; r <= last; ++r)
            rows.push_back(r);
        return rows;
    };
    std::vector<int32_t> broken = range(0, 9);
    for (int32_t r : range(11, 30))
        broken.push_back(r);
    const struct {
        const char* name;
        float u;
        int32_t column;
        std::vector<int32_t> clear;
        float expected;
    } cases[] = {
        {"opaque column", 3.0f / kSide, 2, {}, -1.0f},
        {"clear from row 0", 3.0f / kSide, 2, range(0, 20), 0.0f},
        {"clear from row 3", 3.0f / kSide, 2, range(3, 20), 3.0f / kSide},
        {"ten rows only", 3.0f / kSide, 2, range(0, 9), -1.0f},
        {"broken run ends past the quarter", 3.0f / kSide, 2, broken, -1.0f},
        {"run ending at the last scanned row", 3.0f / kSide, 2, range(5, 15), 5.0f / kSide},
        {"another column", 3.0f / kSide, 3, range(0, 20), -1.0f},
        {"right edge", 1.0f - 3.0f / kSide, 60, range(0, 20), 0.0f},
        {"u clamped", 2.0f, 63, range(2, 20), 2.0f / kSide},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> alpha = alphaWith(c.column, c.clear);
        EXPECT_EQ(scanTransparentRun(c.u, alpha.data(), kSide, kSide), c.expected) << c.name;
    }
}

TEST(DepthMapSteps, RowExtentsOfAMask)
{
    constexpr int32_t kSide = 128;
    std::vector<uint8_t> mask(kSide * kSide, 0);
    for (int32_t r = 20; r <= 90; ++r)
        for (int32_t c = 30; c <= 70 + r % 3; ++c)
            mask[static_cast<size_t>(r * kSide + c)] = 1;
    auto extents = std::make_unique<RowExtents>();
    measureRowExtents(mask.data(), kSide, *extents);
    EXPECT_EQ(extents->r0, 20);
    EXPECT_EQ(extents->r4, 90);
    EXPECT_EQ(extents->left[19], kSide);
    EXPECT_EQ(extents->right[19], -1);
    EXPECT_EQ(extents->left[20], 30);
    EXPECT_EQ(extents->right[20], 72);
    EXPECT_EQ(extents->right[21], 70);

    std::fill(mask.begin(), mask.end(), 0);
    measureRowExtents(mask.data(), kSide, *extents);
    EXPECT_EQ(extents->r0, kSide);
    EXPECT_EQ(extents->r4, -1);
}

TEST(DepthMapSteps, AnchorsAtChinMouthBetweenEyesAndTop)
{
    // Mouth points 1 and 3 at y 0.41, point 2 at (0.5, 0.405); inner eye
    // corners at (0.56, 0.55) and (0.44, 0.55).
    const SynthState state = standardState(512);
    auto extents = std::make_unique<RowExtents>();
    std::vector<uint8_t> mask(512 * 512, 0);
    for (int32_t r = 100; r <= 400; ++r)
        for (int32_t c = 150; c <= 350; ++c)
            mask[static_cast<size_t>(r * 512 + c)] = 255;
    measureRowExtents(mask.data(), 512, *extents);
    const WarpAnchors a = placeWarpAnchors(state, *extents, templateRowRange(512));
    const int32_t rows[5] = {100, 209 /* 256 x 0.82 */, 222 /* 512 (0.11 + 0.324) */, 281 /* 256 x 1.1 */, 400};
    const int32_t columns[5] = {250, 256, 256, 256, 250};
    const float heights[5] = {43.0f / 512, 0.26f, 0.351f, 0.5f, 453.0f / 512};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(a.rows[k], rows[k]) << k;
        EXPECT_EQ(a.columns[k], columns[k]) << k;
        EXPECT_EQ(a.templateRows[k], heights[k]) << k;
    }
}

// Warps at M = 512 with the face between columns 100 and 400 in every row
// but row 200, anchor rows 50, 150, 250, 350, 450 and template edges at
// columns 150 and 362.
class WarpTemplate : public ::testing::Test {
protected:
    static constexpr int32_t kSide = 512;

    void SetUp() override
    {
        for (int32_t r = 0; r < kSide; ++r) {
            m_extents->left[r] = r == 200 ? kSide : 100;
            m_extents->right[r] = r == 200 ? -1 : 400;
        }
        m_extents->r0 = 0;
        m_extents->r4 = kSide - 1;
        m_tpl->rows = templateRowRange(kSide);
        for (int32_t k = 0; k < kSide; ++k) {
            m_tpl->left[k] = 150;
            m_tpl->right[k] = 362;
        }
    }

    // A template whose value is half its row (or column) index.
    static std::vector<uint8_t> ramp(bool alongRows)
    {
        std::vector<uint8_t> t(kSide * kSide);
        for (int32_t r = 0; r < kSide; ++r)
            for (int32_t c = 0; c < kSide; ++c)
                t[static_cast<size_t>(r * kSide + c)] = static_cast<uint8_t>((alongRows ? r : c) / 2);
        return t;
    }

    std::vector<uint8_t> warp(const std::vector<uint8_t>& templ, int32_t centreColumn)
    {
        WarpAnchors a{{50, 150, 250, 350, 450}, {centreColumn, centreColumn, centreColumn, centreColumn, centreColumn},
            {43.0f / 512, 0.26f, 0.351f, 0.5f, 453.0f / 512}};
        std::vector<uint8_t> out(kSide * kSide, 0);
        warpTemplate(templ.data(), a, *m_extents, *m_tpl, kSide, out.data());
        return out;
    }

    std::unique_ptr<RowExtents> m_extents = std::make_unique<RowExtents>();
    std::unique_ptr<TemplateExtents> m_tpl = std::make_unique<TemplateExtents>();
};

TEST_F(WarpTemplate, AnchorRowsTakeTheirTemplateHeights)
{
    // Template value = half the template row, so a row shows v 512 / 2.
    const std::vector<uint8_t> out = warp(ramp(true), 250);
    const struct {
        int32_t row;
        double v;
    } cases[] = {{50, 43.0 / 512}, {100, (43.0 / 512 + 0.26) / 2}, {150, 0.26}, {250, 0.351}, {300, (0.351 + 0.5) / 2},
        {350, 0.5}, {450, 453.0 / 512}};
    for (const auto& c : cases)
        EXPECT_NEAR(out[static_cast<size_t>(c.row * kSide + 250)], c.v * 512 / 2, 1.0) << c.row;
    for (int32_t row : {49, 200, 451})
        for (int32_t x = 0; x < kSide; ++x)
            ASSERT_EQ(out[static_cast<size_t>(row * kSide + x)], 0) << "row " << row << " column " << x;
}

TEST_F(WarpTemplate, EdgesMeetTheFaceEdgesAndTheCentreTheBandLine)
{
    // Template value = half the template column: the face's left edge
    // (column 100) shows template column 150, the centre line (250) column
    // 256, the right edge (400) column 362; 50 columns continue beyond each
    // edge, on the left at the slope from edge to centre, on the right at
    // the slope from centre to edge.
    const std::vector<uint8_t> out = warp(ramp(false), 250);
    const struct {
        int32_t x;
        double templateColumn;
    } cases[] = {
        {50, 150 - (256 - 150) / 3.0}, {100, 150}, {250, 256}, {400, 362}, {450, 256 + (362 - 256) * 4.0 / 3.0}};
    for (int32_t row : {60, 150, 300})
        for (const auto& c : cases)
            EXPECT_NEAR(out[static_cast<size_t>(row * kSide + c.x)], c.templateColumn / 2, 1.0)
                << "row " << row << " column " << c.x;
    EXPECT_EQ(out[150 * kSide + 49], 0);
    EXPECT_EQ(out[150 * kSide + 451], 0);
}

TEST_F(WarpTemplate, RowWithoutFacePixelsIsNotWritten)
{
    // With the centre line near the right edge, an empty row's "left edge"
    // (column 512) would lie within 50 columns of it.
    const std::vector<uint8_t> out = warp(ramp(true), 490);
    for (int32_t x = 0; x < kSide; ++x)
        ASSERT_EQ(out[static_cast<size_t>(200 * kSide + x)], 0) << x;
    EXPECT_NE(out[201 * kSide + 300], 0);
}

class DepthAndTorso : public ::testing::Test {
protected:
    static constexpr int32_t kSide = 256;

    DepthTemplates templates() const { return {&m_templates.face, &m_templates.head, &m_templates.edges}; }

    testing::FixtureTemplates m_templates = testing::fixtureTemplates();
    SynthState m_state = standardState(kSide);
};

TEST_F(DepthAndTorso, DepthMapRisesInsideTheFaceAndIsZeroOutsideTheHead)
{
    const std::vector<uint8_t> background = testing::standardBackgroundMask(kSide);
    std::vector<uint8_t> depth(kSide * kSide, 7);
    std::string error;
    ASSERT_TRUE(buildDepthMap(m_state, templates(), background.data(), depth.data(), error)) << error;
    const auto at = [&](double u, double v) {
        return depth[static_cast<size_t>(v * kSide) * kSide + static_cast<size_t>(u * kSide)];
    };
    EXPECT_EQ(at(0.01, 0.01), 0);
    EXPECT_EQ(at(0.99, 0.99), 0);
    EXPECT_EQ(at(0.5, 0.99), 0) << "above the head";
    EXPECT_GT(at(0.5, 0.45), 200) << "the middle of the face";
    EXPECT_GT(at(0.5, 0.45), at(0.62, 0.45));
    EXPECT_GT(at(0.62, 0.45), at(0.75, 0.45));
    EXPECT_GT(at(0.5, 0.8), 0) << "the forehead, from the head template";
}

TEST_F(DepthAndTorso, ForeheadAndHeadOutlinesRiseOverTheEyes)
{
    const std::vector<uint8_t> background = testing::standardBackgroundMask(kSide);
    std::vector<uint8_t> depth(kSide * kSide);
    std::string error;
    ASSERT_TRUE(buildDepthMap(m_state, templates(), background.data(), depth.data(), error)) << error;
    const PointSlot& jaw = m_state.pointTable[kJawSlot];
    const PointSlot& forehead = m_state.pointTable[kForeheadSlot];
    const PointSlot& head = m_state.pointTable[kHeadOutlineSlot];
    ASSERT_EQ(forehead.count, 12);
    ASSERT_EQ(head.count, 12);

    // Eye row 0.55, eye centres 0.6 and 0.4; chin (y of jaw points 6, 7)
    // 0.45 - 0.28 sin 75 degrees.
    const float eyeY = 0.55f;
    const double drop = 0.55 - (0.45 - 0.28 * std::sin(75.0 * kPi / 180));
    for (int u = 0; u < 4; ++u) {
        const int i = (u + 11) % 12;
        const double a = (u + 1) * kPi / 5;
        const double x = 0.5 - 0.2 * std::cos(a) * (u == 0 || u == 3 ? 1.3 : 1.5);
        const double y = eyeY + drop * std::sin(a) * 0.9;
        // Kept inside the head outline.
        EXPECT_NEAR(forehead.y(i), std::min(y, static_cast<double>(head.y(i))), 1e-5) << i;
        const double hx = head.x(i);
        EXPECT_NEAR(forehead.x(i), i == 11 || i == 0 ? std::max(x, hx) : std::min(x, hx), 1e-5) << i;
    }
    for (int i = 3; i <= 10; ++i) {
        EXPECT_EQ(forehead.x(i), jaw.x(i)) << i;
        EXPECT_EQ(forehead.y(i), jaw.y(i)) << i;
    }

    // The head outline's points 10, 11, 0, 1, 2, 3 follow a sine arch from
    // the eye row to the crown (near the head's top, 0.93, less the blur).
    EXPECT_EQ(head.y(10), eyeY);
    const double crown = (head.y(0) - eyeY) / std::sin(2 * kPi / 5) + eyeY;
    EXPECT_GT(crown, 0.85);
    EXPECT_LT(crown, 0.93);
    EXPECT_NEAR(head.y(11), (crown - eyeY) * std::sin(kPi / 5) + eyeY, 1e-5);
    EXPECT_NEAR(head.y(1), head.y(0), 1e-5);
    // Points 10 and 3 move to the head's sides in the eye row (the head
    // ellipse reaches 0.22 .. 0.78 there), a few pixels inside.
    EXPECT_GT(head.x(10), 0.22);
    EXPECT_LT(head.x(10), 0.3);
    EXPECT_LT(head.x(3), 0.78);
    EXPECT_GT(head.x(3), 0.7);
    for (int i = 4; i <= 9; ++i)
        EXPECT_EQ(head.y(i), jaw.y(i)) << i;
}

TEST_F(DepthAndTorso, RefusesWhatItCannotRead)
{
    const std::vector<uint8_t> background = testing::standardBackgroundMask(kSide);
    std::vector<uint8_t> out(kSide * kSide, 7);
    std::string error;

    SynthState badSize = m_state;
    badSize.modelSize = 300;
    EXPECT_FALSE(buildDepthMap(badSize, templates(), background.data(), out.data(), error));
    EXPECT_FALSE(buildTorsoMap(badSize, background.data(), out.data(), error));
    EXPECT_EQ(error, "model size 300 is not 128, 256, 512 or 1024");

    SynthState shortJaw = m_state;
    shortJaw.pointTable[0].count = 11;
    EXPECT_FALSE(buildDepthMap(shortJaw, templates(), background.data(), out.data(), error));
    EXPECT_EQ(error, "point slot 0 holds 11 points, 12 are needed");
    EXPECT_FALSE(buildTorsoMap(shortJaw, background.data(), out.data(), error));

    TemplateBitmap notSquare = m_templates.face;
    notSquare.pixels.pop_back();
    EXPECT_FALSE(buildDepthMap(
        m_state, {&notSquare, &m_templates.head, &m_templates.edges}, background.data(), out.data(), error));
    EXPECT_FALSE(buildDepthMap(m_state, {}, background.data(), out.data(), error));
    EXPECT_EQ(error, "the depth templates are missing or not square");

    EXPECT_EQ(out, std::vector<uint8_t>(kSide * kSide, 7)) << "nothing written";
}

TEST(TorsoRamp, ThreeHundredRowsUnderTheChinFiveHundredAwayFromIt)
{
    // A 512 canvas (M = 128) with the shoulder line along row 380, except in
    // column 300; the chin centre at a quarter of the width.
    constexpr int32_t kCanvas = 512;
    std::vector<uint8_t> canvas(kCanvas * kCanvas, 0);
    for (int32_t x = 0; x < kCanvas; ++x)
        if (x != 300)
            canvas[static_cast<size_t>(380 * kCanvas + x)] = 255;
    rampTorsoColumns(canvas.data(), kCanvas, 0.25f);
    const auto at = [&](int32_t x, int32_t y) {
        return static_cast<int>(canvas[static_cast<size_t>(y * kCanvas + x)]);
    };
    const auto rampValue = [](int i, float length) {
        return static_cast<int>((1.0f - sineEase(static_cast<float>(i) / length)) * 255.0f);
    };
    const struct {
        int32_t column;
        int32_t top;   // the first row set to 255
        int32_t start; // the ramp's first row
        float length;
    } cases[] = {
        {128, 380, 379, 300.0f}, // right under the chin
        {511, 380, 379, 500.0f}, // more than half the width away: cut off at row 0
        // No line below 3/4 of the side.
        {300, 384, 384, 300.0f + 200.0f * sineEase(std::fabs(300.0f / kCanvas - 0.25f) * 2.0f)},
    };
    for (const auto& c : cases) {
        for (int32_t y = c.top; y < kCanvas; ++y)
            ASSERT_EQ(at(c.column, y), 255) << c.column << ", " << y;
        for (int32_t y = std::min(c.start, c.top - 1); y >= 0; --y) {
            const int i = c.start - y;
            ASSERT_EQ(at(c.column, y), i < c.length ? rampValue(i, c.length) : 0) << c.column << ", " << y;
        }
    }
    EXPECT_EQ(at(128, 79), 0) << "the 301st row under the chin";
    EXPECT_GT(at(128, 100), 0);
}

TEST(TorsoRamp, ColumnsHoldTheLiteralLevelsOfTheRows)
{
    // A 2048 canvas (M = 512) whose columns' lowest line rows spread over
    // 0 .. 3/4 of the side, so that ramps start anywhere and many are cut
    // at row 0; with and without a line pixel there, the chin centred and
    // near one side: every column a ramp length of its own.
    constexpr int32_t kCanvas = 2048;
    std::vector<int32_t> lowest(kCanvas);
    std::vector<bool> lineAtLowest(kCanvas);
    for (int32_t x = 0; x < kCanvas; ++x) {
        lowest[static_cast<size_t>(x)] = (x * 7919) % (kCanvas * 3 / 4 + 1);
        lineAtLowest[static_cast<size_t>(x)] = x % 3 != 0;
    }
    for (const float chin : {0.5f, 0.13f}) {
        const TorsoRamp ramp = placeTorsoRamp(lowest, lineAtLowest, chin);
        std::vector<uint8_t> rows(static_cast<size_t>(kCanvas) * kCanvas);
        for (int32_t y = 0; y < kCanvas; ++y)
            torsoCanvasRow(ramp, y, rows.data() + static_cast<size_t>(y) * kCanvas);
        std::vector<uint8_t> column(kCanvas);
        // Every lane width the processor has.
        for (const int32_t widest : {16, 8, 4}) {
            limitLaneWidth(widest);
            for (int32_t x = 0; x < kCanvas; ++x) {
                torsoCanvasColumn(ramp, x, column.data());
                for (int32_t y = 0; y < kCanvas; ++y)
                    ASSERT_EQ(column[static_cast<size_t>(y)], rows[static_cast<size_t>(y) * kCanvas + x])
                        << "chin " << chin << ", lanes " << widest << ", column " << x << ", row " << y;
            }
        }
        limitLaneWidth(16);
    }
}

TEST_F(DepthAndTorso, TorsoMapKeepsTheHeadAndClearsItsBottomRows)
{
    const std::vector<uint8_t> alpha = testing::standardFaceAlpha(kSide);
    std::vector<uint8_t> torso(kSide * kSide, 7);
    std::string error;
    ASSERT_TRUE(buildTorsoMap(m_state, alpha.data(), torso.data(), error)) << error;
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            ASSERT_EQ(torso[static_cast<size_t>(y * kSide + x)], 0) << x << ", " << y;
    for (int32_t x = 0; x < kSide; ++x)
        ASSERT_EQ(torso[static_cast<size_t>((kSide - 1) * kSide + x)], 255) << "top row, column " << x;
    EXPECT_LT(torso[static_cast<size_t>(10 * kSide + 5)], 255) << "the shoulders";
    EXPECT_NEAR(m_state.chinCentreX, 0.5, 1e-6);

    // The face alpha is clear at both edges from row 0, so the shoulders
    // stand at 450 / (4 M) above the bottom (below the cap between mouth and
    // eyes, 0.475).
    const PointSlot& shoulder = m_state.pointTable[kShoulderSlot];
    ASSERT_EQ(shoulder.count, 10);
    const float lift = 450.0f / (4 * kSide);
    EXPECT_EQ(shoulder.x(0), 0.0f);
    EXPECT_EQ(shoulder.x(9), 1.0f);
    EXPECT_FLOAT_EQ(shoulder.y(0), lift);
    EXPECT_FLOAT_EQ(shoulder.y(9), lift);
    const PointSlot& jaw = m_state.pointTable[kJawSlot];
    EXPECT_EQ(shoulder.x(3), jaw.x(8));
    EXPECT_EQ(shoulder.y(6), jaw.y(5));
}

TEST_F(DepthAndTorso, TorsoMapIsTheRampedCanvasHalvedTwice)
{
    // The map is made four canvas rows at a time; it must equal the whole
    // 4M x 4M canvas drawn, ramped and halved twice, bottom rows cleared.
    // Cases: the standard face; jaw point 8 lowered under opaque edges (the
    // shoulder line's fallback heights); the chin moved off centre; jaw
    // points 5 to 8 level near the bottom, and level at three quarters of
    // the height, where the search for each column's lowest line pixel ends.
    const struct {
        const char* name;
        int32_t side;
        bool opaque;
        float jaw8Y;     // < 0: as read
        float chinShift; // added to x of jaw points 6 and 7
        float levelY;    // < 0: as read; else y of jaw points 5 to 8
    } cases[] = {
        {"standard", kSide, false, -1.0f, 0.0f, -1.0f},
        {"standard at 128", 128, false, -1.0f, 0.0f, -1.0f},
        {"fallback heights", kSide, true, 0.2f, 0.0f, -1.0f},
        {"chin off centre", kSide, false, -1.0f, 0.12f, -1.0f},
        {"line near the bottom", 128, true, -1.0f, -0.1f, 0.02f},
        {"line at the search end", 128, true, -1.0f, 0.0f, 0.75f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SynthState state = standardState(c.side);
        PointSlot& jaw = state.pointTable[kJawSlot];
        if (c.jaw8Y >= 0.0f)
            jaw.points[2 * 8 + 1] = c.jaw8Y;
        for (int32_t i = 5; i <= 8 && c.levelY >= 0.0f; ++i)
            jaw.points[static_cast<size_t>(2 * i + 1)] = c.levelY;
        jaw.points[2 * 6] += c.chinShift;
        jaw.points[2 * 7] += c.chinShift;
        const size_t n = static_cast<size_t>(c.side) * static_cast<size_t>(c.side);
        const std::vector<uint8_t> alpha = c.opaque ? std::vector<uint8_t>(n, 255) : testing::standardFaceAlpha(c.side);
        std::vector<uint8_t> torso(n, 7);
        std::string error;
        ASSERT_TRUE(buildTorsoMap(state, alpha.data(), torso.data(), error)) << error;

        const int32_t canvasSide = 4 * c.side;
        std::vector<uint8_t> canvas(static_cast<size_t>(canvasSide) * static_cast<size_t>(canvasSide), 0);
        const PointSlot& line = state.pointTable[kShoulderSlot];
        drawCatmullRomClosed(line.count, 2, line.points.data(), 255, canvas.data(), canvasSide, canvasSide);
        rampTorsoColumns(canvas.data(), canvasSide, state.chinCentreX);
        std::vector<uint8_t> expected(n);
        shrinkGrayImage(2, canvas.data(), expected.data(), canvasSide);
        std::fill_n(expected.begin(), 4 * c.side, 0);
        ASSERT_EQ(torso, expected);
    }
}

TEST_F(DepthAndTorso, ChinCarriedHalfTheEyeDistanceSqueezesTheNeckWithoutFolding)
{
    // The torso map says how far the head's pose carries each point. A
    // change carries the chin (weight 1) toward the collar under it (weight
    // 0); the rows of the chin's column must stay in order, or the grid
    // folds along the jaw and the squeezed neck shows as a seam there.
    const std::vector<uint8_t> alpha = testing::standardFaceAlpha(kSide);
    std::vector<uint8_t> torso(kSide * kSide);
    std::string error;
    ASSERT_TRUE(buildTorsoMap(m_state, alpha.data(), torso.data(), error)) << error;

    const auto centreX = [&](int32_t slot) {
        const PointSlot& eye = m_state.pointTable[slot];
        float sum = 0.0f;
        for (int32_t i = 0; i < eye.count; ++i)
            sum += eye.x(i);
        return sum / static_cast<float>(eye.count);
    };
    const float eyeDistance = std::fabs(centreX(kRightEyeSlot) - centreX(kLeftEyeSlot)) * kSide;
    const float carried = 0.5f * eyeDistance; // model pixels, downward
    const auto column = static_cast<int32_t>(m_state.chinCentreX * kSide);
    const auto weight = [&](int32_t row) {
        return static_cast<float>(torso[static_cast<size_t>(row * kSide + column)]) / 255.0f;
    };
    // Rows count upward; row y lands at y - weight(y) x carried. The four
    // bottom rows stay with the picture's edge.
    for (int32_t y = 5; y < kSide; ++y) {
        const float below = static_cast<float>(y - 1) - weight(y - 1) * carried;
        const float here = static_cast<float>(y) - weight(y) * carried;
        ASSERT_GT(here, below) << "row " << y << " folds over the row under it";
    }
}

TEST_F(DepthAndTorso, OpaqueEdgesPutTheShouldersAtTheFallbackHeight)
{
    // With the face alpha opaque at both edges there is no clear run
    // (scanTransparentRun gives -1), so the shoulder heights fall back to
    // mouthY - dY = 0.4 - (0.55 - 0.4). Jaw point 8 is lowered so that the
    // mirrored points lie below that height.
    m_state.pointTable[0].points[2 * 8 + 1] = 0.2f;
    const std::vector<uint8_t> alpha(kSide * kSide, 255);
    std::vector<uint8_t> torso(kSide * kSide);
    std::string error;
    ASSERT_TRUE(buildTorsoMap(m_state, alpha.data(), torso.data(), error)) << error;
    const PointSlot& shoulder = m_state.pointTable[kShoulderSlot];
    const float fallback = 0.4f - (0.55f - 0.4f);
    EXPECT_NEAR(shoulder.y(0), fallback, 1e-6);
    EXPECT_NEAR(shoulder.y(1), fallback, 1e-6);
    // The right side mirrors jaw points 5 to 7, higher than the fallback.
    const PointSlot& jaw = m_state.pointTable[kJawSlot];
    EXPECT_FLOAT_EQ(shoulder.y(9), 2 * jaw.y(5) - jaw.y(7));
}

} // namespace
} // namespace engine
