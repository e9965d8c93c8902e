/*
 * Checks the deformation step by step: gains from weights, displacement fields from control
 * points, then the moved vertex buffers. Most field and grid tests compare against a Gaussian
 * written out here independently, so the runtime's own arithmetic is not used to confirm itself.
 * The fixture supplies an initialised runtime, a sample face description and a table of 17
 * expressions; a test edits these, calls create(), sets weights or a look target, and then runs
 * calcExprGain before deformGrid. Vertices are addressed by one row-major index, which is scaled
 * by 3 for the vertex buffers and by kDeltaFloatsPerVertex for the fields.
 */
#include "runtime/lib/expression_deform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/lib/face_grid.h"
#include "runtime/lib/face_movement.h"
#include "runtime/lib/runtime_init.h"
#include "tests/support/faces/face_record_builder.h"

namespace runtime {
namespace {

// 48 cells across need 49 vertices per row, hence the kColumns + 1 in the index arithmetic and the
// last border index of 48.
constexpr int kColumns = 48;
constexpr int kVertices = 49 * 49;

int vertexIndex(int row, int column)
{
    return row * (kColumns + 1) + column;
}

float restX(int v)
{
    return faceGrid.columnPositions[v % (kColumns + 1)];
}
// Rows run from high y to low y: row 24 lies at 0.5 and row 28 near 0.45.
float restY(int v)
{
    return faceGrid.rowPositions[v / (kColumns + 1)];
}

bool onBorder(int v)
{
    const int row = v / (kColumns + 1);
    const int column = v % (kColumns + 1);
    return row == 0 || row == 48 || column == 0 || column == 48;
}

// Weights outside 0 to 1 are included because easing must clamp them: (1 - cos(pi w)) / 2 on its
// own would give 0.5 at a weight of 1.5, where 1 is expected. At 0.25 it gives (1 - 0.7071) / 2 =
// 0.1464.
TEST(ExpressionGainTest, GainsFollowTheInterpolationType)
{
    struct Case {
        int32_t interpolation;
        float weight;
        float gain;
    };
    const std::vector<Case> cases = {
        {INTERPOLATE_NORMAL, 0.5f, 0.5f},
        {INTERPOLATE_NORMAL, 0.25f, 0.1464466f},
        {INTERPOLATE_NORMAL, 0.005f, 6.2e-5f},
        {INTERPOLATE_NORMAL, 1.0f, 1.0f},
        {INTERPOLATE_NORMAL, 1.5f, 1.0f},
        {INTERPOLATE_NORMAL, -0.5f, 0.0f},
        {INTERPOLATE_OFF, 0.25f, 0.25f},
        {INTERPOLATE_OFF, 0.7f, 0.7f},
    };
    std::vector<ExpressionRecord> records(cases.size());
    std::vector<float> weights, gains(cases.size());
    float expectedDrop = 0.0f;
    for (size_t i = 0; i < cases.size(); ++i) {
        records[i].interpolation = cases[i].interpolation;
        // Each record gets its own scale, 0.1 to 0.8, so a gain paired with the wrong record's
        // scale changes the sum.
        records[i].gainScale = 0.1f * static_cast<float>(i + 1);
        weights.push_back(cases[i].weight);
        expectedDrop += cases[i].gain * records[i].gainScale;
    }
    // Starts at a wrong value so the test notices if calcExprGain adds to *jawDrop instead of
    // setting it.
    float jawDrop = -1.0f;
    calcExprGain(weights.data(), records.data(), static_cast<int32_t>(cases.size()), gains.data(), &jawDrop);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_NEAR(gains[i], cases[i].gain, 2e-6f) << "case " << i;
    EXPECT_NEAR(jawDrop, expectedDrop, 1e-5f);
}

TEST(ExpressionGainDeathTest, UnknownInterpolationStops)
{
    ExpressionRecord record = {};
    record.interpolation = -1;
    float weight = 0.5f, gain, drop;
    // HasSubstr matches the text literally; a bare string would be read as a regular expression,
    // where the parentheses have a meaning of their own.
    EXPECT_DEATH(calcExprGain(&weight, &record, 1, &gain, &drop),
        ::testing::HasSubstr("(iType >= INTERPOLATE_OFF && iType <= INTERPOLATE_NORMAL)"));
    // Keys 0 and 1 have kind 0 and are passed over, so key 2 is the first one checked. Its fx is
    // valid and its fy is zero, which makes the fy condition the one that stops.
    ExpressionRecord unusedRadius = {};
    unusedRadius.keys[2].kind = 1;
    unusedRadius.keys[2].fx = 0.1f;
    std::vector<float> field(kVertices * kDeltaFloatsPerVertex);
    EXPECT_DEATH(calcFactor(&unusedRadius, &kReferenceRect, &kReferenceRect, field.data()),
        ::testing::HasSubstr("(ctrlPoint->fy > 0.0f)"));
    // An eye size of 0 gives a radius of 26 x 0 = 0, which the check on the effect's fx refuses.
    ExpressionKey effect;
    const CharaSegment eye = {};
    const EyeLookTarget look = {};
    EXPECT_DEATH(calcPupEffectParam(&eye, &look, &effect, 0.0f), ::testing::HasSubstr("(effect->fx > 0.0f)"));
}

class ExpressionDeformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Some tests call calcFactor and read the rest positions without creating a face, so the
        // grid has to exist once SetUp ends. A failed ASSERT here also keeps the test body from
        // running.
        ASSERT_EQ(zuInit(nullptr, nullptr), 1);
        spec.chara = test::samplePhotoChara();
        table = test::sampleExpressionTable(17);
    }

