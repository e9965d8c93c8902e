#include "runtime/lib/eye_draw.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "runtime/lib/face_grid.h"
#include "runtime/lib/face_items.h"
#include "runtime/lib/gl_backend.h"
#include "runtime/lib/image_formats.h"
#include "runtime/lib/model_matrix.h"

namespace runtime {

namespace {

constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kQuadTexCoords[8] = {0, 1, 1, 1, 0, 0, 1, 0};

// Drawn eyes: the eye centres lie on the face texture's texels.
constexpr float kTexelsPerUnit = 512.0f;

// Photo eyes, in units of the eye size: the item strip's half width and half
// height.
constexpr float kStripHalfWidth = 18.0f;
constexpr float kStripHalfHeight = 10.0f;
// How far beyond each eye corner the strip is drawn (face units).
constexpr float kCornerMargin = 0.01f;
// The highlight's shift by the head turn and its alpha.
constexpr float kHighlightShift = 0.1f;
constexpr float kHighlightAlpha = 0.7f;

// The hollow socket: dark flesh, darker towards the middle.
constexpr int32_t kSocketWidth = 8;
constexpr int32_t kSocketHeight = 4;

float snapToTexel(float v)
{
    return std::trunc(kTexelsPerUnit * v) / kTexelsPerUnit;
}

float sinDegrees(float degrees)
{
    return static_cast<float>(std::sin(static_cast<double>(degrees) * std::numbers::pi / 180.0));
}

void translateModel(float x, float y, float z)
{
    multModelMatrix(0, 0, 0, 0, 0, 0, x, y, z);
    applyModelMatrix();
}

void drawTexturedQuad(GridMesh* quad, const TextureId* texture, float x0, float x1, float y0, float y1)
{
    setGridMeshColor(runtimeRenderContext, quad, kWhite);
    bindTexture(runtimeRenderContext, texture);
    drawQuad(quad, x0, x1, y0, y1);
}

} // namespace

const TextureId* hollowTexture(FaceModel* face)
{
    if (face->socketTexture != kNoTexture)
        return &face->socketTexture;
    uint8_t pixels[kSocketWidth * kSocketHeight * 4];
    for (int32_t y = 0; y < kSocketHeight; ++y) {
        for (int32_t x = 0; x < kSocketWidth; ++x) {
            const float across = std::fabs((static_cast<float>(x) + 0.5f) / kSocketWidth - 0.5f) * 2.0f;
            const float depth = 1.0f - across * across;
            uint8_t* p = pixels + (y * kSocketWidth + x) * 4;
            p[0] = static_cast<uint8_t>(std::lround(60.0f - 30.0f * depth));
            p[1] = static_cast<uint8_t>(std::lround(20.0f - 10.0f * depth));
            p[2] = static_cast<uint8_t>(std::lround(22.0f - 11.0f * depth));
            p[3] = 255;
        }
    }
    uploadTextureInto(
        runtimeRenderContext, &face->socketTexture, kSocketWidth, kSocketHeight, kImageFormatRgba, pixels);
    return &face->socketTexture;
}

void drawQuad(GridMesh* mesh, float x0, float x1, float y0, float y1)
{
    float* v = mesh->vertices;
    const float corners[12] = {x0, y0, 0, x1, y0, 0, x0, y1, 0, x1, y1, 0};
    std::copy(corners, corners + 12, v);
    drawGridMeshDepth(runtimeRenderContext, mesh, false);
}

void drawEyeAnime(FaceModel* face, int32_t side, const float look[3])
{
    ZU_ASSERT(face != NULL);
    ZU_ASSERT(side == ZU_SIDE_RIGHT || side == ZU_SIDE_LEFT);
    const bool right = side == ZU_SIDE_RIGHT;
    // Segment 10 holds the left eye centre at point 0 and the right at point 1.
    const Point2 centre = face->chara.segment[CHARA_DRAWN_EYE_LAYOUT].points[right ? 1 : 0];
    const float x = toProjection(snapToTexel(centre.x));
    const float y = toProjection(snapToTexel(centre.y));
    GridMesh* const* quads = face->eyeQuads[side];

    pushModelMatrix();
    translateModel(x, y, 0);
    drawTexturedQuad(
        quads[0], face->textures[right ? TEXTURE_REYE_SHADOW : TEXTURE_LEYE_SHADOW], -0.5f, 0.5f, 0.5f, -0.5f);
    translateModel(look[0], look[1], look[2]);
    drawTexturedQuad(quads[2], face->textures[right ? TEXTURE_REYE : TEXTURE_LEYE], -0.5f, 0.5f, 0.5f, -0.5f);
    popModelMatrix();
    translateModel(x, y, 0);
    drawTexturedQuad(
        quads[4], face->textures[right ? TEXTURE_REYE_REFLECT : TEXTURE_LEYE_REFLECT], -0.5f, 0.5f, 0.5f, -0.5f);
    popModelMatrix();
    applyModelMatrix();
}

EyeLookTarget photoEyeLook(const FaceModel* face, int32_t side, const float look[3])
{
    ZU_ASSERT(face != NULL);
    ZU_ASSERT(side == ZU_SIDE_RIGHT || side == ZU_SIDE_LEFT);
    const CharaSegment& eye = face->chara.segment[side == ZU_SIDE_RIGHT ? CHARA_EYE_RIGHT : CHARA_EYE_LEFT];
    // The corners' distance in drawing units (the projection is 4 face widths).
    const float width = toProjection(std::hypot(eye.points[3].x - eye.points[0].x, eye.points[3].y - eye.points[0].y)) -
        toProjection(0.0f);
    // Behind glasses the opening does not follow the glance (the lens stays
    // put, expression_deform.h): the iris keeps to the middle of it.
    const float reach = face->lidUnderLens[side] ? kLensLookShare * width : width;
    const float across = kPhotoLookAcross * reach, upDown = kPhotoLookUpDown * reach;
    return {std::clamp(look[0], -across, across), std::clamp(look[1], -upDown, upDown), look[2]};
}

void drawEyePhoto(FaceModel* face, int32_t side, const float lookTarget[3], const float rotation[3])
{
    ZU_ASSERT(face != NULL);
    ZU_ASSERT(side == ZU_SIDE_RIGHT || side == ZU_SIDE_LEFT);
    const FaceChara* chara = &face->chara;
    ZU_ASSERT(chara->rEyeSize > 0.0f);
    ZU_ASSERT(chara->lEyeSize > 0.0f);
    RenderContext* context = runtimeRenderContext;
    const bool right = side == ZU_SIDE_RIGHT;
    const float size = right ? chara->rEyeSize : chara->lEyeSize;
    const Point2 centre = right ? chara->rEyeCentre : chara->lEyeCentre;
    const CharaSegment& eye = chara->segment[right ? CHARA_EYE_RIGHT : CHARA_EYE_LEFT];
    const Point2 inner = eye.points[0];
    const Point2 outer = eye.points[3];
    const EyeLookTarget limited = photoEyeLook(face, side, lookTarget);
    const float look[3] = {limited.x, limited.y, limited.z};

    // The strip is 36 eye sizes wide around the look target; the left eye's
    // runs the other way, so its texture comes out mirrored. Of the strip only
    // the part between the corners, with a margin, is drawn.
    const float halfWidth = (right ? kStripHalfWidth : -kStripHalfWidth) * size;
    const float centreX = toProjection(centre.x) + look[0];
    const float stripLeft = centreX - halfWidth;
    const float lowX = right ? inner.x - kCornerMargin : outer.x - kCornerMargin;
    const float highX = right ? outer.x + kCornerMargin : inner.x + kCornerMargin;
    const float u0 = (toProjection(lowX) - stripLeft) / (2.0f * halfWidth);
    const float u1 = (toProjection(highX) - stripLeft) / (2.0f * halfWidth);
    const float texCoords[8] = {u0, 1, u1, 1, u0, 0, u1, 0};
    const float x0 = halfWidth * (2.0f * u0 - 1.0f);
    const float x1 = halfWidth * (2.0f * u1 - 1.0f);
    const float y0 = kStripHalfHeight * size;
    const float y1 = -kStripHalfHeight * size;
    GridMesh* strip = face->eyeQuads[side][0];
    GridMesh* highlight = face->eyeQuads[side][4];
    const int32_t slots = std::min(eyeItemSlotCount, kItemSlots);

    pushModelMatrix();
    translateModel(centreX, toProjection(centre.y) + look[1], look[2]);
    if (slots >= 1) {
        // Items blended one over another leave the share prod(1 - alpha) of
        // the eye uncovered: the face's own eye while they fade in or two
        // parts sets cross-fade, the hollow socket while they vanish; never
        // what lies behind the face. (A hollow under items fading in darkened
        // the eyes at every change's start.)
        float uncovered = 1.0f;
        for (int32_t k = 0; k < slots; ++k)
            uncovered *= 1.0f - std::clamp(itemTextureTables.eye.alpha[k], 0.0f, 1.0f);
        if (uncovered > 0.0f) {
            setGridMeshColor(context, strip, kWhite);
            bindTexture(context, eyeItemsHollow ? hollowTexture(face) : face->textures[TEXTURE_EYE_BASE]);
            setGridMeshTexCoords(context, strip, texCoords);
            drawQuad(strip, x0, x1, y0, y1);
        }
        for (int32_t k = 0; k < slots; ++k) {
            const float alpha = itemTextureTables.eye.alpha[k];
            if (alpha == 0.0f)
                continue;
            const float color[4] = {1.0f, 1.0f, 1.0f, alpha};
            setGridMeshColor(context, strip, color);
            bindTexture(context, itemTextureTables.eye.holders[k]);
            setGridMeshTexCoords(context, strip, texCoords);
            drawQuad(strip, x0, x1, y0, y1);
        }
    } else {
        setGridMeshColor(context, strip, kWhite);
        bindTexture(context, face->textures[TEXTURE_EYE_BASE]);
        setGridMeshTexCoords(context, strip, texCoords);
        drawQuad(strip, x0, x1, y0, y1);
    }
    popModelMatrix();

    // The highlights stay upright on screen and shift a little as the head
    // turns.
    multModelMatrix(0, 0, 0, 0, 0, -rotation[2], toProjection(centre.x) + kHighlightShift * sinDegrees(rotation[1]),
        toProjection(centre.y) - kHighlightShift * sinDegrees(rotation[0]), look[2]);
    applyModelMatrix();
    if (slots >= 1) {
        const float factor = right ? 0.5f : -0.5f;
        const float color[4] = {1.0f, 1.0f, 1.0f, kHighlightAlpha};
        for (int32_t k = 0; k < slots; ++k) {
            if (!eyeItemReflectTextures[k])
                continue;
            setGridMeshColor(context, highlight, color);
            setGridMeshTexCoords(context, highlight, texCoords);
            bindTexture(context, eyeItemReflectTextures[k]);
            drawQuad(highlight, factor * (2.0f * u0 - 1.0f), factor * (2.0f * u1 - 1.0f), 0.5f, -0.5f);
        }
    }
    popModelMatrix();
    applyModelMatrix();
}

int initEyeQuads(FaceModel* face)
{
    ZU_ASSERT(face != NULL);
    for (int k = 0; k < kEyeQuads; ++k) {
        for (int side : {ZU_SIDE_RIGHT, ZU_SIDE_LEFT}) {
            GridMesh* quad = createGridMesh(runtimeRenderContext, 1, 1, false);
            if (!quad) {
                runtimeErrorCode = ZU_ERROR_NO_MEMORY;
                return 0;
            }
            setGridMeshTexCoords(runtimeRenderContext, quad, kQuadTexCoords);
            face->eyeQuads[side][k] = quad;
        }
    }
    return 1;
}

} // namespace runtime
