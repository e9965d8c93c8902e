/*
 * Checks how eyes are drawn by calling the drawing functions on a sample face and comparing the
 * result with values worked out by hand. Matrices, textures, colours and draw order come from the
 * recorded graphics calls, so a test that reads the log restarts it just before the draw. Vertices
 * and texture coordinates are read from the quads themselves, which keep what the last draw wrote
 * into them. Tests that compare positions start from the identity matrix, so that a loaded matrix
 * holds nothing but the eye's own shifts.
 */
#include "runtime/lib/eye_draw.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "runtime/lib/face_draw_test_fixture.h"
#include "runtime/lib/face_grid.h"

namespace runtime {
namespace {

class EyeDrawTest : public test::SampleFaceTest {
protected:
    // Picks the model-view loads out of the log in call order, so an index stands for a step of
    // the draw. The records are copies and outlast a restart of the log.
    std::vector<GLCallRecord> matrices() const
    {
        std::vector<GLCallRecord> out;
        for (const GLCallRecord& call : log.calls)
            if (call.call == GLCall::loadModelViewMatrix)
                out.push_back(call);
        return out;
    }
};

// The centre snaps down to the texel grid; only the middle square follows
// the look target.
TEST_F(EyeDrawTest, DrawnEyeCentreSnapsAndOnlyTheEyeFollowsTheLook)
{
    test::FaceRecordSpec spec;
    spec.flags = 0;
    spec.chara = test::sampleDrawingChara();
    // Point 0 is the left eye's centre. Neither coordinate lies on a multiple of 1/512, so a draw
    // that skipped the snapping would fail.
    spec.chara.segment[CHARA_DRAWN_EYE_LAYOUT].points[0] = {0.3011f, 0.55f};
    test::RecordFace drawn;
    ASSERT_TRUE(drawn.make(spec, horrorExpressionTable));
    FaceModel* f = drawn.face.get();

    identityModelMatrix();
    startLog();
    const float look[3] = {0.1f, 0.0f, 0.7f};
    drawEyeAnime(f, ZU_SIDE_LEFT, look);

    // 512 * 0.3011 = 154.16 and 512 * 0.55 = 281.6 are cut to 154 and 281; rounding to the nearest
    // would give 282 for y.
    const float x = 4.0f * 0.30078125f - 2.0f; // 154 / 512
    const float y = 4.0f * (281.0f / 512.0f) - 2.0f;
    EXPECT_EQ(x, -0.796875f);
    const std::vector<GLCallRecord> loads = matrices();
    ASSERT_EQ(loads.size(), 4u);
    // Elements 12 to 14 hold the translation. Multiples of 1/512 are exact in a float, so these
    // compare exactly, while sums with 0.1 need a tolerance.
    EXPECT_EQ(loads[0].matrix[12], x);
    EXPECT_EQ(loads[0].matrix[13], y);
    EXPECT_EQ(loads[0].matrix[14], 0.0f);
    EXPECT_FLOAT_EQ(loads[1].matrix[12], x + 0.1f);
    EXPECT_EQ(loads[1].matrix[13], y);
    EXPECT_FLOAT_EQ(loads[1].matrix[14], 0.7f);
    // The highlight is back at the eye's centre, without the look target's shift.
    EXPECT_EQ(loads[2].matrix[12], x);
    EXPECT_EQ(loads[2].matrix[14], 0.0f);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The last load restores the matrix the caller had, so nothing drawn later inherits the eye's
    // position.
    EXPECT_THAT(loads[3].matrix, ::testing::ElementsAreArray(identity));

    std::vector<test::DrawStep> expected = {
        {f->eyeQuads[ZU_SIDE_LEFT][0], 100 + TEXTURE_LEYE_SHADOW, -1, false},
        {f->eyeQuads[ZU_SIDE_LEFT][2], 100 + TEXTURE_LEYE, -1, false},
        {f->eyeQuads[ZU_SIDE_LEFT][4], 100 + TEXTURE_LEYE_REFLECT, -1, false},
    };
    EXPECT_THAT(test::drawSteps(log), ::testing::ElementsAreArray(expected));
    const float square[12] = {-0.5f, 0.5f, 0, 0.5f, 0.5f, 0, -0.5f, -0.5f, 0, 0.5f, -0.5f, 0};
    EXPECT_THAT(std::vector<float>(f->eyeQuads[ZU_SIDE_LEFT][2]->vertices, f->eyeQuads[ZU_SIDE_LEFT][2]->vertices + 12),
        ::testing::ElementsAreArray(square));
}

TEST_F(EyeDrawTest, PhotoEyeDrawsItsItemsInSlotOrderAtTheirAlphas)
{
    TextureId items[kItemSlots] = {300, 301, 302, 303};
    TextureId highlight = 310;
    // Slot 0 is opaque, so the uncovered share is (1 - 1) * (1 - 0) * (1 - 0.5) * (1 - 0) = 0 and
    // no eye_base is drawn beneath the items. Slots 1 and 3 are skipped for their alpha of 0.
    const float alphas[kItemSlots] = {1.0f, 0.0f, 0.5f, 0.0f};
    for (int k = 0; k < kItemSlots; ++k) {
        itemTextureTables.eye.holders[k] = &items[k];
        itemTextureTables.eye.alpha[k] = alphas[k];
    }
    // The highlight sits on a slot with alpha 0 to show that it depends on its texture pointer
    // alone.
    eyeItemReflectTextures[1] = &highlight;
    const float look[3] = {0.02f, 0.0f, 0.3f};
    const float rotation[3] = {0, 0, 0};

    eyeItemSlotCount = 4;
    identityModelMatrix();
    startLog();
    drawEyePhoto(face, ZU_SIDE_RIGHT, look, rotation);
    std::vector<GLCallRecord> draws = log.draws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].texture, 300);
    EXPECT_EQ(draws[0].color[3], 1.0f);
    EXPECT_EQ(draws[1].texture, 302);
    EXPECT_EQ(draws[1].color[3], 0.5f);
    EXPECT_EQ(draws[0].mesh, face->eyeQuads[ZU_SIDE_RIGHT][0]);
    EXPECT_EQ(draws[2].texture, 310); // the highlight of slot 1, whatever its alpha
    EXPECT_FLOAT_EQ(draws[2].color[3], 0.7f);
    EXPECT_EQ(draws[2].mesh, face->eyeQuads[ZU_SIDE_RIGHT][4]);