    test::FacePtr create()
    {
        test::FacePtr face = test::createFace(spec, *table);
        // A null face is passed back as it is, for the test's own ASSERT_TRUE to report.
        if (face) {
            // The fields depend on the face's rectangle, so they are computed again after it is
            // replaced. With the reference rectangle in place, a key's position, reach and
            // displacement can be compared with the table's numbers directly.
            face->faceRect = kReferenceRect;
            for (int32_t i = 0; i < face->expressions.count; ++i)
                calcFactor(
                    &face->expressions.records[i], &face->animRect, &face->faceRect, face->expressions.deltas[i]);
        }
        return face;
    }

    // Centres the right eye's segment on grid vertex (row, column).
    static void centreRightEyeOn(FaceModel* face, int row, int column)
    {
        const float x = faceGrid.columnPositions[column];
        const float y = faceGrid.rowPositions[row];
        CharaSegment& eye = face->chara.segment[CHARA_EYE_RIGHT];
        // The points are symmetric about the vertex, so the middle of the segment falls exactly on
        // it. The eye is 0.06 wide and 0.04 high.
        const Point2 points[6] = {{x - 0.03f, y}, {x - 0.01f, y + 0.02f}, {x + 0.01f, y + 0.02f}, {x + 0.03f, y},
            {x + 0.01f, y - 0.02f}, {x - 0.01f, y - 0.02f}};
        for (int k = 0; k < 6; ++k)
            eye.points[k] = points[k];
    }

    // Input for create(). Changes to the description or the table must come before that call to
    // reach the face.
    test::FaceRecordSpec spec;
    std::unique_ptr<ExpressionTable> table;
};

// One key laid out on the reference rectangle, so that it lands unscaled.
ExpressionKey key(int32_t kind, float x, float y, float dx, float dy, float fx, float fy, float angle)
{
    return {kind, x, y, dx, dy, fx, fy, angle};
}

// The expected weight of key k at (px, py). The offset is turned into the key's own axes, then
// divided by its radii and by the face's scale (sx, sy). With fx = 0.3, a point 0.012 along the
// key's x axis has u = 0.04 and weight exp(-0.0016 / 0.0032) = 0.61.
float gaussian(
    float px, float py, const ExpressionKey& k, float sx = 1.0f, float sy = 1.0f, float ux = -1.0f, float uy = -1.0f)
{
    // A negative ux means no centre was given, and the key's own position is used. A carried
    // centre therefore has to have x of 0 or more.
    if (ux < 0.0f) {
        ux = k.x;
        uy = k.y;
    }
    const float a = k.angle * 3.14159265f / 180.0f;
    const float ex = px - ux, ey = py - uy;
    const float u = (ex * std::cos(a) + ey * std::sin(a)) / k.fx / sx;
    const float v = (ey * std::cos(a) - ex * std::sin(a)) / k.fy / sy;
    return std::exp(-(u * u + v * v) / 0.0032f);
}

