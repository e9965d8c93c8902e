#include "runtime/lib/face_mesh_draw.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/lib/face_draw_test_fixture.h"
#include "runtime/lib/face_grid.h"
#include "runtime/lib/rendeng.h"
#include "runtime/lib/runtime_init.h"

namespace runtime {
namespace {

class FaceMeshDrawTest : public test::SampleFaceTest { };

// (x, y, z) of `point` under the column-major matrix.
void transform(const float m[16], const float point[3], float out[3])
{
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * point[0] + m[4 + r] * point[1] + m[8 + r] * point[2] + m[12 + r];
}

// A vertex follows the head pose as far as its mask weight times the follow
// factor says; the rest of the way it stays at the rest image, far back.
TEST_F(FaceMeshDrawTest, VerticesFollowTheHeadAsFarAsTheirWeightSays)
{
    restGrid();
    const int32_t stride = faceGrid.columns + 1;
    const int32_t vertex = 20 * stride + 22;
    const float X = toProjection(faceGrid.columnPositions[22]);
    const float Y = toProjection(faceGrid.rowPositions[20]);
    const float z = face->vertices.maps[0][vertex];
    setModelMatrix(0.1f, -0.3f, -0.5f, 10.0f, 20.0f, 30.0f, 0.2f, -0.1f, kModelDepthOffset + 0.1);
    float m[16];
    getModelMatrix(m);
    const float point[3] = {X, Y, z};
    float posed[3];
    transform(m, point, posed);

    struct Case {
        float weight, follow, offset;
    };
    for (const Case c : {Case{1, 1, 0}, Case{0, 1, 0}, Case{1, 0.5f, 0}, Case{0.5f, 1, 0.25f}}) {
        face->vertices.maskWeights[vertex] = c.weight;
        drawFaceMesh(face, face->textures[TEXTURE_FACE], 0, c.offset, c.follow, 1.0f);
        const float* drawn = face->faceMesh->vertices + 3 * vertex;
        const float w = c.weight * c.follow;
        EXPECT_FLOAT_EQ(drawn[0], w * posed[0] + (1 - w) * X) << c.weight << " " << c.follow;
        EXPECT_FLOAT_EQ(drawn[1], w * posed[1] + (1 - w) * Y) << c.weight << " " << c.follow;
        EXPECT_NEAR(drawn[2], w * posed[2] + (1 - w) * (z - 9.021417) + c.offset, 1e-5) << c.weight << " " << c.follow;
    }
    // The draw leaves the model matrix as it found it.
    float after[16];
    getModelMatrix(after);
    EXPECT_EQ(std::vector<float>(after, after + 16), std::vector<float>(m, m + 16));
}

TEST_F(FaceMeshDrawTest, OverlayWithoutLayersStaysOnTheRestGrid)
{
    face->expressions.weights[test::kScreamExpression] = 1.0f;
    view.clear();
    ASSERT_EQ(zuDraw(face, 0, 0, kViewSide, kViewSide), 1);
    std::fill_n(face->vertices.maskWeights, gridVertexCount(), 0.0f);
    drawFaceOverlayMesh(face, face->textures[TEXTURE_FACE], 0, 0.0f, 1.0f, 1.0f);
    const int32_t stride = faceGrid.columns + 1;
    for (int32_t i : {5, 30, 40}) {
        for (int32_t j : {10, 24, 33}) {
            const float* drawn = face->faceOverlayMesh->vertices + 3 * (i * stride + j);
            EXPECT_EQ(drawn[0], toProjection(faceGrid.columnPositions[j]));
            EXPECT_EQ(drawn[1], toProjection(faceGrid.rowPositions[i]));
        }
    }
}

TEST_F(FaceMeshDrawTest, TeethSitAboveTheMouthAndDropByTheGivenAmount)
{
    identityModelMatrix();
    itemTextureTables.lowerTeeth.alpha[0] = 1.0f;
    const Point2 mouth = face->chara.mouthCentre;
    const float scale[2] = {1.0f, 0.8f};
    const float lift = 30.0f / 128.0f;
    for (float drop : {0.0f, -0.2f}) {
        drawTeethItem(face, TEETH_LOWER, 0, scale, drop, 0.0f);
        EXPECT_NEAR(teethAnchorPoints[0], toProjection(mouth.x), 1e-6f);
        EXPECT_NEAR(teethAnchorPoints[1], toProjection(mouth.y) + lift * scale[1] + drop - lift, 1e-6f);
        EXPECT_NEAR(teethAnchorPoints[2], toProjection(mouth.x) - 0.5f, 1e-6f);
        EXPECT_NEAR(teethAnchorPoints[4], toProjection(mouth.x) + 0.5f, 1e-6f);
        const float* middle = face->teethMesh->vertices + 3 * (2 * (kTeethColumns + 1) + 4);
        EXPECT_NEAR(middle[1], toProjection(mouth.y) + lift * scale[1] + drop, 1e-6f);
    }
}

// A teeth cell shows nothing only when no texel that linear filtering reaches
// from its texture rectangle, across the cell borders too, has any alpha.
// Cells of a 64 x 64 picture are 8 texels wide and 16 high; cell row 3 is
// the picture's first 16 rows.
TEST(TeethCellsTest, ACellShowsNothingOnlyWhereFilteringReachesNoAlpha)
{
    constexpr int kSide = 64;
    const auto bit = [](int row, int column) { return 1u << (row * kTeethColumns + column); };
    struct Case {
        int x, y; // the one texel with alpha
        int row, column;
        bool blank;
    };
    const Case cases[] = {
        {3, 5, 3, 0, false},
        {3, 5, 0, 7, true},
        {8, 5, 3, 0, false},  // first texel of the next column, read at the border
        {7, 5, 3, 1, false},  // last texel of the column before
        {12, 5, 3, 0, true},  // beyond the filter's reach
        {3, 16, 3, 0, false}, // first row of the cell above
        {3, 20, 3, 0, true},
        {3, 20, 2, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4, 200);
        for (size_t k = 3; k < rgba.size(); k += 4)
            rgba[k] = 0;
        rgba[(size_t(c.y) * kSide + c.x) * 4 + 3] = 1;
        const uint32_t blank = teethCellsShowingNothing(rgba.data(), kSide, kSide);
        EXPECT_EQ((blank & bit(c.row, c.column)) != 0, c.blank)
            << "texel " << c.x << "," << c.y << " cell " << c.row << "," << c.column;
    }

    // Whole pictures, and one too small to know anything from.
    const uint8_t clear[4] = {9, 9, 9, 0};
    const uint8_t solid[4] = {9, 9, 9, 255};
    EXPECT_EQ(teethCellsShowingNothing(clear, 1, 1), 0xffffffffu);
    EXPECT_EQ(teethCellsShowingNothing(solid, 1, 1), 0u);
    EXPECT_EQ(teethCellsShowingNothing(solid, 0, 0), 0u);
}

// A rectangle reaching past the face image takes its depth from the
// nearest edge pixel.
TEST_F(FaceMeshDrawTest, TeethOutsideTheImageTakeTheEdgeDepth)
{
    identityModelMatrix();
    itemTextureTables.upperTeeth.alpha[0] = 1.0f;
    const float huge[2] = {12.0f, 12.0f};
    drawTeethItem(face, TEETH_UPPER, 0, huge, 0.0f, -0.1f);
    const int32_t w = face->imageWidth;
    const int32_t h = face->imageHeight;
    const uint8_t* depth = face->grayImages[0];
    const auto z = [&](uint8_t byte) { return 2 * face->faceScale * byte / 255.0f - face->faceScale - 0.1f; };
    const float* corner = face->teethMesh->vertices; // top left: past the left and top edges
    EXPECT_FLOAT_EQ(corner[2], z(depth[(h - 1) * w + 0]));
    const float* last = face->teethMesh->vertices + 3 * ((kTeethRows + 1) * (kTeethColumns + 1) - 1);
    EXPECT_FLOAT_EQ(last[2], z(depth[0 * w + (w - 1)])); // bottom right
}

TEST(MouthRangeTest, RangesWidenByTheEyeKindAndStayInsideTheGrid)
{
    ASSERT_EQ(zuInit(nullptr, nullptr), 1);
    struct Case {
        float rect[4];
        bool photo;
        int32_t expected[4];
    };
    const int32_t c0 = getXIndex(0.4f), c1 = getXIndex(0.6f), r0 = getYIndex(0.36f), r1 = getYIndex(0.22f);
    const std::vector<Case> cases = {
        {{0.4f, 0.36f, 0.6f, 0.22f}, true, {c0, c1 + 1, r0, r1 + 1}},
        {{0.4f, 0.36f, 0.6f, 0.22f}, false, {c0 - 2, c1 + 3, r0 - 2, r1 + 3}},
        {{0.0f, 1.0f, 1.0f, 0.0f}, true, {0, 48, 0, 48}},
        {{0.0f, 1.0f, 1.0f, 0.0f}, false, {0, 48, 0, 48}},
        {{0.01f, 0.99f, 0.05f, 0.95f}, false, {0, getXIndex(0.05f) + 3, 0, getYIndex(0.95f) + 3}},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        FaceChara chara{};
        std::copy(cases[k].rect, cases[k].rect + 4, chara.mouthRect);
        int32_t range[4];
        mouthRangeOf(chara, cases[k].photo, range);
        EXPECT_EQ(
            std::vector<int32_t>(range, range + 4), std::vector<int32_t>(cases[k].expected, cases[k].expected + 4))
            << "case " << k;
    }
}

// A drawn-eye face whose mouth fills the image: the sub-grid is the whole
// grid and drawing it stays inside the vertex buffers.
TEST_F(FaceMeshDrawTest, AMouthAtTheImageEdgeDrawsInsideTheGrid)
{
    test::FaceRecordSpec spec;
    spec.flags = 0;
    spec.chara = test::sampleDrawingChara();
    const float rect[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    std::copy(rect, rect + 4, spec.chara.mouthRect);
    test::RecordFace made;
    ASSERT_TRUE(made.make(spec, horrorExpressionTable));
    const int32_t* range = made.face->mouthRange;
    EXPECT_EQ(std::vector<int32_t>(range, range + 4), (std::vector<int32_t>{0, 48, 0, 48}));
    EXPECT_EQ(made.face->mouthMesh->columns, 48);
    view.clear();
    EXPECT_EQ(zuDraw(made.face.get(), 0, 0, kViewSide, kViewSide), 1);
}

} // namespace
} // namespace runtime
