#include "engine/recognize/eye_outline.h"

#include "engine/recognize/eye_fit_test_fixtures.h"
#include "engine/recognize/eye_points.h"
#include "engine/recognize/recognition_test_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace engine {
namespace {

using Points = std::vector<float>;

struct V {
    float x, y;
};
V at(const float* p, int32_t i)
{
    return {p[2 * i], p[2 * i + 1]};
}
V sub(V a, V b)
{
    return {a.x - b.x, a.y - b.y};
}
float dotp(V a, V b)
{
    return a.x * b.x + a.y * b.y;
}
V unit(V a)
{
    const float l = std::hypot(a.x, a.y);
    return {a.x / l, a.y / l};
}

void expectPoint(const float* p, int32_t i, V want, float tolerance, const std::string& what)
{
    EXPECT_NEAR(p[2 * i], want.x, tolerance) << what << " point " << i << " x";
    EXPECT_NEAR(p[2 * i + 1], want.y, tolerance) << what << " point " << i << " y";
}

TEST(ScaleEyeShape, OnlyWidensAboutAVerticalMidLineWhenTIsOne)
{
    // Midpoints of points 1, 2 and of 4, 5 both at x = 0.5.
    const float shape[12] = {0.72f, 0.47f, 0.61f, 0.58f, 0.39f, 0.62f, 0.3f, 0.52f, 0.45f, 0.41f, 0.55f, 0.43f};
    float out[12];
    scaleEyeShape(shape, out, 1.0f);
    for (int32_t i = 0; i < 6; ++i)
        expectPoint(out, i, {0.5f + 1.5f * (shape[2 * i] - 0.5f), shape[2 * i + 1]}, 1e-6f, "t = 1");
}

TEST(ScaleEyeShape, CornersDoNotDependOnT)
{
    const float tilted[12] = {0.66f, 0.52f, 0.58f, 0.59f, 0.44f, 0.57f, 0.36f, 0.47f, 0.45f, 0.43f, 0.57f, 0.45f};
    for (const float* shape : {kEyeShapeTemplate, tilted}) {
        float a[12], b[12];
        scaleEyeShape(shape, a, 1.5f);
        scaleEyeShape(shape, b, 2.0f);
        for (int32_t i : {0, 3}) {
            EXPECT_EQ(a[2 * i], b[2 * i]) << i;
            EXPECT_EQ(a[2 * i + 1], b[2 * i + 1]) << i;
        }
        EXPECT_NE(a[3], b[3]) << "the lids do depend on t";
    }
}

TEST(EyeOutline, InitialOutlineEnclosesTheEyeWithAMargin)
{
    float o[24];
    buildEyeOutline(kEyeShapeTemplate, o);
    float q15[12], q20[12];
    scaleEyeShape(kEyeShapeTemplate, q15, 1.5f);
    scaleEyeShape(kEyeShapeTemplate, q20, 2.0f);
    expectPoint(o, 0, at(q15, 0), 0.0f, "inner end");
    expectPoint(o, 5, at(q15, 3), 0.0f, "outer end");
    expectPoint(o, 2, {0.75f * q15[2] + 0.25f * q15[4], 0.75f * q15[3] + 0.25f * q15[5]}, 1e-6f, "upper side");
    expectPoint(o, 1, {q15[0] / 2 + q15[2] / 2, q15[1] / 4 + 3 * q15[3] / 4}, 1e-6f, "upper side");
    expectPoint(o, 8, {0.75f * q20[8] + 0.25f * q20[10], 0.75f * q20[9] + 0.25f * q20[11]}, 1e-6f, "lower side");
    // Points 11 and 6 lie 7/128 from the ends.
    EXPECT_NEAR(std::hypot(o[22] - o[0], o[23] - o[1]), 7.0f / 128.0f, 1e-6f);
    EXPECT_NEAR(std::hypot(o[12] - o[10], o[13] - o[11]), 7.0f / 128.0f, 1e-6f);
    // Point 7 at least 1/256 below the chord 6-8, point 10 not above 9-11.
    const auto chordY = [&](int32_t a, int32_t b, float x) {
        return o[2 * a + 1] + (o[2 * b + 1] - o[2 * a + 1]) * (x - o[2 * a]) / (o[2 * b] - o[2 * a]);
    };
    EXPECT_LE(o[15], chordY(6, 8, o[14]) - 1.0f / 256.0f + 1e-6f);
    EXPECT_LE(o[21], chordY(9, 11, o[20]) + 1e-6f);
    // The outline is wider than the eye.
    EXPECT_GT(o[0], kEyeShapeTemplate[0]);
    EXPECT_LT(o[10], kEyeShapeTemplate[6]);
}

class EyeOutlineTest : public eye_fit_testing::EyeFitTest {
protected:
    // Flat patch, zero nets, the template as the fitted eye and its initial
    // outline.
    void SetUp() override
    {
        EyeFitTest::SetUp();
        useZeroNets();
        prepareEyeWorkImage(testRecord().eyeFit.eyePatch.get(), m_scratch->work);
        std::copy(kEyeShapeTemplate, kEyeShapeTemplate + 12, testRecord().eyeFit.eyeShape);
        buildEyeOutline(testRecord().eyeFit.eyeShape, testRecord().eyeFit.eyeOutline);
        m_start.assign(testRecord().eyeFit.eyeOutline, testRecord().eyeFit.eyeOutline + 24);
    }