TEST_F(ExpressionDeformTest, FieldsAreGaussiansAroundTheKeysByBufferMask)
{
    // The kind is a bit mask: 1, 2, 4 and 8 select buffers 0 to 3, so kind 3 moves the first two.
    // Key 2 has kind 0 with zero radii and a displacement of 9: using it would either trip the
    // radius check or show up plainly in the field.
    ExpressionRecord record = {};
    record.interpolation = INTERPOLATE_NORMAL;
    record.keys[0] = key(3, 0.5f, 0.4f, 0.02f, -0.01f, 0.3f, 0.2f, 30.0f);
    record.keys[1] = key(4, 0.45f, 0.45f, -0.03f, 0.04f, 0.2f, 0.2f, 0.0f);
    record.keys[2] = key(0, 0.5f, 0.5f, 9.0f, 9.0f, 0.0f, 0.0f, 0.0f); // unused
    record.keys[3] = key(8, 0.55f, 0.4f, 0.01f, 0.01f, 0.25f, 0.25f, 0.0f);
    // Must start at zero because pairs 2 and 3 are added to.
    std::vector<float> field(kVertices * kDeltaFloatsPerVertex, 0.0f);
    calcFactor(&record, &kReferenceRect, &kReferenceRect, field.data());

    // With 49 vertices to a row, steps of 7 land on columns 0, 7, up to 42 of every row, so the
    // top, bottom and left borders are among the vertices checked.
    for (int v = 0; v < kVertices; v += 7) {
        SCOPED_TRACE(v);
        const float px = restX(v), py = restY(v);
        const float* pairs = &field[v * kDeltaFloatsPerVertex];
        const float w0 = gaussian(px, py, record.keys[0]);
        const float w1 = gaussian(px, py, record.keys[1]);
        const float w3 = gaussian(px, py, record.keys[3]);
        const float inside = onBorder(v) ? 0.0f : 1.0f;
        EXPECT_NEAR(pairs[0], inside * w0 * 0.02f, 1e-6f);
        EXPECT_NEAR(pairs[1], inside * w0 * -0.01f, 1e-6f);
        EXPECT_EQ(pairs[2], pairs[0]); // kind 3 moves buffers 0 and 1 alike
        EXPECT_EQ(pairs[3], pairs[1]);
        EXPECT_NEAR(pairs[4], w1 * -0.03f, 1e-6f); // kind 4: buffer 2, border too
        EXPECT_NEAR(pairs[5], w1 * 0.04f, 1e-6f);
        EXPECT_NEAR(pairs[6], w3 * 0.01f, 1e-6f);
        EXPECT_NEAR(pairs[7], w3 * 0.01f, 1e-6f);
    }
    // The key's centre carries its whole displacement.
    const int centre = vertexIndex(24, 24); // (0.5, 0.5)
    ExpressionRecord atCentre = {};
    atCentre.keys[0] = key(1, 0.5f, 0.5f, 0.05f, 0.0f, 0.1f, 0.1f, 0.0f);
    std::vector<float> second(kVertices * kDeltaFloatsPerVertex, 0.0f);
    calcFactor(&atCentre, &kReferenceRect, &kReferenceRect, second.data());
    EXPECT_FLOAT_EQ(second[centre * kDeltaFloatsPerVertex], 0.05f);
    EXPECT_EQ(second[centre * kDeltaFloatsPerVertex + 2], 0.0f);
}