    // Without item slots the face's own eye_base, once, and no highlight.
    eyeItemSlotCount = 0;
    startLog();
    drawEyePhoto(face, ZU_SIDE_RIGHT, look, rotation);
    draws = log.draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].texture, *face->textures[TEXTURE_EYE_BASE]);
    EXPECT_EQ(draws[0].color[3], 1.0f);
}

// The look target slides the texture inside the strip; the strip stays
// between the corners, 0.01 beyond each, and the left eye's is mirrored.
TEST_F(EyeDrawTest, PhotoEyeStripSpansTheCornersWhateverTheLook)
{
    CharaSegment& right = face->chara.segment[CHARA_EYE_RIGHT];
    right.points[0].x = 0.55f;
    right.points[3].x = 0.65f;
    const float rotation[3] = {0, 0, 0};
    struct Case {
        int32_t side;
        float centreX;
        float low, high; // covered x range
    };
    for (const Case c : {Case{ZU_SIDE_RIGHT, 0.6f, 0.54f, 0.66f}, Case{ZU_SIDE_LEFT, 0.4f, 0.36f, 0.44f}}) {
        std::vector<float> u0s;
        // These looks stay within the reach of both eyes, so they arrive unclamped. The left eye's
        // corners are 0.06 apart, or 0.24 drawing units, which allows 0.35 * 0.24 = 0.084
        // sideways; a larger value here would break the expected centre below.
        for (float lookX : {0.0f, 0.05f, -0.08f}) {
            const float look[3] = {lookX, 0.01f, 0.3f};
            identityModelMatrix();
            drawEyePhoto(face, c.side, look, rotation);
            const GridMesh* strip = face->eyeQuads[c.side][0];
            const float centre = toProjection(c.centreX) + lookX;
            // Vertices are relative to the shifted centre. Adding it back and undoing the
            // projection (4 * v - 2) gives the face coordinate: for the right eye's low edge, 0.55
            // - 0.01 = 0.54.
            EXPECT_NEAR((centre + strip->vertices[0] + 2.0f) / 4.0f, c.low, 1e-5f) << lookX;
            EXPECT_NEAR((centre + strip->vertices[3] + 2.0f) / 4.0f, c.high, 1e-5f) << lookX;
            const float u0 = strip->texCoords[0];
            const float u1 = strip->texCoords[2];
            if (c.side == ZU_SIDE_RIGHT)
                EXPECT_LT(u0, u1);
            else
                EXPECT_GT(u0, u1);
            u0s.push_back(u0);
        }
        // With the edges fixed, a moved look target must show up as a different u0.
        EXPECT_NE(u0s[0], u0s[1]);
        EXPECT_NE(u0s[1], u0s[2]);
    }
}

// A look target beyond the eye's reach carries the iris only to the reach:
// 0.35 of the eye's width sideways, 0.16 up or down.
TEST_F(EyeDrawTest, PhotoEyeLookStaysWithinTheEyesReach)
{
    CharaSegment& right = face->chara.segment[CHARA_EYE_RIGHT];
    right.points[0] = {0.55f, 0.6f};
    right.points[3] = {0.65f, 0.6f}; // 0.4 drawing units wide
    const float rotation[3] = {0, 0, 0};
    // Width 0.4 gives limits of 0.35 * 0.4 = 0.14 and 0.16 * 0.4 = 0.064. The cases lie inside the
    // limits, beyond them upwards and beyond them downwards.
    const struct {
        float look[3];
        float x, y;
    } cases[] = {
        {{0.02f, -0.01f, 0.3f}, 0.02f, -0.01f},
        {{0.15f, 0.15f, 0.3f}, 0.14f, 0.064f},
        {{-1.0f, -1.0f, 0.3f}, -0.14f, -0.064f},
    };
    for (const auto& c : cases) {
        const EyeLookTarget limited = photoEyeLook(face, ZU_SIDE_RIGHT, c.look);
        EXPECT_FLOAT_EQ(limited.x, c.x) << c.look[0];
        EXPECT_FLOAT_EQ(limited.y, c.y) << c.look[1];
        EXPECT_EQ(limited.z, 0.3f);

        // The strip is drawn around the limited target.
        identityModelMatrix();
        startLog();
        drawEyePhoto(face, ZU_SIDE_RIGHT, c.look, rotation);
        const std::vector<GLCallRecord> loads = matrices();
        ASSERT_FALSE(loads.empty());
        // The first load places the strip; the highlight's load comes later and leaves out the
        // look's x and y.
        EXPECT_FLOAT_EQ(loads[0].matrix[12], toProjection(face->chara.rEyeCentre.x) + c.x) << c.look[0];
        EXPECT_FLOAT_EQ(loads[0].matrix[13], toProjection(face->chara.rEyeCentre.y) + c.y) << c.look[1];
    }
}

} // namespace
} // namespace runtime
