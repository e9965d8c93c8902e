#include "runtime/lib/eyelid_draw.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/lib/face_draw_test_fixture.h"
#include "runtime/lib/face_grid.h"
#include "runtime/lib/rendeng.h"

namespace runtime {
namespace {

class EyelidDrawTest : public test::SampleFaceTest {
protected:
    // Vertex k of a drawn mesh back in face coordinates.
    static Point2 drawnAt(const GridMesh* mesh, int k)
    {
        return {(mesh->vertices[3 * k] + 2.0f) / 4.0f, (mesh->vertices[3 * k + 1] + 2.0f) / 4.0f};
    }
    static Point2 texCoordAt(const GridMesh* mesh, int k)
    {
        return {mesh->texCoords[2 * k], mesh->texCoords[2 * k + 1]};
    }

    const TextureId* lidTexture() const { return face->textures[TEXTURE_FACE]; }

    // The face of `spec` made the drawn face, its right lid drawn closed
    // with a closed lids' picture (the face's texture if it has none).
    void drawClosedRightLid(test::RecordFace& made, const test::FaceRecordSpec& spec)
    {
        ASSERT_TRUE(made.make(spec, horrorExpressionTable));
        FaceModel* f = made.face.get();
        if (f->closedLidTexture == kNoTexture)
            f->closedLidTexture = *f->textures[TEXTURE_FACE];
        face = f;
        restGrid();
        identityModelMatrix();
        drawClosedLid(f, ZU_SIDE_RIGHT, 0.0f, 1.0f);
    }