// A larger face: the key reaches further and moves the grid further, both in
// proportion to the face.
TEST_F(ExpressionDeformTest, KeysReachAndMoveFurtherOnALargerFace)
{
    // The face's rectangle is the table's, twice as wide about x = 0.5.
    EyeMouthRect wide = kReferenceRect;
    // Only x is stretched, about 0.5, so the key at x = 0.45 is carried to 0.5 + 2 x (0.45 - 0.5)
    // = 0.4.
    for (Point2* p : {&wide.rTop, &wide.lTop, &wide.rBtm, &wide.lBtm})
        p->x = 0.5f + 2.0f * (p->x - 0.5f);
    ExpressionRecord record = {};
    record.keys[0] = key(1, 0.45f, 0.45f, 0.01f, 0.004f, 0.1f, 0.1f, 0.0f);
    std::vector<float> field(kVertices * kDeltaFloatsPerVertex, 0.0f);
    calcFactor(&record, &kReferenceRect, &wide, field.data());
    const Point2 in = {0.45f, 0.45f};
    Point2 onFace, scale;
    convPoint(&kReferenceRect, &wide, &in, &onFace, &scale);
    EXPECT_NEAR(scale.x, 2.0f, 1e-5f);
    EXPECT_NEAR(onFace.x, 0.4f, 1e-5f);
    // Vertices around (0.4, 0.45).
    for (int v : {vertexIndex(28, 15), vertexIndex(28, 16), vertexIndex(27, 16), vertexIndex(28, 18)}) {
        // The scale enters twice: it widens the bell here, and it multiplies the displacement in
        // the checks below, so the key's 0.01 becomes 0.02 at the centre.
        const float w = gaussian(restX(v), restY(v), record.keys[0], scale.x, scale.y, onFace.x, onFace.y);
        EXPECT_NEAR(field[v * kDeltaFloatsPerVertex], w * 0.01f * scale.x, 1e-7f) << v;
        EXPECT_NEAR(field[v * kDeltaFloatsPerVertex + 1], w * 0.004f * scale.y, 1e-7f) << v;
    }
    // Makes sure the comparisons above were made where the bell has real height; far from the key,
    // zero would match zero.
    EXPECT_GT(field[vertexIndex(28, 16) * kDeltaFloatsPerVertex], 0.002f);
}

TEST_F(ExpressionDeformTest, ZeroWeightsAndNoLookLeaveTheRestGrid)
{
    test::FacePtr face = create();
    ASSERT_TRUE(face);
    std::vector<float> gains(17);
    // Zero weights give zero gains, which deformGrid skips, and a zero look target shifts nothing.
    // The positions can therefore be compared exactly.
    calcExprGain(face->expressions.weights, face->expressions.records, 17, gains.data(), &face->jawDrop);
    deformGrid(face.get(), gains.data());
    for (int v = 0; v < kVertices; ++v) {
        for (int b = 0; b < 2; ++b) {
            ASSERT_EQ(face->vertices.buffers[b][3 * v], restX(v)) << v;
            ASSERT_EQ(face->vertices.buffers[b][3 * v + 1], restY(v)) << v;
        }
    }
    EXPECT_EQ(face->jawDrop, 0.0f);
}