    // The fan's unit direction from the lid centre toward the midpoint of
    // outline points a and b.
    V fanDirection(int32_t a, int32_t b) const
    {
        const float* s = testRecord().eyeFit.eyeShape;
        const V c = {(s[2] + s[4] + s[8] + s[10]) / 4, (s[3] + s[5] + s[9] + s[11]) / 4};
        const V m = {(m_start[2 * a] + m_start[2 * b]) / 2, (m_start[2 * a + 1] + m_start[2 * b + 1]) / 2};
        return unit(sub(m, c));
    }

    void expectOutlineMovedBy(const std::vector<int32_t>& moved, V d, const std::string& what)
    {
        for (int32_t i = 0; i < 12; ++i) {
            const bool moves = std::find(moved.begin(), moved.end(), i) != moved.end();
            const V want = {m_start[2 * i] + (moves ? d.x : 0), m_start[2 * i + 1] + (moves ? d.y : 0)};
            expectPoint(testRecord().eyeFit.eyeOutline, i, want, 1e-6f, what);
        }
    }

    Points m_start;
};

// Outline ends move by (b v + a v') / 256 to the first candidate (a outer,
// b inner) that keeps both moved points 3/128 beyond their eye corner.
TEST_F(EyeOutlineTest, EndsTakeTheFirstCandidateClearOfTheirCorner)
{
    // The outer end: the first candidate (a = -10, b = -2) is clear.
    const V v = fanDirection(5, 6);
    const V across = {-v.y, v.x};
    fitOutlineOuterEnd(testRecord().eyeFit, *m_scratch);
    expectOutlineMovedBy({5, 6}, {(-2 * v.x - 10 * across.x) / 256, (-2 * v.y - 10 * across.y) / 256}, "outer end");

    // With the outer corner far out no candidate is clear: nothing moves.
    buildEyeOutline(kEyeShapeTemplate, testRecord().eyeFit.eyeOutline);
    testRecord().eyeFit.eyeShape[6] = 0.2f;
    fitOutlineOuterEnd(testRecord().eyeFit, *m_scratch);
    expectOutlineMovedBy({}, {0, 0}, "outer end refused");

    // The inner end with its corner moved so that only candidates from b = 5
    // on (with a = 0) reach 3/128 beyond it.
    std::copy(kEyeShapeTemplate, kEyeShapeTemplate + 12, testRecord().eyeFit.eyeShape);
    const float lowest = std::min(m_start[0], m_start[22]);
    testRecord().eyeFit.eyeShape[0] = lowest - 3.0f / 128.0f + 4.5f / 256.0f;
    const V w = fanDirection(0, 11);
    ASSERT_GT(w.x, 0.95f);
    ASSERT_LT(std::fabs(w.y), 0.3f);
    fitOutlineInnerEnd(testRecord().eyeFit, *m_scratch);
    expectOutlineMovedBy({0, 11}, {5 * w.x / 256, 5 * w.y / 256}, "inner end");
}

// The upper side over the axis from point 5 to point 0: e, n = e turned a
// quarter, T along the axis from -0.5 to 0.5, (U, V) from point 5.
struct Axis {
    V origin, e, n;
    float t[6], u[6], v[6];
};

Axis axisOf(const float* o)
{
    Axis a;
    a.origin = at(o, 5);
    const V d = sub(at(o, 0), at(o, 5));
    const float len = std::hypot(d.x, d.y);
    a.e = {d.x / len, d.y / len};
    a.n = {-a.e.y, a.e.x};
    const V mid = {(o[0] + o[10]) / 2, (o[1] + o[11]) / 2};
    for (int32_t k = 0; k < 6; ++k) {
        a.t[k] = dotp(sub(at(o, k), mid), a.e) / len;
        a.u[k] = dotp(sub(at(o, k), a.origin), a.e);
        a.v[k] = dotp(sub(at(o, k), a.origin), a.n);
    }
    return a;
}

V onAxis(const Axis& a, int32_t k, float height)
{
    return {a.origin.x + a.u[k] * a.e.x + height * a.n.x, a.origin.y + a.u[k] * a.e.y + height * a.n.y};
}

TEST_F(EyeOutlineTest, UpperSideRefusedByTheBrowTakesTheCosineArch)
{
    testRecord().eyeFit.browOffset[1] = -1.0f; // a brow below every candidate
    const Axis a = axisOf(testRecord().eyeFit.eyeOutline);
    const float vmax = std::max({a.v[1], a.v[2], a.v[3], a.v[4]});
    fitOutlineUpperSide(testRecord().eyeFit, *m_scratch);
    for (int32_t k = 1; k <= 4; ++k)
        expectPoint(testRecord().eyeFit.eyeOutline, k,
            onAxis(a, k, vmax * std::cos(0.9f * std::numbers::pi_v<float> * a.t[k])), 1e-6f, "arch");
    for (int32_t k : {0, 5})
        expectPoint(testRecord().eyeFit.eyeOutline, k, at(m_start.data(), k), 1e-6f, "ends stay");
    for (int32_t k = 6; k < 12; ++k)
        expectPoint(testRecord().eyeFit.eyeOutline, k, at(m_start.data(), k), 0.0f, "lower side");
}

TEST_F(EyeOutlineTest, UpperSideOnAFlatPatchTakesTheFirstCandidate)
{
    // The first candidate evaluated is p = 0, q = 2, r = -10 (p + q must be
    // at least 2): stretch S = 1 + 10 / 128, tilt 1 - 0.5 T / S, which rises
    // above 1 (and is then bent by the sine) on the outer half.
    const Axis a = axisOf(testRecord().eyeFit.eyeOutline);
    const float vmax = std::max({a.v[1], a.v[2], a.v[3], a.v[4]});
    fitOutlineUpperSide(testRecord().eyeFit, *m_scratch);
    const float stretch = 1.0f + 10.0f / 128.0f;
    for (int32_t k = 1; k <= 4; ++k) {
        float tilt = 1.0f - 0.5f * a.t[k] / stretch;
        if (tilt > 1.0f)
            tilt = 1.0f + std::sin(std::numbers::pi_v<float> * (tilt - 1.0f));
        const float arch = vmax * std::cos(0.9f * std::numbers::pi_v<float> * a.t[k]);
        expectPoint(testRecord().eyeFit.eyeOutline, k, onAxis(a, k, stretch * tilt * arch), 1e-6f, "first candidate");
    }
    for (int32_t k : {0, 5})
        expectPoint(testRecord().eyeFit.eyeOutline, k, at(m_start.data(), k), 1e-6f, "ends are not raised");
}

TEST(EyeOutputFrame, TurnsAboutThePatchCentre)
{
    struct Case {
        int32_t eye;
        float line[2];
        V in, out;
    };
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    const Case cases[] = {
        {0, {1, 0}, {0.6f, 0.45f}, {0.6f, 0.45f}}, // a level eye line changes nothing
        {1, {1, 0}, {0.6f, 0.45f}, {0.6f, 0.45f}},
        {0, {0, 1}, {0.6f, 0.5f}, {0.5f, 0.4f}},
        {1, {0, 1}, {0.6f, 0.5f}, {0.5f, 0.6f}},
        {0, {c, s}, {0.5f, 0.6f}, {0.5f + 0.1f * s, 0.5f + 0.1f * c}},
        {1, {c, s}, {0.5f, 0.6f}, {0.5f - 0.1f * s, 0.5f + 0.1f * c}},
    };
    for (const Case& k : cases) {
        float p[4] = {k.in.x, k.in.y, 0.5f, 0.5f};
        turnToOutputFrame(k.eye, k.line, p, 2);
        expectPoint(p, 0, k.out, 1e-6f, "eye " + std::to_string(k.eye));
        expectPoint(p, 1, {0.5f, 0.5f}, 0.0f, "centre");
    }
}

TEST(EyeOutlineSymmetry, LowerPointsFaceTheirUpperPartners)
{
    float o[24];
    buildEyeOutline(kEyeShapeTemplate, o);
    turnToOutputFrame(1, std::vector<float>{std::cos(0.2f), std::sin(0.2f)}.data(), o, 12);
    const Points before(o, o + 24);
    alignOutlineLowerSide(o);

    const V e = unit(sub({(before[0] + before[22]) / 2, (before[1] + before[23]) / 2},
        {(before[10] + before[12]) / 2, (before[11] + before[13]) / 2}));
    const V n = {-e.y, e.x};
    for (int32_t k = 6; k < 12; ++k) {
        EXPECT_NEAR(dotp(at(o, k), e), dotp(at(o, 11 - k), e), 1e-6f) << k << " faces " << 11 - k;
        EXPECT_NEAR(dotp(at(o, k), n), dotp(at(before.data(), k), n), 1e-6f) << k << " keeps its height";
    }
    EXPECT_NEAR(dotp(sub(at(o, 0), at(before.data(), 0)), e), 1.0f / 256.0f, 1e-6f);
    EXPECT_NEAR(dotp(sub(at(o, 0), at(before.data(), 0)), n), 0.0f, 1e-6f);
    for (int32_t k = 1; k <= 5; ++k)
        expectPoint(o, k, at(before.data(), k), 0.0f, "upper side");
}

// An outline: an axis-aligned ellipse about the patch centre with half
// axes rx, ry, twelve points in the outline's order (0 inner end at +x,
// counter-clockwise through the top).
Points ellipseOutline(float rx, float ry)
{
    Points o;
    for (int32_t k = 0; k < 12; ++k) {
        const float t = 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / 12.0f;
        o.push_back(0.5f + rx * std::cos(t));
        o.push_back(0.5f + ry * std::sin(t));
    }
    return o;
}

// An eye shape with its upper lid at the given height above the centre.
Points lidShape(float halfWidth, float upper, float lower, float dx = 0.0f)
{
    return {0.5f + dx + halfWidth, 0.5f, 0.5f + dx + halfWidth / 2, 0.5f + upper, 0.5f + dx - halfWidth / 2,
        0.5f + upper, 0.5f + dx - halfWidth, 0.5f, 0.5f + dx - halfWidth / 2, 0.5f - lower, 0.5f + dx + halfWidth / 2,
        0.5f - lower};
}

TEST(EyeLidContainment, PullsAnUpperLidOutsideTheOutlineBackIn)
{
    auto scratch = std::make_unique<EyeFitScratch>();
    const float up[2] = {0.0f, 1.0f};
    const Points outline = ellipseOutline(0.3f, 0.15f);

    // Inside the eroded outline: nothing changes.
    Points shape = lidShape(0.2f, 0.08f, 0.05f);
    const Points inside = shape;
    containUpperLid(*scratch, up, outline.data(), shape.data());
    EXPECT_EQ(shape, inside);

    // Above it: points 1 and 2 come down toward the centre along the up
    // axis, into the mask; the rest stays.
    shape = lidShape(0.2f, 0.25f, 0.05f);
    const Points above = shape;
    containUpperLid(*scratch, up, outline.data(), shape.data());
    for (int32_t i : {1, 2}) {
        EXPECT_EQ(shape[2 * i], above[2 * i]) << i;
        EXPECT_LT(shape[2 * i + 1], 0.5f + 0.15f) << i;
        EXPECT_GT(shape[2 * i + 1], 0.5f + 0.08f) << i;
    }
    for (int32_t i : {0, 3, 4, 5})
        expectPoint(shape.data(), i, at(above.data(), i), 0.0f, "not a lid point");
    EXPECT_GT(scratch->mask[64 * 128 + 64], 0) << "the mask holds the outline's inside";
    EXPECT_EQ(scratch->mask[64 * 128 + 2], 0);
}

TEST(EyeLidContainment, ProbesStopAtThePatchEdge)
{
    auto scratch = std::make_unique<EyeFitScratch>();
    const float up[2] = {0.0f, 1.0f};
    // A narrow outline: lid pixels far to its side probe straight down past
    // it and out of the patch without meeting it, so they give no ratio.
    const Points narrow = ellipseOutline(0.08f, 0.3f);
    Points shape = lidShape(0.1f, 0.35f, 0.05f, -0.35f);
    const Points aside = shape;
    containUpperLid(*scratch, up, narrow.data(), shape.data());
    EXPECT_EQ(shape, aside);

    // A lid reaching out of the patch is read as outside the mask, without
    // reading outside it, and pulled back.
    shape = lidShape(0.1f, 0.9f, 0.05f);
    containUpperLid(*scratch, up, narrow.data(), shape.data());
    EXPECT_LT(shape[3], 0.5f + 0.3f);
    EXPECT_LT(shape[5], 0.5f + 0.3f);

    // Points far outside end the walk too.
    shape = lidShape(3.0e6f, 4.0e6f, 0.05f);
    containUpperLid(*scratch, up, narrow.data(), shape.data());
    EXPECT_TRUE(std::isfinite(shape[3]));
}

} // namespace
} // namespace engine