    // The drawn face with both lids closed, with its photo eyes drawn and
    // without them.
    void closedFramesWithAndWithoutEyes(std::vector<std::vector<uint8_t>>& frames)
    {
        for (EyelidCurve& curve : face->motion.eyelidCurves)
            curve = {{0, 0, 0, 0}, {1.0f, 0.7f, 0.49f, 0.343f}};
        face->motion.eyelidClosure[ZU_SIDE_RIGHT] = face->motion.eyelidClosure[ZU_SIDE_LEFT] = 1.0f;
        for (int32_t eyes : {1, 0}) {
            photoEyesEnabled = eyes;
            const os::GLSurface* frame = drawAndPresent(0, 0, kViewSide, kViewSide);
            ASSERT_NE(frame, nullptr);
            frames.push_back(frame->pixels);
        }
    }
};

// A fine contour of `num` points: n = num / 2 along each lid line.
void setContour(CharaSegment& fine, int32_t num, float cx)
{
    fine.num = num;
    const int32_t n = num / 2;
    for (int32_t j = 0; j < n; ++j) {
        const float x = cx - 0.03f + 0.06f * float(j) / float(n - 1);
        fine.points[j] = {x, 0.56f};
        fine.points[j + n] = {x, 0.54f};
    }
}

// A photo-eye face whose right eye opens `half` above and below y 0.55 in
// its middle and narrows to nothing at its corners (x 0.57 to 0.63).
test::FaceRecordSpec narrowingRightEye(float half)
{
    test::FaceRecordSpec spec;
    spec.flags = 1;
    spec.chara = test::sampleDrawingChara();
    CharaSegment& fine = spec.chara.rEyeFine;
    const int n = fine.num / 2;
    for (int j = 0; j < n; ++j) {
        const float x = 0.57f + 0.06f * float(j) / float(n - 1);
        const float opening = half * std::sin(3.14159265f * float(j) / float(n - 1));
        fine.points[j] = {x, 0.55f + opening};
        fine.points[j + n] = {x, 0.55f - opening};
    }
    return spec;
}

TEST_F(EyelidDrawTest, MeshesAreSizedByEachEyesOwnContour)
{
    test::FaceRecordSpec spec;
    spec.chara = test::sampleDrawingChara();
    setContour(spec.chara.rEyeFine, 22, 0.6f);
    setContour(spec.chara.lEyeFine, 12, 0.4f);
    test::RecordFace made;
    ASSERT_TRUE(made.make(spec, horrorExpressionTable));
    FaceModel* f = made.face.get();
    struct Case {
        const GridMesh* mesh;
        int32_t columns, rows;
    };
    for (const Case c : {Case{f->eyelidMeshes[0], 10, 7}, Case{f->eyelidMeshes[1], 5, 7},
             Case{f->eyelidBlurMeshes[0], 10, 4}, Case{f->eyelidBlurMeshes[1], 5, 4}, Case{f->eyelashMeshes[0], 10, 1},
             Case{f->eyelashMeshes[1], 5, 1}, Case{f->eyeShadowMeshes[0], 10, 1}, Case{f->eyeShadowMeshes[1], 5, 1}}) {
        ASSERT_NE(c.mesh, nullptr);
        EXPECT_EQ(c.mesh->columns, c.columns);
        EXPECT_EQ(c.mesh->rows, c.rows);
    }

    // The left eye's shadow strip runs along its own lid edge, point by point.
    face = f;
    restGrid();
    identityModelMatrix();
    drawEyeShadowMesh(f, ZU_SIDE_LEFT, lidTexture(), 0.0f, 0.0f);
    for (int j = 0; j < 6; ++j) {
        EXPECT_NEAR(drawnAt(f->eyeShadowMeshes[1], j).x, f->chara.lEyeFine.points[j].x, 1e-6f) << j;
        EXPECT_NEAR(drawnAt(f->eyeShadowMeshes[1], j).y, 0.56f, 1e-6f) << j;
        EXPECT_NEAR(drawnAt(f->eyeShadowMeshes[1], 6 + j).y, 0.56f + 0.6f * -0.02f, 1e-6f) << j;
    }
}

// With the lid open nothing moves: every vertex lies where its texture was
// taken, the shadow starts on the upper lid line and the lashes are clear.
TEST_F(EyelidDrawTest, AnOpenLidLiesWhereItsTextureWasTaken)
{
    restGrid();
    identityModelMatrix();
    for (int32_t side : {ZU_SIDE_RIGHT, ZU_SIDE_LEFT}) {
        drawEyelidMesh(face, side, lidTexture(), 0.0f, 1.0f, 0.0f);
        drawEyelidBlurMesh(face, side, lidTexture(), 0.0f, 1.0f, 0.0f);
        for (const GridMesh* mesh : {face->eyelidMeshes[side], face->eyelidBlurMeshes[side]}) {
            for (int k = 0; k < gridMeshVertexCount(mesh); ++k) {
                EXPECT_NEAR(drawnAt(mesh, k).x, texCoordAt(mesh, k).x, 2e-6f) << side << " " << k;
                EXPECT_NEAR(drawnAt(mesh, k).y, texCoordAt(mesh, k).y, 2e-6f) << side << " " << k;
            }
        }
        drawEyeShadowMesh(face, side, lidTexture(), 0.0f, 0.0f);
        const CharaSegment& fine = side == ZU_SIDE_RIGHT ? face->chara.rEyeFine : face->chara.lEyeFine;
        for (int j = 0; j < fine.num / 2; ++j)
            EXPECT_NEAR(drawnAt(face->eyeShadowMeshes[side], j).y, fine.points[j].y, 2e-6f) << j;
    }
    startLog();
    drawMatugeMesh(face, ZU_SIDE_RIGHT, lidTexture(), 0.0f, 1.0f, 0.0f);
    ASSERT_EQ(log.draws().size(), 1u);
    EXPECT_EQ(log.draws()[0].color[3], 0.0f);
}

TEST_F(EyelidDrawTest, AClosedLidIsClosedWhateverTheSample)
{
    restGrid();
    identityModelMatrix();
    const GridMesh* lid = face->eyelidMeshes[ZU_SIDE_RIGHT];
    std::vector<float> first;
    for (float sample : {0.0f, 0.3f, 0.9f}) {
        drawEyelidMesh(face, ZU_SIDE_RIGHT, lidTexture(), sample, 1.0f, 1.0f);
        const std::vector<float> vertices(lid->vertices, lid->vertices + 3 * gridMeshVertexCount(lid));
        if (first.empty())
            first = vertices;
        EXPECT_EQ(vertices, first) << sample;
    }
    // The lid edge (row 5) reaches 0.95 of the way to the lower line, and the
    // lower line rises 0.05 of the way to meet it.
    const int n = face->chara.rEyeFine.num / 2;
    for (int j = 1; j < n - 1; ++j) {
        const Point2 u = face->chara.rEyeFine.points[j];
        const Point2 l = face->chara.rEyeFine.points[j + n];
        EXPECT_NEAR(drawnAt(lid, 5 * n + j).y, u.y + 0.95f * (l.y - u.y), 2e-6f) << j;
        EXPECT_NEAR(drawnAt(lid, 6 * n + j).y, l.y + 0.05f * (u.y - l.y), 2e-6f) << j;
    }
}

// The lid takes its skin from a band as thick at the corners as in the
// middle, and a closed lid keeps the band below the crease (the lid margin) at
// its own height along its edge instead of stretching it over the eye.
TEST_F(EyelidDrawTest, AClosedLidStretchesTheSkinAboveTheCreaseOnly)
{
    test::FaceRecordSpec spec = narrowingRightEye(0.012f);
    CharaSegment& fine = spec.chara.rEyeFine;
    const int n = fine.num / 2;
    setEyeParameter(fine, 0, 0.12f); // crease
    setEyeParameter(fine, 1, 0.3f);  // skin above
    test::RecordFace made;
    ASSERT_TRUE(made.make(spec, horrorExpressionTable));
    FaceModel* f = made.face.get();
    for (EyeLookTarget& look : f->motion.eyeLook)
        look = {0, 0, 0};
    std::vector<float> gains(f->expressions.count, 0.0f);
    deformGrid(f, gains.data()); // the face at rest
    identityModelMatrix();
    drawEyelidMesh(f, ZU_SIDE_RIGHT, f->textures[TEXTURE_FACE], 0.0f, 1.0f, 1.0f);
    const GridMesh* lid = f->eyelidMeshes[ZU_SIDE_RIGHT];
    const float middleHeight = fine.points[n / 2].y - fine.points[n / 2 + n].y;
    for (int j = 0; j < n; ++j) {
        const float u = fine.points[j].y;
        EXPECT_NEAR(texCoordAt(lid, j).y, u + 0.3f * middleHeight, 1e-6f) << j;
        EXPECT_NEAR(texCoordAt(lid, 4 * n + j).y, u + 0.12f * middleHeight, 1e-6f) << j;
        // Closed: the crease row lies as far above the lid edge as it was
        // taken above the lid line; the top row has not moved.
        EXPECT_NEAR(drawnAt(lid, 4 * n + j).y - drawnAt(lid, 5 * n + j).y, 0.12f * middleHeight, 2e-6f) << j;
        EXPECT_NEAR(drawnAt(lid, j).y, texCoordAt(lid, j).y, 2e-6f) << j;
    }
}

// A fitted lower line that turns sharply between two of its points: the
// closed lid's lash line runs along it without the V, and the lid still
// closes the whole opening.
TEST_F(EyelidDrawTest, AClosedLidsLashLineRoundsANotchInTheLowerLine)
{
    test::FaceRecordSpec spec = narrowingRightEye(0.01f);
    CharaSegment& fine = spec.chara.rEyeFine;
    const int n = fine.num / 2;
    ASSERT_GE(n, 7);
    const int notch = n / 2 + 1;
    fine.points[notch + n].y -= 0.008f;
    // The other eye alike, so that its lash line may sag as deep.
    spec.chara.lEyeFine = fine;
    for (int j = 0; j < fine.num; ++j)
        spec.chara.lEyeFine.points[j].x -= 0.2f;
    test::RecordFace made;
    ASSERT_NO_FATAL_FAILURE(drawClosedRightLid(made, spec));
    const GridMesh* lid = face->eyelidMeshes[ZU_SIDE_RIGHT];
    const auto lower = [&](int j) { return fine.points[j + n].y; };
    const auto edge = [&](int j) { return drawnAt(lid, 5 * n + j).y; };
    // The fitted line turns by 0.016 at the notch (the change of its slope
    // between neighbouring points, in face units).
    const float fittedTurn = lower(notch - 1) - 2 * lower(notch) + lower(notch + 1);
    for (int j = 2; j < n - 2; ++j) {
        const float turn = edge(j - 1) - 2 * edge(j) + edge(j + 1);
        EXPECT_LT(std::abs(turn), 0.4f * std::abs(fittedTurn)) << "the lash line turns by " << turn << " at " << j;
        const float opening = fine.points[j].y - lower(j);
        EXPECT_GE(fine.points[j].y - edge(j), 0.95f * opening - 1e-5f) << "the lid leaves the opening open at " << j;
    }
}

// One eye's lower line fitted far deeper than the other's (0.46 of its
// width against 0.17): its closed lid's lash line sags no more than 1.5
// times the other's, and the lower lid's skin below it still hides the whole
// opening.
TEST_F(EyelidDrawTest, AClosedLidOverADeepLowerLineKeepsAShallowLashLine)
{
    test::FaceRecordSpec spec = narrowingRightEye(0.01f);
    CharaSegment& fine = spec.chara.rEyeFine;
    const int n = fine.num / 2;
    spec.chara.lEyeFine = fine;
    for (int j = 0; j < n; ++j) {
        spec.chara.lEyeFine.points[j].x -= 0.2f;
        spec.chara.lEyeFine.points[j + n].x -= 0.2f;
        // Deepest a little right of the middle, as beside a real eye the
        // fit missed.
        const float u = float(j) / float(n - 1);
        fine.points[j + n].y = 0.55f - 0.0276f * std::pow(std::sin(3.14159265f * u), 2.0f) * (0.6f + 0.8f * u);
    }
    test::RecordFace made;
    ASSERT_NO_FATAL_FAILURE(drawClosedRightLid(made, spec));
    const GridMesh* lid = face->eyelidMeshes[ZU_SIDE_RIGHT];
    float sag = 0.0f, fitted = 0.0f;
    for (int j = 0; j < n; ++j) {
        sag = std::max(sag, 0.55f - drawnAt(lid, 5 * n + j).y);
        fitted = std::max(fitted, 0.55f - fine.points[j + n].y);
    }
    EXPECT_GT(fitted, 0.4f * 0.06f);
    EXPECT_LE(sag, 1.5f * 0.01f + 1e-4f) << "the lash line sags " << sag / 0.06f << " of the eye's width";

    std::vector<std::vector<uint8_t>> frames;
    ASSERT_NO_FATAL_FAILURE(closedFramesWithAndWithoutEyes(frames));
    // Each column of the opening's middle three fifths, from the upper line
    // down to the fitted lower line.
    for (int j = n / 5; j <= n - 1 - n / 5; ++j) {
        const int32_t x = int(kViewSide * fine.points[j].x);
        const int32_t y0 = int(kViewSide * (1 - fine.points[j].y)), y1 = int(kViewSide * (1 - fine.points[j + n].y));
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t c = 0; c < 3; ++c) {
                const size_t i = (size_t(y) * kViewSide + size_t(x)) * 4 + size_t(c);
                ASSERT_NEAR(frames[0][i], frames[1][i], 2) << x << ", " << y;
            }
    }
}

TEST_F(EyelidDrawTest, FourPassesDrawFourLidsAtTheirWeights)
{
    face->motion.eyelidCurves[ZU_SIDE_RIGHT] = {{0.1f, 0.2f, 0.3f, 0.4f}, {1.0f, 0.7f, 0.49f, 0.343f}};
    std::vector<float> alphas;
    for (const GLCallRecord& draw : stretchedLidPasses())
        if (draw.mesh == face->eyelidMeshes[ZU_SIDE_RIGHT])
            alphas.push_back(draw.color[3]);
    // Each lid at its weight: the first one opaque.
    EXPECT_THAT(alphas, ::testing::Pointwise(::testing::FloatEq(), {1.0f, 0.7f, 0.49f, 0.343f}));
}

// A closed lid hides the eye: the eye region looks the same whether the eye
// behind it is drawn or not.
TEST_F(EyelidDrawTest, AClosedLidHidesTheEye)
{
    std::vector<std::vector<uint8_t>> frames;
    ASSERT_NO_FATAL_FAILURE(closedFramesWithAndWithoutEyes(frames));
    // The middle of each eye, from its upper lid line half way down to the
    // lower one (rows top first).
    for (const CharaSegment* fine : {&face->chara.rEyeFine, &face->chara.lEyeFine}) {
        const int32_t n = fine->num / 2;
        const Point2 u = fine->points[n / 2], l = fine->points[n / 2 + n];
        const int32_t x0 = int(kViewSide * fine->points[n / 4].x), x1 = int(kViewSide * fine->points[3 * n / 4].x);
        const int32_t y0 = int(kViewSide * (1 - u.y)), y1 = int(kViewSide * (1 - (u.y + l.y) / 2));
        ASSERT_LT(x0, x1);
        ASSERT_LT(y0, y1);
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                for (int32_t c = 0; c < 3; ++c) {
                    const size_t i = (size_t(y) * kViewSide + size_t(x)) * 4 + size_t(c);
                    ASSERT_NEAR(frames[0][i], frames[1][i], 2) << x << ", " << y;
                }
    }
}

TEST_F(EyelidDrawTest, ProportionsFollowTheKindOfEyesAndTheRecord)
{
    struct Case {
        int32_t version;
        int32_t flags;
        float skinAbove; // texture row 0 lies this far above the upper line
        float skinBelow; // row 7 this far below the lower line
    };
    // Drawn eyes always use 0.12 and 0.4; photo eyes their parameter group
    // (0.3 in the sample, 0.4 as old records default it) and 0.8.
    for (const Case c :
        {Case{1, 0, 0.12f, 0.4f}, Case{2, 0, 0.12f, 0.4f}, Case{2, 1, 0.3f, 0.8f}, Case{1, 1, 0.4f, 0.8f}}) {
        test::FaceRecordSpec spec;
        spec.version = c.version;
        spec.flags = c.flags;
        spec.chara = test::sampleDrawingChara();
        test::RecordFace made;
        ASSERT_TRUE(made.make(spec, horrorExpressionTable)) << c.version << " " << c.flags;
        const GridMesh* lid = made.face->eyelidMeshes[ZU_SIDE_RIGHT];
        const CharaSegment& fine = made.face->chara.rEyeFine;
        const int n = fine.num / 2;
        const int j = n / 2;
        const float height = fine.points[j + n].y - fine.points[j].y;
        EXPECT_NEAR(texCoordAt(lid, j).y, fine.points[j].y - c.skinAbove * height, 1e-6f)
            << c.version << " " << c.flags;
        EXPECT_NEAR(texCoordAt(lid, 7 * n + j).y, fine.points[j + n].y + c.skinBelow * height, 1e-6f)
            << c.version << " " << c.flags;
    }
}

} // namespace
} // namespace runtime