TEST_F(ExpressionDeformTest, LookingSideWaysShiftsTheGridAroundTheEye)
{
    test::FacePtr face = create();
    ASSERT_TRUE(face);
    const int row = 16, column = 32; // an interior vertex near the right eye
    centreRightEyeOn(face.get(), row, column);
    face->motion.eyeLook[ZU_SIDE_RIGHT] = {0.05f, 0.0f, 0.0f};
    std::vector<float> gains(17, 0.0f);
    // With all gains at zero, whatever moves is the pupil shift alone. At the eye's centre that is
    // 0.4 x 0.3 x 0.05 = 0.006.
    deformGrid(face.get(), gains.data());

    const int centre = vertexIndex(row, column);
    EXPECT_NEAR(face->vertices.buffers[0][3 * centre] - restX(centre), 0.4f * 0.3f * 0.05f, 1e-6f);
    EXPECT_EQ(face->vertices.buffers[0][3 * centre + 1], restY(centre));
    EXPECT_EQ(face->vertices.buffers[1][3 * centre], restX(centre)); // the mouth buffer stays

    ExpressionKey right;
    calcPupEffectParam(&face->chara.segment[CHARA_EYE_RIGHT], &face->motion.eyeLook[0], &right, face->chara.rEyeSize);
    // The radius is 26 x 0.012 = 0.312, and the shift ends at a tenth of it, 0.0312, which is the
    // 2.6 eye sizes used below.
    EXPECT_FLOAT_EQ(right.fx, 26.0f * 0.012f);
    EXPECT_FLOAT_EQ(right.fy, right.fx);
    EXPECT_FLOAT_EQ(right.dx, 0.3f * 0.05f);
    EXPECT_EQ(right.dy, 0.0f);
    EXPECT_FLOAT_EQ(calcPupEffectFactor(&right, right.x, right.y), 0.4f);
    // Nothing moves from 2.6 eye sizes off the centre on.
    EXPECT_EQ(calcPupEffectFactor(&right, right.x + 2.6f * 0.012f + 1e-4f, right.y), 0.0f);
    const float near = calcPupEffectFactor(&right, right.x + 0.01f, right.y);
    EXPECT_GT(near, 0.0f);
    EXPECT_LT(near, 0.4f);

    // Counts the shifted vertices, so that the effect is shown to reach a patch around the eye,
    // neither a single vertex nor a large part of the face.
    int moved = 0;
    for (int v = 0; v < kVertices; ++v) {
        const float shift = face->vertices.buffers[0][3 * v] - restX(v);
        const float expected = onBorder(v) ? 0.0f : 0.3f * 0.05f * calcPupEffectFactor(&right, restX(v), restY(v));
        moved += shift != 0.0f;
        ASSERT_NEAR(shift, expected, 1e-6f) << v;
        ASSERT_EQ(face->vertices.buffers[0][3 * v + 1], restY(v)) << v;
    }
    EXPECT_GT(moved, 8);
    EXPECT_LT(moved, 40);

    // A photo eye looks no further than its iris is drawn: this eye is 0.24
    // drawing units wide, so a target of 1 shifts the grid as 0.35 x 0.24.
    face->motion.eyeLook[ZU_SIDE_RIGHT] = {1.0f, 0.0f, 0.0f};
    // deformGrid starts from the rest grid on each call, so the earlier shift is not carried into
    // this one. The limited target is 0.35 x 0.24 = 0.084, giving 0.4 x 0.3 x 0.084, about 0.0101.
    deformGrid(face.get(), gains.data());
    EXPECT_NEAR(face->vertices.buffers[0][3 * centre] - restX(centre), 0.4f * 0.3f * 0.35f * 0.24f, 1e-6f);
}

TEST_F(ExpressionDeformTest, SmallGainsAreSkippedOnlyWithoutLayers)
{
    test::FacePtr face = create();
    ASSERT_TRUE(face);
    // Every field value names its origin: pair b of expression e holds (2b + 1)(e + 1) for x and
    // (2b + 2)(e + 1) for y. A mixed-up pair, axis or expression then gives a different sum.
    for (int32_t e = 0; e < 17; ++e)
        for (int v = 0; v < kVertices * kDeltaFloatsPerVertex; ++v)
            face->expressions.deltas[e][v] = static_cast<float>(v % kDeltaFloatsPerVertex + 1) * (e + 1);
    // A marker no deformation here produces, so floats that were never written can be recognised.
    for (float* buffer : face->vertices.buffers)
        std::fill_n(buffer, 3 * kVertices, -5.0f);

    // Eased, this weight falls below kActiveGain: deformGrid must leave it out and
    // deformGridWithLayers must add it.
    face->expressions.weights[3] = 0.005f; // gain 0.00006
    face->expressions.weights[6] = 1.0f;
    face->expressions.weights[9] = 0.5f;
    std::vector<float> gains(17);
    calcExprGain(face->expressions.weights, face->expressions.records, 17, gains.data(), &face->jawDrop);

    const int v = vertexIndex(40, 5); // far from both eyes
    deformGrid(face.get(), gains.data());
    for (int b = 0; b < 2; ++b) {
        // Expression 6 adds 7 at gain 1 and expression 9 adds 10 at gain 0.5, so x moves by 7 + 5
        // = 12 in buffer 0 and by 21 + 15 = 36 in buffer 1.
        const float expectedX = restX(v) + 7.0f * (2 * b + 1) + 0.5f * 10.0f * (2 * b + 1);
        EXPECT_FLOAT_EQ(face->vertices.buffers[b][3 * v], expectedX) << b;
        EXPECT_FLOAT_EQ(face->vertices.buffers[b][3 * v + 1], restY(v) + 7.0f * (2 * b + 2) + 5.0f * (2 * b + 2));
    }
    EXPECT_EQ(face->vertices.buffers[2][3 * v], -5.0f);     // layer buffers untouched
    EXPECT_EQ(face->vertices.buffers[0][3 * v + 2], -5.0f); // z untouched

    deformGridWithLayers(face.get(), gains.data());
    for (int b = 0; b < 4; ++b) {
        const float pair = static_cast<float>(2 * b + 1);
        // Expression 3 now adds its 4 x 0.000062, about 0.00025 in buffer 0. That is above the
        // 0.0001 tolerance, so leaving it out would fail. The sum also assumes that buffers 0 and
        // 1 are rebuilt from the rest grid, not added to the previous call's result.
        const float expectedX = restX(v) + gains[3] * 4.0f * pair + 7.0f * pair + 0.5f * 10.0f * pair;
        EXPECT_NEAR(face->vertices.buffers[b][3 * v], expectedX, 1e-4f) << b;
        EXPECT_NE(face->vertices.buffers[b][3 * v], restX(v) + 7.0f * pair + 5.0f * pair) << b;
    }
}

