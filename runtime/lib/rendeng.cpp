#include "runtime/lib/rendeng.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/lib/expression_deform.h"
#include "runtime/lib/eye_draw.h"
#include "runtime/lib/eyelid_draw.h"
#include "runtime/lib/face_grid.h"
#include "runtime/lib/face_items.h"
#include "runtime/lib/face_layers.h"
#include "runtime/lib/face_mesh_draw.h"
#include "runtime/lib/gl_backend.h"
#include "runtime/lib/model_matrix.h"

namespace runtime {

int32_t photoEyesEnabled = 0;
int32_t beardDrawOrder[kBeardSlots] = {};
int32_t hairDrawOrder[kHairSlots] = {};

namespace {

constexpr int kBlinkPasses = 4;
// Depths of the teeth items in front of the face (in faceScale).
constexpr float kLowerTeethDepth = -0.08f;
constexpr float kUpperTeethDepth = -0.02f;
// The head is drawn this much lower than its position says.
constexpr float kHeadDrop = 0.01f;
// Texels of the face texture at or below this alpha (the openings and the
// faintest part of their soft edges) are not drawn at all.
constexpr float kSeeThroughAlpha = 0.1f;
// Mesh layers are drawn this far apart in depth (faceScale / 255 units).
constexpr float kLayerDepthStep = 0.0625f;
// The head pivots at this point of the reference layout.
constexpr Point2 kHeadPivotPoint = {0.5f, 0.25f};
// A photo laid over a depth map shows a head turned or nodded only so far
// before its far side folds under and its near side stretches into streaks,
// and tilted only so far before the picture around it tears: turns about x
// and y approach the first limit, tilts about z the second, in degrees.
constexpr float kShownTurnLimit = 22.0f;
constexpr float kShownTiltLimit = 30.0f;

enum : int32_t { LAYER_FACE = 0, LAYER_EYEBROWS = 1, LAYER_HAIR_AND_LASHES = 2 };
enum : int32_t { DRAW_MODE_CURRENT = 0, DRAW_MODE_OVERLAY = 2 };

bool hasPhotoEyes(const FaceModel* face)
{
    return (face->modelFlags & 1) != 0;
}

void setModes(bool blend, int32_t stencil)
{
    setBlendMode(runtimeRenderContext, blend, 0.0f);
    setStencilMode(runtimeRenderContext, stencil);
}

void setIdentityModelMatrix()
{
    setModelMatrix(0, 0, 0, 0, 0, 0, 0, 0, kModelDepthOffset);
    applyModelMatrix();
}

// The head rotation the frame shows: each angle eased towards its limit
// (about the same while it stays well below it).
void shownHeadRotation(const float rotation[3], float shown[3])
{
    const float limits[3] = {kShownTurnLimit, kShownTurnLimit, kShownTiltLimit};
    for (int k = 0; k < 3; ++k)
        shown[k] = limits[k] * std::tanh(rotation[k] / limits[k]);
}

bool wearsTeeth()
{
    for (int32_t slot = 0; slot < kItemSlots; ++slot) {
        if (itemTextureTables.lowerTeeth.holders[slot] || itemTextureTables.upperTeeth.holders[slot])
            return true;
    }
    return false;
}

// Teeth items, eyes, mouth line, face mesh, eyelids, lips.
void drawFaceGroup(FaceModel* face, const float headTurn[3])
{
    RenderContext* context = runtimeRenderContext;
    const EyeMouthRect& reference = face->referenceRect;
    const Point2 eyeLineMiddle = {
        (reference.rTop.x + reference.lTop.x) * 0.5f, (reference.rTop.y + reference.lTop.y) * 0.5f};
    // The teeth are sized on the face as if its mouth line were level; they
    // are laid along that line (drawTeethItem).
    const EyeMouthRect levelled = levelledRect(face->faceRect, face->chara.mouthCentre);
    Point2 point;
    Point2 scale;
    convPoint(&face->referenceRect, &levelled, &eyeLineMiddle, &point, &scale);
    const float teethScale[2] = {scale.x, scale.y};
    // Wearing teeth, the mouth covers the photo's own open mouth (its
    // teeth and dark inside), and the upper teeth hang from the upper lip
    // above it: the photo's teeth never show above the items' teeth.
    const bool coverPhotoMouth = wearsTeeth() && face->openMouthFaceTexture != kNoTexture;
    const float upperTeethLift = coverPhotoMouth ? 4.0f * face->photoMouthTopLift : 0.0f;
    if (wearsTeeth()) {
        // Behind the teeth, the mouth's dark inside: what shows of the
        // opening beyond the items is never the black behind the face.
        setBlendMode(context, false, 0.0f);
        drawMouthBacking(face, hollowTexture(face));
        setBlendMode(context, true, 0.0f);
    }
    for (int32_t slot = 0; slot < kItemSlots; ++slot) {
        if (itemTextureTables.lowerTeeth.holders[slot])
            drawTeethItem(
                face, TEETH_LOWER, slot, teethScale, point.y * face->jawDrop, kLowerTeethDepth * face->faceScale);
    }
    for (int32_t slot = 0; slot < kItemSlots; ++slot) {
        if (itemTextureTables.upperTeeth.holders[slot])
            drawTeethItem(face, TEETH_UPPER, slot, teethScale, upperTeethLift, kUpperTeethDepth * face->faceScale);
    }

    EyeLookTarget* look = face->motion.eyeLook;
    look[ZU_SIDE_RIGHT].z = face->halfFaceScale;
    look[ZU_SIDE_LEFT].z = face->halfFaceScale;
    const EyelidCurve* curves = face->motion.eyelidCurves;
    const float* closure = face->motion.eyelidClosure;
    if (!hasPhotoEyes(face)) {
        setStencilMode(context, STENCIL_WRITE_ONE);
        for (int32_t side : {ZU_SIDE_RIGHT, ZU_SIDE_LEFT})
            drawEyeAnime(face, side, &look[side].x);
    } else if (photoEyesEnabled) {
        for (int32_t side : {ZU_SIDE_RIGHT, ZU_SIDE_LEFT}) {
            if (face->eyeHidden[side])
                continue;
            drawEyePhoto(face, side, &look[side].x, headTurn);
            drawEyeShadowMesh(
                face, side, face->textures[TEXTURE_SHADOW_EYELASH], curves[side].samples[0], closure[side]);
        }
    }

    setStencilMode(context, -1);
    drawMouthLineMesh(face, face->textures[TEXTURE_SHADOW_EYELASH]);
    // The face's see-through eye and mouth openings write no depth: where a
    // turning head folds the face over itself, an opening in front would
    // otherwise keep the face behind it from being drawn and show the black
    // behind the face.
    setBlendMode(context, true, kSeeThroughAlpha);
    setStencilMode(context, STENCIL_WRITE_ZERO);
    drawFaceMesh(
        face, coverPhotoMouth ? &face->openMouthFaceTexture : face->textures[TEXTURE_FACE], 0, 0.0f, 1.0f, 1.0f);
    setModes(true, STENCIL_WRITE_ZERO);

    // A fast blink leaves fading copies of the lid: one pass per blink sample.
    // An eye behind dark lenses shows no lid: the photo's glass stays.
    const int passes = faceGrid.gridFlag ? kBlinkPasses : 1;
    for (int p = 0; p < passes; ++p) {
        for (int32_t side : {ZU_SIDE_RIGHT, ZU_SIDE_LEFT}) {
            if (!face->eyeHidden[side])
                drawEyelidMesh(face, side, face->textures[TEXTURE_FACE], curves[side].samples[p],
                    curves[side].weights[p], closure[side]);
        }
        if (faceGrid.gridFlag && hasPhotoEyes(face)) {
            for (int32_t side : {ZU_SIDE_RIGHT, ZU_SIDE_LEFT}) {
                if (!face->eyeHidden[side])
                    drawEyelidBlurMesh(face, side, face->textures[TEXTURE_EYELID_BLUR], curves[side].samples[p],
                        curves[side].weights[p], closure[side]);
            }
        }
    }
    for (int32_t side : {ZU_SIDE_RIGHT, ZU_SIDE_LEFT}) {
        if (!face->eyeHidden[side])
            drawClosedLid(face, side, curves[side].samples[0], closure[side]);
    }

    setStencilMode(context, -1);
    drawMouthMesh(face,
        coverPhotoMouth && face->openMouthLipTexture != kNoTexture ? &face->openMouthLipTexture
                                                                   : face->textures[TEXTURE_LIP_EYELASH]);
    if (face->layers.extraBeard)
        drawBeardLayer(face->layers.extraBeard, face, -1);
}

// Drawn eyes only: the face mesh again, as this frame posed it, with the
// eyebrow texture.
void drawEyebrowGroup(FaceModel* face)
{
    if (hasPhotoEyes(face))
        return;
    pushModelMatrix();
    setIdentityModelMatrix();
    bindTexture(runtimeRenderContext, face->textures[TEXTURE_EYEBROW]);
    drawGridMesh(runtimeRenderContext, face->faceMesh);
    popModelMatrix();
    applyModelMatrix();
}

// Drawn eyes: the hair texture where the eyes left no mark and the lower
// lid lines; every face: the lash shadows.
void drawHairAndLashGroup(FaceModel* face)
{
    const EyelidCurve* curves = face->motion.eyelidCurves;
    const float* closure = face->motion.eyelidClosure;
    if (!hasPhotoEyes(face)) {
        setStencilMode(runtimeRenderContext, STENCIL_INSIDE_ZERO);
        drawFaceOverlayMesh(face, face->textures[TEXTURE_HAIR], 2, 0.0f, 1.0f, 1.0f);
        setStencilMode(runtimeRenderContext, -1);
        for (int32_t side : {ZU_SIDE_RIGHT, ZU_SIDE_LEFT})
            drawEyelidMesh(face, side, face->textures[TEXTURE_LIP_EYELASH], curves[side].samples[0],
                curves[side].weights[0], closure[side]);
    }
    for (int32_t side : {ZU_SIDE_RIGHT, ZU_SIDE_LEFT}) {
        if (!face->eyeHidden[side])
            drawMatugeMesh(face, side, face->textures[TEXTURE_SHADOW_EYELASH], curves[side].samples[0],
                curves[side].weights[0], closure[side]);
    }
}

// Glasses, then the beard and hair layers level by level, then the extra hair.
void drawFinalGroup(FaceModel* face)
{
    setBlendMode(runtimeRenderContext, true, 0.0f);
    if (face->layers.glasses)
        drawGlassesLayer(face->layers.glasses, face);
    LayerDraw sequence[kBeardSlots + kHairSlots];
    const int32_t count = layerDrawSequence(face, sequence);
    for (int32_t k = 0; k < count; ++k) {
        if (sequence[k].beard)
            drawBeardLayer(face->layers.beard[sequence[k].slot], face, sequence[k].slot);
        else
            drawHairLayer(face->layers.hair[sequence[k].slot], face);
    }
    if (face->layers.extraHair)
        drawHairLayer(face->layers.extraHair, face);
}

void drawMeshLayer(FaceModel* face, int32_t index)
{
    const FaceLayer& layer = face->layers.entries[index];
    const float depthOffset = static_cast<float>(index) * face->faceScale / 255.0f * kLayerDepthStep;
    setModes(true, STENCIL_WRITE_ZERO);
    const TextureId* texture = face->layerTextures[layer.kind];
    if (layer.drawMode == DRAW_MODE_OVERLAY) {
        drawFaceOverlayMesh(face, texture, layer.mapIndex, depthOffset, layer.headFollow, layer.alpha);
        return;
    }
    if (layer.drawMode != DRAW_MODE_CURRENT)
        face->vertices.current = face->vertices.buffers[layer.drawMode];
    drawFaceMesh(face, texture, layer.mapIndex, depthOffset, layer.headFollow, layer.alpha);
}

void drawLayers(FaceModel* face, const float headTurn[3])
{
    for (int32_t i = 0; i < face->layers.count; ++i) {
        const FaceLayer& layer = face->layers.entries[i];
        if (layer.enabled && face->vertices.maps[layer.mapIndex]) {
            switch (layer.kind) {
            case LAYER_FACE:
                drawFaceGroup(face, headTurn);
                break;
            case LAYER_EYEBROWS:
                drawEyebrowGroup(face);
                break;
            case LAYER_HAIR_AND_LASHES:
                drawHairAndLashGroup(face);
                break;
            default:
                drawMeshLayer(face, i);
                break;
            }
        }
        face->vertices.current = face->vertices.buffers[0];
    }
}

void releaseMesh(GridMesh*& mesh)
{
    freeGridMesh(runtimeRenderContext, mesh);
    zuFree(mesh);
    mesh = nullptr;
}

void releaseMeshes(FaceModel* face)
{
    for (GridMesh** mesh :
        {&face->faceMesh, &face->mouthMesh, &face->faceOverlayMesh, &face->teethMesh, &face->mouthLineMesh})
        releaseMesh(*mesh);
    for (GridMesh*(&quads)[kEyeQuads] : face->eyeQuads)
        for (GridMesh*& quad : quads)
            releaseMesh(quad);
    for (int32_t side : {ZU_SIDE_RIGHT, ZU_SIDE_LEFT}) {
        releaseMesh(face->eyelidMeshes[side]);
        releaseMesh(face->eyeShadowMeshes[side]);
        releaseMesh(face->eyelashMeshes[side]);
        releaseMesh(face->eyelidBlurMeshes[side]);
    }
}

int buildMeshes(FaceModel* face)
{
    if (!initFaceMesh(face) || !initMouthMesh(face) || !initEyelidMesh(face, ZU_SIDE_RIGHT) ||
        !initEyelidMesh(face, ZU_SIDE_LEFT) || !initTeethMesh(face) || !initMouthLineMesh(face) ||
        !initEyeQuads(face) || !initMatugeMesh(face, ZU_SIDE_RIGHT) || !initMatugeMesh(face, ZU_SIDE_LEFT))
        return 0;
    if (hasPhotoEyes(face) &&
        (!initEyeShadowMesh(face) || !initEyelidBlurMesh(face, ZU_SIDE_RIGHT) ||
            !initEyelidBlurMesh(face, ZU_SIDE_LEFT)))
        return 0;
    return 1;
}

} // namespace

int32_t layerDrawSequence(const FaceModel* face, LayerDraw sequence[kBeardSlots + kHairSlots])
{
    int32_t count = 0;
    bool beardDone[kBeardSlots] = {};
    bool hairDone[kHairSlots] = {};
    for (int32_t level = 0; level <= kMaxDrawLevel; ++level) {
        for (int32_t s = 0; s < kBeardSlots; ++s) {
            if (beardDone[s] || beardDrawOrder[s] != level)
                continue;
            beardDone[s] = true;
            if (face->layers.beard[s])
                sequence[count++] = {true, s};
        }
        for (int32_t s = 0; s < kHairSlots; ++s) {
            if (hairDone[s] || hairDrawOrder[s] != level)
                continue;
            hairDone[s] = true;
            if (face->layers.hair[s])
                sequence[count++] = {false, s};
        }
    }
    return count;
}

int initFace(FaceModel* face, int32_t flags)
{
    ZU_ASSERT(face != NULL);
    // Preparing a face again starts from nothing.
    releaseMeshes(face);
    face->modelFlags = flags;
    face->referenceRect = kReferenceRect;
    if (hasPhotoEyes(face))
        initThisRectPhoto(&face->chara, &face->faceRect);
    else
        initThisRectDrawn(&face->chara, &face->faceRect);

    if (!buildMeshes(face))
        return 0;

    const size_t fieldFloats = static_cast<size_t>(gridVertexCount()) * kDeltaFloatsPerVertex;
    for (int32_t i = 0; i < face->expressions.count; ++i) {
        // calcFactor adds into part of the field, which must start at zero.
        std::fill_n(face->expressions.deltas[i], fieldFloats, 0.0f);
        calcFactor(&face->expressions.records[i], &face->animRect, &face->faceRect, face->expressions.deltas[i]);
        swingJawAboutEars(face, &face->expressions.records[i], face->expressions.deltas[i]);
        keepLensesWhole(face, face->expressions.deltas[i]);
    }

    Point2 pivot;
    Point2 scale;
    convPoint(&face->referenceRect, &face->faceRect, &kHeadPivotPoint, &pivot, &scale);
    face->headPivot[0] = toProjection(pivot.x);
    face->headPivot[1] = toProjection(pivot.y);
    return 1;
}

int zuDraw(FaceModel* face, int32_t x, int32_t y, int32_t width, int32_t height)
{
    ZU_ASSERT(face != NULL);
    ZU_ASSERT(face->faceMesh != NULL); // prepared with initFace
    if (width < 1 || height < 1) {
        runtimeErrorCode = ZU_ERROR_BAD_ARGUMENT;
        return 0;
    }
    RenderContext* context = runtimeRenderContext;
    zuSetViewport(context, x, y, width, height);
    setModes(true, -1);

    calcExprGain(face->expressions.weights, face->expressions.records, face->expressions.count, face->expressions.gains,
        &face->jawDrop);
    if (face->layers.count >= 1)
        deformGridWithLayers(face, face->expressions.gains);
    else
        deformGrid(face, face->expressions.gains);

    float turn[3];
    shownHeadRotation(face->motion.headRotation, turn);
    setModelMatrix(face->headPivot[0], face->headPivot[1], face->headPivot[2], turn[0], turn[1], turn[2],
        face->motion.headPosition[0], face->motion.headPosition[1] - kHeadDrop,
        static_cast<double>(face->motion.headPosition[2]) + kModelDepthOffset);
    applyModelMatrix();

    if (face->layers.count >= 1) {
        drawLayers(face, turn);
    } else {
        drawFaceGroup(face, turn);
        drawEyebrowGroup(face);
        drawHairAndLashGroup(face);
    }
    drawFinalGroup(face);
    restoreTextureModulation(context);
    return 1;
}

void closeFace(FaceModel* face)
{
    ZU_ASSERT(face != NULL);
    if (faceAlphaMask)
        releaseFaceAlphaMask();
    releaseMeshes(face);
    deleteTextureIn(&face->closedLidTexture);
    deleteTextureIn(&face->skinMaskTexture);
    deleteTextureIn(&face->socketTexture);
    deleteTextureIn(&face->openMouthFaceTexture);
    deleteTextureIn(&face->openMouthLipTexture);
}

} // namespace runtime
