/*
 * Exercises the face grid's layout, the lookups from a point to its cell, the mapping of points
 * between eye-and-mouth rectangles, and the deformation that carries points along with the grid.
 * The grid is process-wide state rebuilt by zuInit, so the fixtures call it before each test body,
 * and whatever is sized or indexed by the grid must come after that call. Columns ascend from 0 to
 * 1 while rows descend from 1 to 0, which is why the y checks mirror the x checks. The rectangle
 * tests call zuInit nowhere and work on their arguments alone.
 */
#include "runtime/lib/face_grid.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "runtime/lib/face_model.h"
#include "runtime/lib/runtime_init.h"
#include "tests/support/faces/face_record_builder.h"

namespace runtime {
namespace {

using ::testing::HasSubstr;

class FaceGridTest : public ::testing::Test {
protected:
    // A null spec selects the default 48 x 48 grid, which undoes whatever size an earlier test
    // left behind.
    void SetUp() override { ASSERT_EQ(zuInit(nullptr, nullptr), 1); }
};

TEST_F(FaceGridTest, DefaultGridPositions)
{
    EXPECT_EQ(faceGrid.columns, 48);
    EXPECT_EQ(faceGrid.rows, 48);
    EXPECT_EQ(faceGrid.gridFlag, 1);
    struct Case {
        int index;
        float position;
    };
    for (Case c : std::vector<Case>{{0, 0.0f}, {1, 0.06475f}, {2, 0.1206f}, {3, 0.16832f}, {4, 0.20865f},
             {10, 0.33796f}, {24, 0.5f}, {48, 1.0f}})
        EXPECT_NEAR(faceGrid.columnPositions[c.index], c.position, 5e-6f) << "column " << c.index;
    for (Case c : std::vector<Case>{
             {0, 1.0f}, {1, 0.94782f}, {2, 0.90201f}, {3, 0.86198f}, {12, 0.66667f}, {24, 0.5f}, {48, 0.0f}})
        EXPECT_NEAR(faceGrid.rowPositions[c.index], c.position, 5e-6f) << "row " << c.index;
    // The middle and the ends must be exact, not just near: the lookups compare against these
    // values, so a last column slightly below 1 would leave x = 1 outside the grid.
    EXPECT_EQ(faceGrid.columnPositions[24], 0.5f);
    EXPECT_EQ(faceGrid.columnPositions[48], 1.0f);
    EXPECT_EQ(faceGrid.rowPositions[24], 0.5f);
    EXPECT_EQ(faceGrid.rowPositions[48], 0.0f);
    // Even spacing inside the middle band.
    for (int j = 10; j < 38; ++j)
        EXPECT_NEAR(faceGrid.columnPositions[j + 1] - faceGrid.columnPositions[j], 5.0f / 432.0f, 2e-6f);
}

TEST_F(FaceGridTest, SpecOutsideTwentyToEightyIsRefusedAndKeepsTheGrid)
{
    struct Case {
        int columns, rows, result;
    };
    for (Case c : std::vector<Case>{
             {19, 48, 0}, {81, 48, 0}, {48, 19, 0}, {48, 81, 0}, {-5, 48, 0}, {20, 20, 1}, {80, 80, 1}, {20, 80, 1}}) {
        // Back to 48 x 48 for each case, so a refused spec is seen to keep this grid and not one
        // accepted by an earlier case.
        ASSERT_EQ(zuInit(nullptr, nullptr), 1);
        const GridSpec spec = {c.columns, c.rows, 0};
        EXPECT_EQ(zuInit(nullptr, &spec), c.result) << c.columns << " x " << c.rows;
        if (c.result) {
            EXPECT_EQ(runtimeErrorCode, ZU_ERROR_NONE);
            EXPECT_EQ(faceGrid.columns, c.columns);
            EXPECT_EQ(faceGrid.rows, c.rows);
            // The default grid has flag 1, so a 0 here shows that the flag came from the spec's
            // third member.
            EXPECT_EQ(faceGrid.gridFlag, 0);
        } else {
            EXPECT_EQ(runtimeErrorCode, ZU_ERROR_BAD_ARGUMENT);
            EXPECT_EQ(faceGrid.columns, 48);
            EXPECT_EQ(faceGrid.rows, 48);
        }
    }
}

TEST_F(FaceGridTest, IndexLookupsAtTheEnds)
{
    EXPECT_EQ(getXIndex(1.0f), 47);
    EXPECT_EQ(getXIndex(0.0f), 0);
    EXPECT_EQ(getXIndex(0.5f), 24);
    EXPECT_EQ(getYIndex(1.0f), 0);
    EXPECT_EQ(getYIndex(0.0f), 47);
    EXPECT_EQ(getYIndex(0.5f), 24);
}

// The lookup tables only choose where the walk starts; the answer must be the
// cell holding the point for every grid size and every point.
TEST_F(FaceGridTest, IndexLookupsFindTheCellForAnyGrid)
{
    for (int cells : {20, 33, 48, 57, 80}) {
        // Pairs the sizes as 20 x 80, 33 x 67, 48 x 52, 57 x 43 and 80 x 20, all within the
        // accepted range and none square, so mixing up columns and rows would show.
        const GridSpec spec = {cells, 100 - cells, 1};
        ASSERT_EQ(zuInit(nullptr, &spec), 1);
        const int columns = faceGrid.columns;
        const int rows = faceGrid.rows;
        for (int k = 0; k <= 20000; ++k) {
            const float v = static_cast<float>(k) / 20000.0f;
            const int c = getXIndex(v);
            ASSERT_GE(c, 0);
            ASSERT_LT(c, columns);
            ASSERT_LE(faceGrid.columnPositions[c], v) << cells << " x=" << v;
            // The last cell also owns its far edge: v = 1 equals the final column position, so the
            // strict upper bound holds only for the cells before it.
            if (c < columns - 1) {
                ASSERT_LT(v, faceGrid.columnPositions[c + 1]) << cells << " x=" << v;
            }
            const int r = getYIndex(v);
            ASSERT_GE(r, 0);
            ASSERT_LT(r, rows);
            // Rows fall as the index grows, so cell r holds values above row r + 1 up to and
            // including row r.
            ASSERT_GE(faceGrid.rowPositions[r], v) << rows << " y=" << v;
            if (r < rows - 1) {
                ASSERT_GT(v, faceGrid.rowPositions[r + 1]) << rows << " y=" << v;
            }
        }
    }
}

TEST_F(FaceGridTest, IndexLookupsOutsideTheImageStopTheProgram)
{
    // The death checks run the call in a child process, so the abort leaves this process and its
    // grid intact. The matched text pins both the condition and the function name.
    EXPECT_DEATH(getXIndex(1.01f), HasSubstr("(x >= 0.0f && x <= 1.0f), function getXIndex"));
    EXPECT_DEATH(getXIndex(-0.01f), HasSubstr("x >= 0.0f && x <= 1.0f"));
    EXPECT_DEATH(getYIndex(2.0f), HasSubstr("(y >= 0.0f && y <= 1.0f), function getYIndex"));
}

TEST(ConvPointTest, EqualRectanglesKeepThePoint)
{
    // With the reference top at y 0.53 and bottom at 0.31, these points lie below, above and again
    // below the rectangle, so the identity must also hold outside it.
    for (Point2 in : {Point2{0.5f, 0.25f}, Point2{0.3f, 0.7f}, Point2{0.61f, 0.2f}}) {
        Point2 out, scale;
        convPoint(&kReferenceRect, &kReferenceRect, &in, &out, &scale);
        EXPECT_NEAR(out.x, in.x, 1e-6f);
        EXPECT_NEAR(out.y, in.y, 1e-6f);
        EXPECT_FLOAT_EQ(scale.x, 1.0f);
        EXPECT_FLOAT_EQ(scale.y, 1.0f);
    }
}

TEST(ConvPointTest, MapsBetweenRectangles)
{
    // Twice as wide and high, moved right by 0.1 and down by 0.2.
    const EyeMouthRect to = {{0.8f, 0.55f}, {0.4f, 0.55f}, {0.76f, 0.11f}, {0.44f, 0.11f}};
    struct Case {
        Point2 in, out, scale;
    };
    // Third case: y 0.42 is halfway between 0.31 and 0.53, so it lands halfway between 0.11 and
    // 0.55, at 0.33. Fourth: 0.2 is 0.11 below the bottom, doubled to 0.22 below 0.11, giving
    // -0.11; the result is not clamped to the image.
    for (Case c : std::vector<Case>{
             {{0.5f, 0.53f}, {0.6f, 0.55f}, {2.0f, 2.0f}},   // top edge middle
             {{0.42f, 0.31f}, {0.44f, 0.11f}, {2.0f, 2.0f}}, // bottom left corner
             {{0.5f, 0.42f}, {0.6f, 0.33f}, {2.0f, 2.0f}},
             // Below the bottom the bottom edge's width maps x.
             {{0.58f, 0.2f}, {0.76f, -0.11f}, {2.0f, 2.0f}},
         }) {
        Point2 out, scale;
        convPoint(&kReferenceRect, &to, &c.in, &out, &scale);
        EXPECT_NEAR(out.x, c.out.x, 1e-5f) << c.in.x << "," << c.in.y;
        EXPECT_NEAR(out.y, c.out.y, 1e-5f) << c.in.x << "," << c.in.y;
        EXPECT_NEAR(scale.x, c.scale.x, 1e-5f);
        EXPECT_NEAR(scale.y, c.scale.y, 1e-5f);
    }
}

TEST(ConvPointTest, BelowTheBottomUsesTheBottomEdge)
{
    // A rectangle whose sides lean inward: above the bottom the width changes,
    // below it stays the bottom width.
    const EyeMouthRect from = {{0.7f, 0.6f}, {0.3f, 0.6f}, {0.6f, 0.4f}, {0.4f, 0.4f}};
    const EyeMouthRect to = {{0.8f, 0.6f}, {0.2f, 0.6f}, {0.7f, 0.4f}, {0.3f, 0.4f}};
    // The sides of `from` would meet at y 0.2 if extended, leaving no width at 0.1. Using the
    // bottom edges instead, x 0.6 is the right end of 0.4 to 0.6 and maps to the right end of 0.3
    // to 0.7, at scale 0.4 / 0.2 = 2.
    const Point2 in = {0.6f, 0.1f};
    Point2 out, scale;
    convPoint(&from, &to, &in, &out, &scale);
    EXPECT_NEAR(out.x, 0.7f, 1e-6f);
    EXPECT_NEAR(scale.x, 2.0f, 1e-6f);
    EXPECT_NEAR(out.y, 0.1f, 1e-6f);
}

TEST(ConvPointTest, DegenerateRectanglesStopTheProgram)
{
    // Zero height: the mapping needs the top strictly above the bottom in the source rectangle.
    EyeMouthRect flat = kReferenceRect;
    flat.lTop.y = flat.lBtm.y;
    EyeMouthRect crossed = kReferenceRect;
    std::swap(crossed.rBtm, crossed.lBtm);
    const Point2 in = {0.5f, 0.4f};
    Point2 out, scale;
    EXPECT_DEATH(convPoint(&flat, &kReferenceRect, &in, &out, &scale),
        HasSubstr("(from->lTop.y > from->lBtm.y), function convPoint"));
    EXPECT_DEATH(convPoint(&kReferenceRect, &crossed, &in, &out, &scale), HasSubstr("to->rBtm.x > to->lBtm.x"));
    // Sides that cross above the top leave no width there.
    const EyeMouthRect narrowing = {{0.52f, 0.6f}, {0.48f, 0.6f}, {0.6f, 0.4f}, {0.4f, 0.4f}};
    // The half width of `narrowing` falls from 0.1 at y 0.4 to 0.02 at 0.6 and reaches zero at
    // 0.65. This point maps to about y 0.94, past the crossing, while `in` maps to about 0.48,
    // where there is still width.
    const Point2 high = {0.5f, 0.9f};
    EXPECT_FALSE(canConvPoint(kReferenceRect, narrowing, high));
    EXPECT_TRUE(canConvPoint(kReferenceRect, narrowing, in));
    EXPECT_FALSE(canConvPoint(flat, kReferenceRect, in));
}

TEST(InitThisRectPhotoTest, EyeMeansAndMouthCorners)
{
    const FaceChara chara = test::samplePhotoChara();
    EyeMouthRect rect;
    initThisRectPhoto(&chara, &rect);
    EXPECT_NEAR(rect.rTop.x, 0.6f, 1e-6f);
    EXPECT_NEAR(rect.rTop.y, 0.55f, 1e-6f);
    EXPECT_NEAR(rect.lTop.x, 0.4f, 1e-6f);
    EXPECT_NEAR(rect.lTop.y, 0.55f, 1e-6f);
    // The mouth corners are compared exactly, whereas the eye means above carry rounding from the
    // averaging.
    EXPECT_EQ(rect.lBtm.x, 0.43f);
    EXPECT_EQ(rect.rBtm.x, 0.57f);
    EXPECT_TRUE(isEyeMouthRectValid(rect));

    FaceChara empty = chara;
    // An eye without points has no mean, so it must stop the program before the rectangle is
    // filled.
    empty.segment[CHARA_EYE_LEFT].num = 0;
    EXPECT_DEATH(
        initThisRectPhoto(&empty, &rect), HasSubstr("(segment[CHARA_EYE_LEFT].num > 0), function initThisRectPhoto"));
}

// A face with only what applyFaceShape reads: a depth image and a deformed
// grid, here the rest grid shifted by a constant.
class ApplyFaceShapeTest : public FaceGridTest {
protected:
    void SetUp() override
    {
        // The grid must exist first: the vertex count and the rest positions below are read from
        // it.
        FaceGridTest::SetUp();
        face = std::make_unique<FaceModel>();
        depth.assign(8 * 4, 0);
        // Gives each pixel its own byte, at most 3 x 80 + 7 = 247, so a resulting depth tells
        // which pixel was read.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 8; ++column)
                depth[row * 8 + column] = static_cast<uint8_t>(row * 80 + column);
        face->grayImages[0] = depth.data();
        face->imageWidth = 8;
        face->imageHeight = 4;
        face->faceScale = 0.5f;
        vertices.resize(3 * gridVertexCount());
        shiftGrid(0.0f, 0.0f);
        // The face keeps plain pointers into `depth` and `vertices`, so neither vector may be
        // resized after this; shiftGrid writes in place for that reason.
        face->vertices.current = vertices.data();
    }