TEST_F(ExpressionDeformTest, PreparedExpressionMovesBothFaceAndMouthBuffers)
{
    // Expression 0 pulls the mouth at (0.5, 0.3) down by 0.01, in buffers 0 and 1.
    const ExpressionKey pull = key(3, 0.5f, 0.3f, 0.0f, -0.01f, 1.0f, 1.0f, 0.0f);
    // Written before create(), which computes the fields from the table's records.
    table->entries[0].record.keys[0] = pull;
    test::FacePtr face = create();
    ASSERT_TRUE(face);
    face->expressions.weights[0] = 1.0f;
    std::vector<float> gains(17);
    calcExprGain(face->expressions.weights, face->expressions.records, 17, gains.data(), &face->jawDrop);
    deformGrid(face.get(), gains.data());
    // The row need not lie exactly at 0.3, so the expected drop is worked out from each vertex's
    // own rest position.
    const int row = getYIndex(0.3f);
    for (int v : {vertexIndex(row, 24), vertexIndex(row + 1, 24), vertexIndex(row, 30)}) {
        const float dy = face->vertices.buffers[0][3 * v + 1] - restY(v);
        EXPECT_NEAR(dy, -0.01f * gaussian(restX(v), restY(v), pull), 1e-7f) << v;
        EXPECT_EQ(face->vertices.buffers[1][3 * v + 1], face->vertices.buffers[0][3 * v + 1]) << v;
    }
    EXPECT_LT(face->vertices.buffers[0][3 * vertexIndex(row, 24) + 1] - restY(vertexIndex(row, 24)), -0.002f);
    EXPECT_FLOAT_EQ(face->jawDrop, 0.0f); // expression 0's gain scale is 0
}

