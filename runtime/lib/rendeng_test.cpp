/*
 * Runs whole frames of a prepared sample face and checks them by what reaches GL and by the pixels
 * that come out. Most frame tests start the call log, draw once and compare the logged steps
 * (mesh, texture, stencil mode, depth test) with a list written out in drawing order, so a changed
 * order or mode fails even where the picture looks the same. Others drive the draw sequence, the
 * preparation and its failures, or the assertions directly. Draw levels, item tables, the eye
 * switch and the error code are process-wide, so a test must set the values it depends on before
 * it draws.
 */
#include "runtime/lib/rendeng.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "runtime/lib/eye_draw.h"
#include "runtime/lib/eyelid_draw.h"
#include "runtime/lib/face_draw_test_fixture.h"
#include "runtime/lib/face_grid.h"
#include "runtime/lib/face_mesh_draw.h"
#include "runtime/lib/failing_heap_test_util.h"
#include "runtime/lib/image_formats.h"

namespace runtime {
namespace {

using test::DrawStep;
using test::drawSteps;

// Stand-ins for layer records: the sequence only looks at the pointers.
HairLayer* fakeHair(int k)
{
    // The base keeps slot 0 from becoming a null pointer, which layerDrawSequence would take for
    // an empty slot. The addresses point at nothing and must not be dereferenced.
    return reinterpret_cast<HairLayer*>(uintptr_t(0x1000 + 16 * k));
}
BeardLayer* fakeBeard(int k)
{
    return reinterpret_cast<BeardLayer*>(uintptr_t(0x2000 + 16 * k));
}

TEST(LayerDrawSequenceTest, LevelsFirstThenBeardsBeforeHairsThenSlots)
{
    // Slots missing from the two level lists stay on level 0, so a case names only the levels it
    // changes.
    struct Case {
        std::vector<int> beards; // occupied slots
        std::vector<int> hairs;
        std::vector<std::pair<int, int>> beardLevels; // slot, level
        std::vector<std::pair<int, int>> hairLevels;
        std::vector<LayerDraw> expected;
    };
    // In the fifth case beard 1 is found on level 0, hair 0 on level 4 and beard 0 on level 8,
    // which gives beard 1, hair 0, beard 0. It also pins the upper bound: the level loop includes
    // kMaxDrawLevel, so level 8 is still drawn while the 9 of the last case is not.
    const std::vector<Case> cases = {
        {{}, {}, {}, {}, {}},
        // All on level 0: beards 0 to 7, then hairs 0 to 7.
        {{3}, {0}, {}, {}, {{true, 3}, {false, 0}}},
        {{5, 1}, {7, 2}, {}, {}, {{true, 1}, {true, 5}, {false, 2}, {false, 7}}},
        // A hair on a lower level comes before a beard on a higher one.
        {{3}, {0}, {{3, 2}}, {}, {{false, 0}, {true, 3}}},
        {{0, 1}, {0}, {{0, 8}}, {{0, 4}}, {{true, 1}, {false, 0}, {true, 0}}},
        // Levels outside 0..8 are never reached.
        {{0, 2}, {1}, {{0, 9}}, {{1, -1}}, {{true, 2}}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        // A new face for each case, so that no layer pointer of an earlier case takes part.
        auto face = std::make_unique<FaceModel>();
        for (int s : cases[c].beards)
            face->layers.beard[s] = fakeBeard(s);
        for (int s : cases[c].hairs)
            face->layers.hair[s] = fakeHair(s);
        // The draw orders are globals: without this reset, the levels of one case would carry over
        // into the next.
        std::fill(std::begin(beardDrawOrder), std::end(beardDrawOrder), 0);
        std::fill(std::begin(hairDrawOrder), std::end(hairDrawOrder), 0);
        for (auto [slot, level] : cases[c].beardLevels)
            beardDrawOrder[slot] = level;
        for (auto [slot, level] : cases[c].hairLevels)
            hairDrawOrder[slot] = level;
        LayerDraw sequence[kBeardSlots + kHairSlots];
        const int32_t count = layerDrawSequence(face.get(), sequence);
        // Stops the test on a wrong count, because the loop below indexes expected by count and
        // could otherwise read past its end.
        ASSERT_EQ(count, int32_t(cases[c].expected.size())) << "case " << c;
        for (int32_t k = 0; k < count; ++k) {
            EXPECT_EQ(sequence[k].beard, cases[c].expected[k].beard) << "case " << c << " entry " << k;
            EXPECT_EQ(sequence[k].slot, cases[c].expected[k].slot) << "case " << c << " entry " << k;
        }
    }
    // Back to the start values, since later tests in the same process draw with these orders too.
    std::fill(std::begin(beardDrawOrder), std::end(beardDrawOrder), 0);
    std::fill(std::begin(hairDrawOrder), std::end(hairDrawOrder), 0);
}

// Each EXPECT_DEATH statement runs in a child process, so the abort does not end the test. The
// substrings are the assertion's source text, spacing included: rewording or reformatting a
// ZU_ASSERT condition means changing its string here as well.
TEST(FaceDrawDeathTest, BrokenPreconditionsStopWithTheirAssertion)
{
    auto face = std::make_unique<FaceModel>();
    const float look[3] = {};
    const char* side = "(side == ZU_SIDE_RIGHT || side == ZU_SIDE_LEFT)";
    EXPECT_DEATH(drawEyeAnime(face.get(), 2, look), ::testing::HasSubstr(side));
    EXPECT_DEATH(drawEyelidMesh(face.get(), -1, nullptr, 0, 0, 0), ::testing::HasSubstr(side));
    // From here on the side is valid, and the calls stop at a check of the face's own data
    // instead: a face that was not loaded has no eye size and no eye contour points.
    EXPECT_DEATH(drawEyePhoto(face.get(), ZU_SIDE_LEFT, look, look), ::testing::HasSubstr("(chara->rEyeSize > 0.0f)"));
    EXPECT_DEATH(drawEyeShadowMesh(face.get(), ZU_SIDE_RIGHT, nullptr, 0, 0),
        ::testing::HasSubstr("(face->chara.rEyeFine.num > 2 && face->chara.lEyeFine.num > 2)"));
    EXPECT_DEATH(initEyelidMesh(face.get(), ZU_SIDE_RIGHT),
        ::testing::HasSubstr("(face->chara.rEyeFine.num >=4 && face->chara.lEyeFine.num >=4)"));
    // These three functions assert the same condition, so the function name in the message is what
    // tells them apart. The viewport size is valid here, which leaves the null face as the only
    // reason for zuDraw to stop.
    EXPECT_DEATH(zuDraw(nullptr, 0, 0, 1, 1), ::testing::HasSubstr("(face != NULL), function zuDraw"));
    EXPECT_DEATH(initFace(nullptr, 0), ::testing::HasSubstr("(face != NULL), function initFace"));
    EXPECT_DEATH(closeFace(nullptr), ::testing::HasSubstr("(face != NULL), function closeFace"));
}

class FrameTest : public test::SampleFaceTest {
protected:
    // Reads the id through the face's pointer, so the slot must be filled.
    int32_t texture(int32_t slot) const { return *face->textures[slot]; }

    // Teeth items in lower slot 0 and upper slot 1, with the face's own teeth
    // textures.
    void setTeethItems()
    {
        // Lower and upper items sit in different slots, so the loops in drawFaceGroup have to go
        // by each table's own holders. Any holder also makes wearsTeeth true, which adds the mouth
        // backing as the first draw of the frame.
        itemTextureTables.lowerTeeth.holders[0] = face->textures[TEXTURE_LOWER_TEETH];
        itemTextureTables.lowerTeeth.alpha[0] = 1.0f;
        itemTextureTables.upperTeeth.holders[1] = face->textures[TEXTURE_UPPER_TEETH];
        itemTextureTables.upperTeeth.alpha[1] = 1.0f;
    }

    int draw()
    {
        // zuDraw clears nothing itself. Depth and stencil values of the previous frame would
        // otherwise decide what this one shows.
        view.clear();
        return zuDraw(face, 0, 0, kViewSide, kViewSide);
    }
};

TEST_F(FrameTest, PhotoEyeFaceDrawsItsPartsInOrder)
{
    setTeethItems();
    startLog();
    ASSERT_EQ(draw(), 1);

    const int32_t lidTexture = texture(TEXTURE_FACE);
    const int32_t blurTexture = texture(TEXTURE_EYELID_BLUR);
    const int32_t shadow = texture(TEXTURE_SHADOW_EYELASH);
    // The expected list takes its first texture from this field, so it must hold a real texture,
    // or the comparison could match on kNoTexture.
    ASSERT_NE(face->socketTexture, kNoTexture) << "the hollow behind the teeth";
    // In each step the third value is the stencil mode (-1 where drawFaceGroup passes -1, 0 under
    // STENCIL_WRITE_ZERO) and the fourth is true for the depth-tested face mesh. The mouth mesh
    // comes up twice in the frame, here as the backing with the socket texture and near the end as
    // the lips. Although teeth are worn, the face mesh keeps TEXTURE_FACE; that holds while the
    // sample face has no openMouthFaceTexture.
    std::vector<DrawStep> expected = {
        {face->mouthMesh, int32_t(face->socketTexture), -1, false},
        {face->teethMesh, texture(TEXTURE_LOWER_TEETH), -1, false},
        {face->teethMesh, texture(TEXTURE_UPPER_TEETH), -1, false},
        {face->eyeQuads[ZU_SIDE_RIGHT][0], texture(TEXTURE_EYE_BASE), -1, false},
        {face->eyeShadowMeshes[ZU_SIDE_RIGHT], shadow, -1, false},
        {face->eyeQuads[ZU_SIDE_LEFT][0], texture(TEXTURE_EYE_BASE), -1, false},
        {face->eyeShadowMeshes[ZU_SIDE_LEFT], shadow, -1, false},
        {face->mouthLineMesh, shadow, -1, false},
        {face->faceMesh, lidTexture, 0, true},
    };
    // A grid with gridFlag set gives four passes, each drawing both lids before both blur bands.
    // That makes 16 steps between the 9 above and the 3 below, 28 in the frame.
    for (int pass = 0; pass < 4; ++pass) {
        expected.push_back({face->eyelidMeshes[ZU_SIDE_RIGHT], lidTexture, 0, false});
        expected.push_back({face->eyelidMeshes[ZU_SIDE_LEFT], lidTexture, 0, false});
        expected.push_back({face->eyelidBlurMeshes[ZU_SIDE_RIGHT], blurTexture, 0, false});
        expected.push_back({face->eyelidBlurMeshes[ZU_SIDE_LEFT], blurTexture, 0, false});
    }
    expected.push_back({face->mouthMesh, texture(TEXTURE_LIP_EYELASH), -1, false});
    expected.push_back({face->eyelashMeshes[ZU_SIDE_RIGHT], shadow, -1, false});
    expected.push_back({face->eyelashMeshes[ZU_SIDE_LEFT], shadow, -1, false});
    EXPECT_THAT(drawSteps(log), ::testing::ElementsAreArray(expected));

    // Every draw but the opaque hollow behind the teeth blends; the frame
    // starts with the viewport.
    const std::vector<GLCallRecord> draws = log.draws();
    // Draw 0 is the backing, the one draw made between switching blending off and on again, so the
    // expected flag is simply k > 0.
    for (size_t k = 0; k < draws.size(); ++k)
        EXPECT_EQ(draws[k].blend, k > 0) << "draw " << k;
    ASSERT_FALSE(log.calls.empty());
    EXPECT_EQ(log.calls.front().call, GLCall::setViewport);
    EXPECT_EQ(face->motion.eyeLook[ZU_SIDE_RIGHT].z, face->halfFaceScale);
    EXPECT_EQ(face->motion.eyeLook[ZU_SIDE_LEFT].z, face->halfFaceScale);
    EXPECT_EQ(face->vertices.current, face->vertices.buffers[0]);
}

// The first frame depends on the fixture having switched the photo eyes on; its steps then serve
// as the reference for the second.
TEST_F(FrameTest, PhotoEyesDisabledLeaveOutOnlyTheEyesAndTheirShadows)
{
    startLog();
    ASSERT_EQ(draw(), 1);
    std::vector<DrawStep> enabled = drawSteps(log);

    photoEyesEnabled = 0;
    startLog();
    ASSERT_EQ(draw(), 1);
    // Photo eyes use only quad 0 of each side, so these four meshes cover what the switch
    // controls. Comparing the complete remaining lists also shows that the order, textures and
    // modes of the other parts do not depend on the eyes.
    std::erase_if(enabled, [this](const DrawStep& step) {
        return step.mesh == face->eyeQuads[0][0] || step.mesh == face->eyeQuads[1][0] ||
            step.mesh == face->eyeShadowMeshes[0] || step.mesh == face->eyeShadowMeshes[1];
    });
    EXPECT_EQ(drawSteps(log), enabled);
}

TEST_F(FrameTest, AViewportWithoutPixelsDrawsNothing)
{
    // One case each for a zero width, a zero height and a negative width; the limit is below 1,
    // not just equal to 0.
    for (auto [width, height] : {std::pair{0, 480}, std::pair{320, 0}, std::pair{-5, 10}}) {
        startLog();
        // Reset in each round, so that the code set by the previous size cannot satisfy the check
        // below.
        runtimeErrorCode = ZU_ERROR_NONE;
        EXPECT_EQ(zuDraw(face, 0, 0, width, height), 0) << width << "x" << height;
        EXPECT_EQ(runtimeErrorCode, ZU_ERROR_BAD_ARGUMENT);
        // The size is checked before zuSetViewport, so not even the viewport call is logged.
        EXPECT_TRUE(log.calls.empty());
    }
}

// Only the lower teeth drop with the jaw; a slot without a holder is skipped.
TEST_F(FrameTest, LowerTeethDropWithTheJawUpperTeethStay)
{
    for (ItemTextureTable* table : {&itemTextureTables.lowerTeeth, &itemTextureTables.upperTeeth}) {
        // Empties both tables, so each round has a single item in a single table. The address in
        // `table` stays valid, because the assignment replaces the contents and not the object.
        itemTextureTables = {};
        TextureId** holders = table->holders;
        holders[2] = face->textures[TEXTURE_LOWER_TEETH];
        table->alpha[2] = 1.0f;
        face->expressions.weights[test::kScreamExpression] = 0.0f;
        ASSERT_EQ(draw(), 1);
        // The anchor's y with the scream at weight 0, the reference for both branches below.
        const float restCentreY = teethAnchorPoints[1];
        face->expressions.weights[test::kScreamExpression] = 1.0f;
        startLog();
        ASSERT_EQ(draw(), 1);
        // Without a real jaw drop, the equality expected of the upper teeth would prove nothing.
        ASSERT_GT(face->jawDrop, 0.0f);
        const bool lower = holders == itemTextureTables.lowerTeeth.holders;
        if (lower) {
            // Repeats the offset drawFaceGroup passes for lower items: the middle of the eye line
            // converted to the face, its y multiplied by jawDrop. The conversion here uses
            // faceRect itself where the drawing code uses the levelled rectangle, so the two must
            // agree in y to within the tolerance.
            Point2 point, scale;
            const Point2 eyeLine = {0.5f, 0.53f};
            convPoint(&kReferenceRect, &face->faceRect, &eyeLine, &point, &scale);
            EXPECT_NEAR(teethAnchorPoints[1], restCentreY + point.y * face->jawDrop, 1e-5f);
        } else {
            // Exact equality is right here: the upper offset is 0 or four times photoMouthTopLift,
            // and neither contains jawDrop.
            EXPECT_EQ(teethAnchorPoints[1], restCentreY);
        }
        const std::vector<GLCallRecord> draws = log.draws();
        // One teeth draw in the frame: the slots without a holder and the whole other table add
        // none.
        EXPECT_EQ(std::count_if(
                      draws.begin(), draws.end(), [this](const GLCallRecord& d) { return d.mesh == face->teethMesh; }),
            1);
    }
}

// A teeth item of a hidden parts set (alpha 0) is not drawn, yet its anchor
// points are placed as for a shown one.
TEST_F(FrameTest, AHiddenTeethItemPlacesItsAnchorsWithoutDrawing)
{
    setTeethItems();
    std::vector<float> shownAnchors;
    // The visible alpha comes first, because its anchors become the reference for the hidden
    // round.
    for (float alpha : {0.5f, 0.0f}) {
        itemTextureTables.lowerTeeth.alpha[0] = alpha;
        itemTextureTables.upperTeeth.alpha[1] = alpha;
        // Cleared before each frame, so the values compared below must have been written by that
        // frame and not left by the one before.
        std::fill(std::begin(teethAnchorPoints), std::end(teethAnchorPoints), 0.0f);
        startLog();
        ASSERT_EQ(draw(), 1);
        const std::vector<GLCallRecord> draws = log.draws();
        EXPECT_EQ(std::count_if(
                      draws.begin(), draws.end(), [this](const GLCallRecord& d) { return d.mesh == face->teethMesh; }),
            alpha > 0.0f ? 2 : 0)
            << "alpha " << alpha;
        const std::vector<float> anchors(std::begin(teethAnchorPoints), std::end(teethAnchorPoints));
        if (shownAnchors.empty())
            shownAnchors = anchors;
        EXPECT_EQ(anchors, shownAnchors) << "alpha " << alpha;
    }
    // Rules out that both rounds agreed merely because neither wrote an anchor.
    EXPECT_NE(shownAnchors, std::vector<float>(6, 0.0f));
}

// Teeth cells that see only clear texels are left out of the draw, and the
// frame stays the same to the byte. The picture's band of teeth, with a
// half-clear rim, starts on the first texel column and row of a cell, which
// the filter also reads from the cells before.
TEST_F(FrameTest, TeethLeaveOutTheirClearCellsWithoutChangingTheFrame)
{
    constexpr int kSide = 32;
    // Starts as clear texels throughout; only the band is filled in. Green rises by 4 a column,
    // from 152 at x 8 to 208 at x 22, so a sideways shift of the texture would change pixels as
    // well.
    std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4, 0);
    for (int y = 8; y <= 12; ++y) {
        for (int x = 8; x <= 22; ++x) {
            const bool rim = y == 8 || y == 12 || x == 8 || x == 22;
            const uint8_t texel[4] = {230, uint8_t(120 + 4 * x), 180, uint8_t(rim ? 120 : 255)};
            std::copy(texel, texel + 4, &rgba[(size_t(y) * kSide + x) * 4]);
        }
    }
    TextureId* teeth = uploadTexture(runtimeRenderContext, kSide, kSide, kImageFormatRgba, rgba.data());
    ASSERT_NE(teeth, nullptr);
    const uint32_t blank = teethCellsShowingNothing(rgba.data(), kSide, kSide);
    // With no blank cell found, the trimmed frame would be the same draw as the whole one and the
    // comparison would be empty.
    ASSERT_NE(blank, 0u);
    itemTextureTables.lowerTeeth.holders[0] = teeth;
    itemTextureTables.upperTeeth.holders[1] = teeth;
    face->expressions.weights[test::kScreamExpression] = 1.0f;

    // Draws the frame with the teeth at `alpha` (upper ones at 0.6 of it)
    // and the cells given as blank; returns its pixels and the teeth's index count.
    const auto frame = [&](float alpha, uint32_t blankCells) {
        // The two items get different alphas, so trimming is also checked on teeth that are only
        // partly opaque.
        itemTextureTables.lowerTeeth.alpha[0] = alpha;
        itemTextureTables.upperTeeth.alpha[1] = 0.6f * alpha;
        itemTextureTables.lowerTeeth.blankCells[0] = blankCells;
        itemTextureTables.upperTeeth.blankCells[1] = blankCells;
        startLog();
        EXPECT_EQ(draw(), 1);
        // Sums over the draws of the teeth mesh, so both items count and the rest of the frame
        // does not.
        int32_t indices = 0;
        for (const GLCallRecord& d : log.draws())
            indices += d.mesh == face->teethMesh ? d.indexCount : 0;
        return std::pair{view.present()->pixels, indices};
    };
    // Three frames that differ only in the teeth: all cells, without the blank cells, and not
    // drawn at all. The last one proves that the teeth are visible in the picture; otherwise equal
    // pixels would say nothing about the trimming.
    const auto [whole, wholeIndices] = frame(1.0f, 0);
    const auto [trimmed, trimmedIndices] = frame(1.0f, blank);
    const auto [hidden, hiddenIndices] = frame(0.0f, 0);
    EXPECT_TRUE(whole != hidden) << "the teeth show in the frame";
    EXPECT_TRUE(trimmed == whole) << "the same pixels";
    // Untrimmed, each of the two items draws every cell with six indices.
    EXPECT_EQ(wholeIndices, 2 * 6 * kTeethCells);
    EXPECT_GT(trimmedIndices, 0);
    EXPECT_LT(trimmedIndices, wholeIndices);
    // The test uploaded this texture itself, so it also deletes it, after the last frame that
    // samples it.
    deleteTexture(teeth);
}

TEST_F(FrameTest, PreparingAgainRebuildsTheSameFace)
{
    const GridMesh* before = face->faceMesh;
    ASSERT_NE(before, nullptr);
    const size_t field = size_t(gridVertexCount()) * kDeltaFloatsPerVertex;
    // Copied before the second preparation, which writes into the same array. initFace zeroes each
    // field before calcFactor adds into it; without that the parts added to would come out doubled
    // here.
    const std::vector<float> scream(
        face->expressions.deltas[test::kScreamExpression], face->expressions.deltas[test::kScreamExpression] + field);
    const float pivot[2] = {face->headPivot[0], face->headPivot[1]};
    ASSERT_EQ(zuPrepareFace(face), 1);
    // Compared exactly: the same inputs run through the same arithmetic must give the same floats.
    EXPECT_EQ(std::vector<float>(face->expressions.deltas[test::kScreamExpression],
                  face->expressions.deltas[test::kScreamExpression] + field),
        scream);
    EXPECT_EQ(face->headPivot[0], pivot[0]);
    EXPECT_EQ(face->headPivot[1], pivot[1]);
    ASSERT_EQ(draw(), 1);
}

class OnePassFrameTest : public FrameTest {
protected:
    const GridSpec* gridSpec() const override
    {
        // Static because a pointer to it is returned. The 0 ends up as faceGrid.gridFlag, which
        // makes drawFaceGroup run one lid pass instead of four and skip the blur bands.
        static const GridSpec spec = {48, 48, 0};
        return &spec;
    }
};

TEST_F(OnePassFrameTest, EachLidOnceWithTheFirstSampleAndNoBlurBand)
{
    // The first braces are the samples, the second their weights. All four differ, so a pass using
    // the wrong entry would show in its alpha.
    face->motion.eyelidCurves[0] = {{0.3f, 0.4f, 0.5f, 0.6f}, {1.0f, 0.7f, 0.49f, 0.343f}};
    std::vector<const GridMesh*> lids;
    std::vector<float> alphas;
    for (const GLCallRecord& draw : stretchedLidPasses()) {
        lids.push_back(draw.mesh);
        alphas.push_back(draw.color[3]);
    }
    // The face has photo eyes and blur meshes, yet the bands also need gridFlag, so neither mesh
    // may turn up.
    for (const GLCallRecord& draw : log.draws()) {
        EXPECT_NE(draw.mesh, face->eyelidBlurMeshes[0]);
        EXPECT_NE(draw.mesh, face->eyelidBlurMeshes[1]);
    }
    EXPECT_THAT(lids, ::testing::ElementsAre(face->eyelidMeshes[0], face->eyelidMeshes[1]));
    // The lid at the first weight.
    EXPECT_FLOAT_EQ(alphas[0], 1.0f);
}

TEST_F(FrameTest, DrawnEyeFaceAddsEyebrowsHairAndLowerLidLines)
{
    test::FaceRecordSpec spec;
    // Bit 0 clear means drawn eyes, which switches the frame to drawEyeAnime and adds the eyebrow,
    // hair and lower lid line steps.
    spec.flags = 0;
    spec.chara = test::sampleDrawingChara();
    test::RecordFace drawn;
    ASSERT_TRUE(drawn.make(spec, horrorExpressionTable));
    FaceModel* f = drawn.face.get();
    startLog();
    ASSERT_EQ(zuDraw(f, 0, 0, kViewSide, kViewSide), 1);

    // The made face has no real textures; its slots are known by the id 100 + slot.
    const auto name = [&](int32_t slot) { return 100 + slot; };
    std::vector<DrawStep> expected;
    for (int32_t side : {ZU_SIDE_RIGHT, ZU_SIDE_LEFT}) {
        const bool right = side == ZU_SIDE_RIGHT;
        // Drawn eyes use quads 0, 2 and 4 for shadow, eye and reflection. They carry stencil mode
        // 1, and the face mesh then writes 0 where it covers them.
        expected.push_back({f->eyeQuads[side][0], name(right ? TEXTURE_REYE_SHADOW : TEXTURE_LEYE_SHADOW), 1, false});
        expected.push_back({f->eyeQuads[side][2], name(right ? TEXTURE_REYE : TEXTURE_LEYE), 1, false});
        expected.push_back({f->eyeQuads[side][4], name(right ? TEXTURE_REYE_REFLECT : TEXTURE_LEYE_REFLECT), 1, false});
    }
    expected.push_back({f->mouthLineMesh, name(TEXTURE_SHADOW_EYELASH), -1, false});
    expected.push_back({f->faceMesh, name(TEXTURE_FACE), 0, true});
    // Four passes as for photo eyes, but only the lids: the blur bands are left to photo-eye
    // faces.
    for (int pass = 0; pass < 4; ++pass) {
        expected.push_back({f->eyelidMeshes[0], name(TEXTURE_FACE), 0, false});
        expected.push_back({f->eyelidMeshes[1], name(TEXTURE_FACE), 0, false});
    }
    expected.push_back({f->mouthMesh, name(TEXTURE_LIP_EYELASH), -1, false});
    // The eyebrows draw the face mesh a second time with the vertices this frame already posed,
    // hence the identity matrix in drawEyebrowGroup. This time it is not depth-tested.
    expected.push_back({f->faceMesh, name(TEXTURE_EYEBROW), -1, false});
    expected.push_back({f->faceOverlayMesh, name(TEXTURE_HAIR), 3, false});
    expected.push_back({f->eyelidMeshes[0], name(TEXTURE_LIP_EYELASH), -1, false});
    expected.push_back({f->eyelidMeshes[1], name(TEXTURE_LIP_EYELASH), -1, false});
    expected.push_back({f->eyelashMeshes[0], name(TEXTURE_SHADOW_EYELASH), -1, false});
    expected.push_back({f->eyelashMeshes[1], name(TEXTURE_SHADOW_EYELASH), -1, false});
    EXPECT_THAT(drawSteps(log), ::testing::ElementsAreArray(expected));
    // buildMeshes makes the eye shadow and blur meshes for photo eyes only, so on this face the
    // pointers stay null and releasing them must cope with that.
    EXPECT_EQ(f->eyeShadowMeshes[0], nullptr);
    EXPECT_EQ(f->eyelidBlurMeshes[0], nullptr);
}

// Layers run the groups in their own order; a layer naming a missing map is
// skipped, and after every layer the face mesh draws from buffer 0 again.
TEST_F(FrameTest, LayersRunTheirGroupsInTheirOrder)
{
    test::FaceRecordSpec spec;
    spec.chara = test::sampleDrawingChara();
    // The first three arguments are kind, map index and draw mode. Kinds 0 to 2 select a group,
    // higher ones go to drawMeshLayer. There mode 2 means the overlay mesh, 0 the current vertex
    // buffer, and any other mode is itself the buffer index, as with the 3 below.
    spec.layers = {
        test::makeLayer(4, 3, 2, 1.0f, 0.5f), // overlay mesh layer
        test::makeLayer(0, 0, 0, 1.0f, 1.0f), // the face group
        test::makeLayer(5, 1, 1, 1.0f, 1.0f), // map 1 does not exist: skipped
        test::makeLayer(6, 0, 3, 1.0f, 1.0f), // face mesh from buffer 3
        test::makeLayer(2, 0, 0, 1.0f, 1.0f), // hair and lashes
    };
    test::RecordFace layered;
    ASSERT_TRUE(layered.make(spec, horrorExpressionTable));
    FaceModel* f = layered.face.get();
    startLog();
    ASSERT_EQ(zuDraw(f, 0, 0, kViewSide, kViewSide), 1);
    // The fourth layer switched to buffer 3, and drawLayers must switch back after it.
    EXPECT_EQ(f->vertices.current, f->vertices.buffers[0]);

    std::vector<DrawStep> steps = drawSteps(log);
    ASSERT_GE(steps.size(), 4u);
    // Layer textures are known by 200 + kind, so 204 is the layer of kind 4.
    EXPECT_EQ(steps.front(), (DrawStep{f->faceOverlayMesh, 204, 0, false}));
    // The face group follows; the face mesh layer comes after its lips.
    const auto lips =
        std::find_if(steps.begin(), steps.end(), [f](const DrawStep& s) { return s.mesh == f->mouthMesh; });
    // No teeth are worn, so there is no backing and the first use of the mouth mesh is the lips.
    ASSERT_NE(lips, steps.end());
    EXPECT_EQ(*(lips + 1), (DrawStep{f->faceMesh, 206, 0, true}));
    // The lash group keeps the stencil mode the mesh layer left.
    EXPECT_EQ(*(lips + 2), (DrawStep{f->eyelashMeshes[0], 102, 0, false}));
    // 205 would be the texture of the layer with the missing map.
    EXPECT_EQ(std::count_if(steps.begin(), steps.end(), [](const DrawStep& s) { return s.texture == 205; }), 0);
}

TEST_F(FrameTest, EveryFailedAllocationOfThePreparationIsReportedAndReleased)
{
    test::FaceRecordSpec spec;
    spec.chara = test::sampleDrawingChara();
    // Both kinds of eyes, since photo eyes need extra meshes and therefore have more points at
    // which the preparation can fail.
    for (int flags : {1, 0}) {
        spec.flags = flags;
        test::RecordFace made;
        ASSERT_TRUE(made.make(spec, horrorExpressionTable));
        FaceModel* f = made.face.get();
        // Count the allocations of a whole preparation, then fail each in turn.
        test::FailingHeap::remaining = 1 << 30;
        // `remaining` counts down with each allocation from a budget too large to run out, so the
        // difference is the number initFace needs. The face is closed inside the scope as well, so
        // meshes made on the counting heap are also released on it.
        int allocations = 0;
        {
            test::FailingHeapScope scope;
            closeFace(f);
            ASSERT_EQ(initFace(f, flags), 1);
            allocations = (1 << 30) - test::FailingHeap::remaining;
            closeFace(f);
        }
        ASSERT_GT(allocations, 20);
        for (int k = 0; k < allocations; ++k) {
            test::FailingHeapScope scope;
            test::FailingHeap::live.clear();
            // Lets k allocations succeed and the next one fail: k = 0 stops the preparation at its
            // first allocation, the last k at its final one.
            test::FailingHeap::remaining = k;
            runtimeErrorCode = ZU_ERROR_NONE;
            EXPECT_EQ(initFace(f, flags), 0) << "allocation " << k;
            EXPECT_EQ(runtimeErrorCode, ZU_ERROR_NO_MEMORY) << "allocation " << k;
            // A failed initFace leaves the meshes made so far in the face. closeFace has to
            // release those and pass over the ones still null, after which no allocation may be
            // live.
            closeFace(f);
            EXPECT_TRUE(test::FailingHeap::live.empty()) << "allocation " << k;
        }
        // After all those failures the same face can still be prepared, now with the ordinary
        // heap.
        ASSERT_EQ(initFace(f, flags), 1);
    }
}

// Eye items cover the eye only together. While they fade in at a change's
// start (all at alpha 0 for its first fifth) or two parts sets cross-fade,
// the share they leave uncovered shows the face's own eye, so the eyes stay
// as light as with one item at full alpha; only items that vanish (a
// spinning head) leave hollow sockets. The items here are the face's own
// eye picture, so any darkening comes from what lies beneath them.
TEST_F(FrameTest, EyeItemsFadingInOrCrossFadingLeaveNoDarkSocket)
{
    // Averages 7 x 7 pixels around the eye centre.
    constexpr int kBox = 3;
    const auto eyeLuminance = [&](const os::GLSurface& frame, Point2 centre) {
        // The golden framing: the view shows x 0.25 .. 0.75 and y 0.2 .. 0.7.
        const int cx = int(-kViewSide / 2 + 2 * kViewSide * centre.x);
        // Rows are counted from the other end than the face's y: y 0.2 falls on row kViewSide - 1,
        // and larger y on smaller rows.
        const int cy = kViewSide - 1 - int(-kViewSide * 2 / 5 + 2 * kViewSide * centre.y);
        double sum = 0;
        int n = 0;
        for (int y = cy - kBox; y <= cy + kBox; ++y) {
            for (int x = cx - kBox; x <= cx + kBox; ++x, ++n) {
                const uint8_t* p = frame.pixel(x, y);
                // The usual luma weights for red, green and blue; they add up to 1, so white gives
                // 255.
                sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            }
        }
        return sum / n;
    };
    eyeItemSlotCount = 2;
    itemTextureTables.eye.holders[0] = face->textures[TEXTURE_EYE_BASE];
    itemTextureTables.eye.holders[1] = face->textures[TEXTURE_EYE_BASE];
    // The results go out through the array because ASSERT_NE can only be used in a function that
    // returns void.
    const auto drawEyes = [&](float a, float b, int32_t hollow, double luminance[2]) {
        itemTextureTables.eye.alpha[0] = a;
        itemTextureTables.eye.alpha[1] = b;
        eyeItemsHollow = hollow;
        const os::GLSurface* frame = drawAndPresent(-kViewSide / 2, -kViewSide * 2 / 5, 2 * kViewSide, 2 * kViewSide);
        ASSERT_NE(frame, nullptr);
        luminance[0] = eyeLuminance(*frame, face->chara.rEyeCentre);
        luminance[1] = eyeLuminance(*frame, face->chara.lEyeCentre);
    };
    double full[2];
    drawEyes(1, 0, 0, full);
    ASSERT_GT(std::min(full[0], full[1]), 40.0) << "the eye picture is light enough to see a socket against";

    // Two items at 0.5 laid over each other cover 1 - 0.5 x 0.5 = 0.75 of the eye, and 0.2 with
    // 0.8 cover 0.84. Were the socket dark behind them, the eyes would fall to about those shares,
    // well under the 0.95 asked for. The hollow case is the reverse: the eye must lose at least 40
    // percent of its light.
    const struct {
        const char* what;
        float a, b;
        int32_t hollow;
        double least, most; // against one item at full alpha
    } cases[] = {
        {"the change's first fifth", 0.0f, 0.0f, 0, 0.95, 1.05},
        {"items fading in", 0.15f, 0.0f, 0, 0.95, 1.05},
        {"parts sets half way through a cross-fade", 0.5f, 0.5f, 0, 0.95, 1.05},
        {"parts sets late in a cross-fade", 0.2f, 0.8f, 0, 0.95, 1.05},
        {"eyes vanishing while the head spins", 0.0f, 0.0f, 1, 0.0, 0.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        double eyes[2];
        drawEyes(c.a, c.b, c.hollow, eyes);
        for (int side : {0, 1}) {
            EXPECT_GE(eyes[side], c.least * full[side]) << "eye " << side;
            EXPECT_LE(eyes[side], c.most * full[side]) << "eye " << side;
        }
    }
}

// Golden images of the sample face: at rest, screaming, and in mid-blink.
class GoldenFrameTest : public FrameTest {
protected:
    // The middle of the face (x 0.25 to 0.75, y 0.2 to 0.7) fills the view, so
    // eyes and mouth cover enough pixels for a lid or lip out of place to
    // show.
    void expectMatchesGolden(const std::string& name)
    {
        // The viewport is twice the view in each direction and shifted, so only the middle part of
        // the frame lands in the picture.
        test::expectMatchesGolden(
            drawAndPresent(-kViewSide / 2, -kViewSide * 2 / 5, 2 * kViewSide, 2 * kViewSide), name);
    }
};

TEST_F(GoldenFrameTest, FaceAtRest)
{
    // Sets both curves completely, so the image does not depend on the fixture's lids. Each weight
    // is 0.7 of the one before: 0.7, 0.49, 0.343.
    for (EyelidCurve& curve : face->motion.eyelidCurves)
        curve = {{0, 0, 0, 0}, {1.0f, 0.7f, 0.49f, 0.343f}};
    expectMatchesGolden("face_rest");
}

TEST_F(GoldenFrameTest, ScreamAtWeightOne)
{
    // The open mouth is thus compared with its teeth and the dark backing behind them.
    setTeethItems();
    face->expressions.weights[test::kScreamExpression] = 1.0f;
    expectMatchesGolden("face_scream");
}

TEST_F(GoldenFrameTest, MidBlink)
{
    // Four different samples, so the passes do not coincide: the lid is drawn at 0.5 with full
    // weight, then at 0.45, 0.4 and 0.35 ever fainter. A lost or reordered pass changes the
    // picture.
    for (EyelidCurve& curve : face->motion.eyelidCurves)
        curve = {{0.5f, 0.45f, 0.4f, 0.35f}, {1.0f, 0.7f, 0.49f, 0.343f}};
    expectMatchesGolden("face_blink");
}

} // namespace
} // namespace runtime