    // Writes each vertex afresh from its rest position, so a second call replaces the earlier
    // shift instead of adding to it.
    void shiftGrid(float dx, float dy)
    {
        const int stride = faceGrid.columns + 1;
        for (int i = 0; i <= faceGrid.rows; ++i)
            for (int j = 0; j <= faceGrid.columns; ++j) {
                float* v = &vertices[3 * (i * stride + j)];
                v[0] = faceGrid.columnPositions[j] + dx;
                v[1] = faceGrid.rowPositions[i] + dy;
                v[2] = 0.0f;
            }
    }

    std::unique_ptr<FaceModel> face;
    std::vector<uint8_t> depth;
    std::vector<float> vertices;
};

TEST_F(ApplyFaceShapeTest, FollowsTheGridAndTakesTheDepth)
{
    shiftGrid(0.01f, -0.02f);
    struct Case {
        float x, y;
        float depthByte;
    };
    // The pixel is found by truncation, without blending: (0.33, 0.9) gives column 0.33 x 7 =
    // 2.31, so 2, and row 0.9 x 3 = 2.7, so 2, hence byte 162. Image row 0 is at y = 0.
    for (Case c :
        std::vector<Case>{{0.5f, 0.5f, 80 + 3}, {0.0f, 0.0f, 0}, {1.0f, 1.0f, 240 + 7}, {0.33f, 0.9f, 160 + 2}}) {
        // The incoming z of 99 must be replaced by the image's depth, not added to it.
        float point[1][3] = {{c.x, c.y, 99.0f}};
        applyFaceShape(face.get(), point, 1);
        EXPECT_NEAR(point[0][0], c.x + 0.01f, 1e-5f);
        EXPECT_NEAR(point[0][1], c.y - 0.02f, 1e-5f);
        EXPECT_NEAR(point[0][2], 2.0f * 0.5f * c.depthByte / 255.0f - 0.5f, 1e-6f);
    }
}

TEST_F(ApplyFaceShapeTest, PointOutsideTheImageIsClampedOnlyForLookups)
{
    shiftGrid(0.02f, 0.0f);
    // The first point looks up its cell and pixel as (1, 0), yet keeps its own x and gains the
    // shift: 1.3 + 0.02 = 1.32.
    float points[2][3] = {{1.3f, -0.4f, 0.0f}, {-0.2f, 1.5f, 0.0f}};
    applyFaceShape(face.get(), points, 2);
    EXPECT_NEAR(points[0][0], 1.32f, 1e-5f);
    EXPECT_NEAR(points[0][1], -0.4f, 1e-5f);
    EXPECT_NEAR(points[0][2], 2.0f * 0.5f * 7 / 255.0f - 0.5f, 1e-6f); // row 0, last column
    EXPECT_NEAR(points[1][0], -0.18f, 1e-5f);
    EXPECT_NEAR(points[1][2], 2.0f * 0.5f * 240 / 255.0f - 0.5f, 1e-6f); // last row, column 0
}

TEST_F(ApplyFaceShapeTest, InterpolatesTheCellCornersBilinearly)
{
    // Move only vertex (row r, column c + 1) of the cell holding the point.
    const float x = 0.5f, y = 0.5f;
    const int c = getXIndex(x), r = getYIndex(y);
    const int stride = faceGrid.columns + 1;
    vertices[3 * (r * stride + c + 1)] += 0.04f;
    // s runs from 0 at column c to 1 at c + 1, and u from 0 at the lower row r + 1 to 1 at row r,
    // so the moved corner weighs s x u. Only its x was changed, so y must stay.
    const float s = (x - faceGrid.columnPositions[c]) / (faceGrid.columnPositions[c + 1] - faceGrid.columnPositions[c]);
    const float u = (y - faceGrid.rowPositions[r + 1]) / (faceGrid.rowPositions[r] - faceGrid.rowPositions[r + 1]);
    float point[1][3] = {{x, y, 0.0f}};
    applyFaceShape(face.get(), point, 1);
    EXPECT_NEAR(point[0][0], x + s * u * 0.04f, 1e-6f);
    EXPECT_NEAR(point[0][1], y, 1e-6f);
}

} // namespace
} // namespace runtime