// A face's jaw (an ellipse around the head) under a chin drop:
// the chin keeps the drop it had, the jaw line to each side swings down with
// it alike (a plain bell left under a fifth of it there), and what does not drop the
// chin, or a face without an outline, keeps calcFactor's field.
TEST_F(ExpressionDeformTest, AChinDropSwingsTheJawAboutTheEars)
{
    // A head outline whose chin lies where the table's does: an ellipse
    // reaching from 0.2 to 0.8, 0.27 to each side.
    spec.chara = test::samplePhotoChara();
    CharaSegment& outline = spec.chara.segment[CHARA_FACE_OUTLINE];
    outline.num = 14;
    // The half step keeps points off the vertical axis and makes them mirror in pairs, k with 13 -
    // k. They run clockwise from just right of the top; the lowest two, k = 6 and 7, lie at y of
    // about 0.2075.
    for (int32_t k = 0; k < outline.num; ++k) {
        const float angle = 1.5708f - (float(k) + 0.5f) * 6.2832f / float(outline.num);
        outline.points[k] = {0.5f + 0.27f * std::cos(angle), 0.5f + 0.3f * std::sin(angle)};
    }
    const ExpressionKey chinDrop = key(1, 0.5f, 0.2f, 0.0f, -0.03f, 2.2f, 1.6f, 0.0f);
    // Moves up and sits above the mouth, so it must not swing the jaw.
    const ExpressionKey browRaise = key(1, 0.6f, 0.6f, 0.0f, 0.006f, 1.3f, 0.6f, 0.0f);
    // Moves down, but its bell is too flat to reach the chin: 0.098 below its centre u and v give
    // v = 0.098 / 0.3 = 0.33 and a weight of practically zero.
    const ExpressionKey lipDrop = key(2, 0.5f, 0.298f, 0.0f, -0.004f, 1.2f, 0.3f, 0.0f);
    table->entries[0].record.keys[0] = chinDrop;
    table->entries[1].record.keys[0] = browRaise;
    table->entries[2].record.keys[0] = lipDrop;
    // The outlined case has to come first, because the outline in spec is emptied for the second
    // pass and not restored.
    for (const bool outlined : {true, false}) {
        SCOPED_TRACE(outlined ? "with the head's outline" : "without an outline");
        if (!outlined)
            outline.num = 0;
        test::FacePtr face = create();
        ASSERT_TRUE(face);
        const size_t floats = size_t(kVertices) * kDeltaFloatsPerVertex;
        std::vector<std::vector<float>> bells;
        for (int32_t e = 0; e < 3; ++e) {
            // The bell is copied before the call, since swingJawAboutEars changes the field in
            // place.
            bells.emplace_back(face->expressions.deltas[e], face->expressions.deltas[e] + floats);
            swingJawAboutEars(face.get(), &face->expressions.records[e], face->expressions.deltas[e]);
        }
        for (int32_t e = 1; e < 3; ++e)
            EXPECT_EQ(std::vector<float>(face->expressions.deltas[e], face->expressions.deltas[e] + floats), bells[e])
                << "expression " << e;
        // Reads the y of pair 0 with its sign turned, so a downward movement counts as positive.
        const auto dropAt = [&](const float* field, int32_t column, float y) {
            return -field[size_t(vertexIndex(getYIndex(y), column)) * kDeltaFloatsPerVertex + 1];
        };
        const float* swung = face->expressions.deltas[0];
        const int32_t middle = getXIndex(0.5f);
        const float chin = dropAt(bells[0].data(), middle, 0.2f);
        EXPECT_NEAR(dropAt(swung, middle, 0.2f), chin, 1e-6f);
        // The outline 35 degrees round from the chin, on the right and at
        // the mirror image of its column on the left.
        const int32_t jaw = getXIndex(0.5f + 0.27f * std::sin(0.61f));
        // 0.61 radians is about 35 degrees, which puts the point near (0.655, 0.254). There the
        // plain bell keeps roughly exp(-1.54 - 0.36) = 0.15 of the drop, under the 0.2 checked
        // below, while the swung jaw must keep more than 0.4.
        const float jawY = 0.5f - 0.3f * std::cos(0.61f);
        // Reflecting the column index about the middle column gives the mirror place, provided the
        // columns are spaced alike on both sides.
        const float right = dropAt(swung, jaw, jawY), left = dropAt(swung, 2 * middle - jaw, jawY);
        EXPECT_LT(dropAt(bells[0].data(), jaw, jawY), 0.2f * chin);
        if (outlined) {
            EXPECT_GT(right, 0.4f * chin);
            EXPECT_NEAR(left, right, 0.05f * chin);
        } else {
            // Without an outline the whole field must stay bit for bit as calcFactor left it, not
            // just at the sampled places.
            EXPECT_EQ(std::vector<float>(swung, swung + floats), bells[0]);
        }
    }
}

} // namespace
} // namespace runtime
