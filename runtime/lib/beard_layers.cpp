#include "runtime/lib/glasses.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/detect/image_draw.h"
#include "runtime/lib/face_grid.h"
#include "runtime/lib/gl_backend.h"
#include "runtime/lib/layer_buffers.h"

// Beard layers: an image laid over the face grid itself, fitted by the
// face's anchors (glasses.h).

namespace runtime {

using namespace layer_buffers;

namespace {

// Replaces a layer map's copy of its width x height bytes and its zeroed
// per-vertex buffer. Ensures: true; or false with both unchanged and
// runtimeErrorCode 3.
bool replaceMapBuffers(const uint8_t* source, int32_t width, int32_t height, uint8_t** bytes, float** values)
{
    uint8_t* copy = copyBytes(source, static_cast<size_t>(width) * static_cast<size_t>(height));
    auto* zeroed = allocateZeroed<float>(vertexCount());
    if (!copy || !zeroed) {
        zuFree(copy);
        zuFree(zeroed);
        runtimeErrorCode = ZU_ERROR_NO_MEMORY;
        return false;
    }
    zuFree(*bytes);
    zuFree(*values);
    *bytes = copy;
    *values = zeroed;
    return true;
}

// The bilinear sample at (x, y) of a size x size map, each coordinate
// limited to [0, size - 2] (so the cell's far corner lies in the map).
inline float sampleClamped(const uint8_t* map, int32_t size, float x, float y)
{
    const float limit = static_cast<float>(size - 2);
    x = clampFloat(x, 0.0f, limit);
    y = clampFloat(y, 0.0f, limit);
    const float cx = std::trunc(x);
    const float cy = std::trunc(y);
    return bilinear(map, size, static_cast<int32_t>(cx), static_cast<int32_t>(cy), x - cx, y - cy);
}

// The byte of a width x height map at column trunc(width u) and row
// trunc(height v), both kept inside the map.
inline uint8_t mapByteAt(const LayerMap& map, float u, float v)
{
    const auto index = [](float t, int32_t size) {
        const float position = clampFloat(std::trunc(static_cast<float>(size) * t), 0.0f, static_cast<float>(size - 1));
        return static_cast<int32_t>(position);
    };
    return map.bytes[static_cast<size_t>(index(v, map.height)) * map.width + index(u, map.width)];
}

// The beard fit divides by the anchors' height differences and by the jaw
// crossings' distances from the centre (and by values between them).
bool beardAnchorsAreSound(const FaceAnchors& a)
{
    const float s = a.xScale;
    return differ(a.mouthY, a.chinY) && differ(a.eyeY, a.mouthY) && differ((a.eyeY - a.chinY) * a.yExtension, 0.0f) &&
        sameSide(s * (a.x1 - a.centreX), s * (a.x2 - a.centreX)) &&
        sameSide(s * (a.x3 - a.centreX), s * (a.x4 - a.centreX));
}

void freeBeardBuffers(BeardLayer* layer)
{
    release(layer->u);
    release(layer->v);
    for (LayerMap& map : layer->maps) {
        release(map.values);
        release(map.bytes);
    }
    release(layer->followMap);
    release(layer->follow);
    if (layer->mesh) {
        freeGridMesh(runtimeRenderContext, layer->mesh);
        release(layer->mesh);
    }
}

// The picture's features laid on the face's own: the side fit alone puts a
// picture's eyes and mouth where a face of the reference proportions has
// them, so on other faces the holes a skin leaves for the eyes and the mouth
// missed them and showed the photo's skin beside an eye or the lips. The
// fit is moved at the face's eye centres and mouth centre by what it misses
// there and smoothly less away from them (a sum of bell curves kFeatureReach
// of the face's eye distance wide, weighted so that each feature lands
// exactly). The mouth's corners are left to the sides' fit: laid on a small
// mouth's corners too, the picture's cheeks were drawn in towards the mouth.
constexpr float kFeatureReach = 0.6f;
constexpr int kFeatures = 3;

class FeatureCorrection {
public:
    // `faceAt` are the face's features (levelled), `missed` how far the fit
    // places each from the picture's; no correction for an eye distance of 0.
    FeatureCorrection(const Point2 faceAt[kFeatures], const Point2 missed[kFeatures], float eyeDistance)
    {
        m_width = 2.0f * kFeatureReach * kFeatureReach * eyeDistance * eyeDistance;
        if (!(m_width > 0.0f))
            return;
        // Gaussian elimination with partial pivoting on [G | missed].
        double m[kFeatures][kFeatures + 2];
        for (int i = 0; i < kFeatures; ++i) {
            m_at[i] = faceAt[i];
            for (int j = 0; j < kFeatures; ++j)
                m[i][j] = bell(faceAt[i], faceAt[j]);
            m[i][kFeatures] = missed[i].x;
            m[i][kFeatures + 1] = missed[i].y;
        }
        for (int c = 0; c < kFeatures; ++c) {
            int pivot = c;
            for (int r = c + 1; r < kFeatures; ++r)
                if (std::abs(m[r][c]) > std::abs(m[pivot][c]))
                    pivot = r;
            if (std::abs(m[pivot][c]) < 1e-6)
                return;
            std::swap(m[c], m[pivot]);
            for (int r = 0; r < kFeatures; ++r) {
                if (r == c)
                    continue;
                const double f = m[r][c] / m[c][c];
                for (int k = c; k < kFeatures + 2; ++k)
                    m[r][k] -= f * m[c][k];
            }
        }
        for (int i = 0; i < kFeatures; ++i)
            m_weight[i] = {
                static_cast<float>(m[i][kFeatures] / m[i][i]), static_cast<float>(m[i][kFeatures + 1] / m[i][i])};
        m_sound = true;
    }

    Point2 at(Point2 p) const
    {
        Point2 sum = {0.0f, 0.0f};
        if (!m_sound)
            return sum;
        for (int k = 0; k < kFeatures; ++k) {
            const float b = static_cast<float>(bell(p, m_at[k]));
            sum.x += b * m_weight[k].x;
            sum.y += b * m_weight[k].y;
        }
        return sum;
    }

private:
    double bell(Point2 p, Point2 q) const
    {
        const float dx = p.x - q.x, dy = p.y - q.y;
        return std::exp(-static_cast<double>(dx * dx + dy * dy) / m_width);
    }

    Point2 m_at[kFeatures] = {};
    Point2 m_weight[kFeatures] = {};
    float m_width = 0.0f;
    bool m_sound = false;
};

// Beard fit: the texture coordinate of every face grid vertex, worked out
// in the face's levelled frame.
void fitBeardCoordinates(BeardLayer* layer, const FaceAnchors& a)
{
    const LayerControl& c = layer->control;
    const float cx = a.centreX;
    const float yC = a.chinY;
    const float yM = a.mouthY;
    const float yE = a.eyeY;
    const float f = a.xScale * (a.x1 - cx);
    const float h = a.xScale * (a.x2 - cx);
    const float d = a.xScale * (a.x3 - cx);
    const float g = a.xScale * (a.x4 - cx);
    const float e = (yE - yC) * a.yExtension;
    const float A = c.chinY;
    const float B1 = c.mouthY;
    const float B2 = c.eyeY;
    const float T = c.topY;
    const float lc = c.centreX;
    const float H0 = A + (B1 - A) * (0.0f - yC) / (yM - yC);
    // The picture's point for a levelled face point.
    const auto fit = [&](float X, float Y) {
        const float L = A + (B1 - A) * (Y - yC) / (yM - yC);
        const float t = (Y - yM) / (yE - yM);
        const float dX = X - cx;
        const bool right = X >= cx;
        float u;
        float v;
        if (Y < yM) {
            v = Y < yC && !(H0 > 0.0f) ? A * Y / yC : L;
            u = right ? (c.rightMouthX - lc) * dX / h : (c.leftMouthX - lc) * dX / d;
        } else if (Y < yE) {
            v = B1 + (B2 - B1) * t;
            u = right ? (c.rightMouthX + (c.rightEyeX - c.rightMouthX) * t - lc) * dX / (h + (f - h) * t)
                      : (c.leftMouthX + (c.leftEyeX - c.leftMouthX) * t - lc) * dX / (d + (g - d) * t);
        } else {
            v = B2 + (T - B2) * (Y - yE) / e;
            u = right ? (c.rightEyeX - lc) * dX / f : (c.leftEyeX - lc) * dX / g;
        }
        return Point2{lc + u - a.xOffset, v - a.yOffset};
    };
    const Point2 features[kFeatures] = {a.rightEye, a.leftEye, a.mouth};
    const Point2 pictured[kFeatures] = {c.rightEye, c.leftEye, c.mouth};
    Point2 missed[kFeatures];
    for (int k = 0; k < kFeatures; ++k) {
        const Point2 fitted = fit(features[k].x, features[k].y);
        missed[k] = {pictured[k].x - a.xOffset - fitted.x, pictured[k].y - a.yOffset - fitted.y};
    }
    const float eyeDistance = std::hypot(a.rightEye.x - a.leftEye.x, a.rightEye.y - a.leftEye.y);
    const FeatureCorrection correction(features, missed, c.hasFeatures ? eyeDistance : 0.0f);
    const int32_t columns = faceGrid.columns;
    for (int32_t i = 0; i <= faceGrid.rows; ++i) {
        for (int32_t j = 0; j <= columns; ++j) {
            const size_t vertex = static_cast<size_t>(i) * (columns + 1) + j;
            const Point2 q = levelledPoint(a, {faceGrid.columnPositions[j], faceGrid.rowPositions[i]});
            const Point2 uv = fit(q.x, q.y);
            const Point2 move = correction.at(q);
            layer->u[vertex] = uv.x + move.x;
            layer->v[vertex] = uv.y + move.y;
        }
    }
}

// Draws only the beard's grid cells that see its picture.
void keepCoveredCells(BeardLayer* layer)
{
    uint8_t keep[kMaxGridCells * kMaxGridCells];
    coveredCells(layer->coverage, layer->u, layer->v, 1, keep);
    keepGridMeshCells(layer->mesh, keep);
}

// Beard fit: the follow weights and the map values at each vertex's
// texture coordinate, then the coordinates into the mesh.
void sampleBeardMaps(BeardLayer* layer, FaceModel* face)
{
    const size_t count = vertexCount();
    if (layer->hasFollowMap) {
        const float last = static_cast<float>(layer->followMapSize - 1);
        for (size_t k = 0; k < count; ++k)
            layer->follow[k] =
                sampleClamped(layer->followMap, layer->followMapSize, layer->u[k] * last, layer->v[k] * last) / 255.0f;
    }
    for (int32_t index = 0; index < BEARD_MAP_COUNT; ++index) {
        LayerMap& map = layer->maps[index];
        if (!map.bytes)
            continue;
        for (size_t k = 0; k < count; ++k) {
            const float byte = mapByteAt(map, layer->u[k], layer->v[k]);
            map.values[k] = index == BEARD_MAP_DEPTH ? map.scale * 2.0f * byte / 255.0f - map.scale : byte / 255.0f;
        }
    }
    // The mesh takes (u, v) pairs, interleaved in the face's work array.
    float* texCoords = face->vertices.scratch;
    for (size_t k = 0; k < count; ++k) {
        texCoords[2 * k] = layer->u[k];
        texCoords[2 * k + 1] = layer->v[k];
    }
    setGridMeshTexCoords(runtimeRenderContext, layer->mesh, texCoords);
    keepCoveredCells(layer);
}

} // namespace

BeardLayer* createBeardLayerFromText(const char* text)
{
    LayerText parsed;
    if (!parseLayerText(text, &parsed)) {
        runtimeErrorCode = ZU_ERROR_BAD_ARGUMENT;
        return nullptr;
    }
    auto* layer = allocateZeroed<BeardLayer>(1);
    if (!layer) {
        runtimeErrorCode = ZU_ERROR_NO_MEMORY;
        return nullptr;
    }
    const size_t count = vertexCount();
    layer->u = allocate<float>(count);
    layer->v = allocate<float>(count);
    if (layer->u && layer->v)
        layer->mesh = createGridMesh(runtimeRenderContext, faceGrid.columns, faceGrid.rows, false);
    if (!layer->mesh) {
        freeBeardBuffers(layer);
        zuFree(layer);
        runtimeErrorCode = ZU_ERROR_NO_MEMORY;
        return nullptr;
    }
    layer->text = parsed;
    deriveLayerControl(parsed, &layer->control);
    layer->alpha = 1.0f;
    layer->followMapSize = kDefaultFollowMapSize;
    return layer;
}

BeardLayer* zuCreateBeardLayerWithMap(int32_t width, int32_t height, int32_t, const uint8_t* rgba,
    const uint8_t* depthMap, int32_t depthWidth, int32_t depthHeight, const uint8_t* followMap, int32_t followWidth,
    int32_t followHeight, const char* text, TextureId* holder, RenderContext* context)
{
    BeardLayer* layer = createBeardLayerFromText(text);
    if (!layer)
        return nullptr;
    const bool mapsKept = (!followMap || setBeardFollowMap(layer, followMap, followWidth, followHeight)) &&
        (!depthMap ||
            setBeardMap(layer, BEARD_MAP_DEPTH, depthWidth, depthHeight, depthMap, faceLandmarkCache.faceScale));
    if (!mapsKept) {
        zuDeleteBeardLayer(layer);
        return nullptr;
    }
    createTextureRgba(width, height, rgba, context, holder);
    setBeardLayerTexture(layer, 0, holder);
    measureCoverage(&layer->coverage, rgba + 3, 4, width, height);
    return layer;
}

BeardLayer* zuCreateBeardLayer(int32_t width, int32_t height, int32_t unused, const uint8_t* rgba,
    const uint8_t* depthMap, int32_t depthWidth, int32_t depthHeight, const char* text, TextureId* holder,
    RenderContext* context)
{
    return zuCreateBeardLayerWithMap(
        width, height, unused, rgba, depthMap, depthWidth, depthHeight, nullptr, 0, 0, text, holder, context);
}

int setBeardLayerTexture(BeardLayer* layer, int32_t slot, TextureId* holder)
{
    return setLayerTexture(layer, slot, holder);
}

int setBeardFollowMap(BeardLayer* layer, const uint8_t* bytes, int32_t width, int32_t height)
{
    if (!bytes || width != height || width < 2) {
        runtimeErrorCode = ZU_ERROR_BAD_ARGUMENT;
        return 0;
    }
    if (!replaceMapBuffers(bytes, width, height, &layer->followMap, &layer->follow))
        return 0;
    layer->followMapSize = width;
    layer->hasFollowMap = 1;
    return 1;
}

int setBeardMap(BeardLayer* layer, int32_t index, int32_t width, int32_t height, const uint8_t* bytes, float scale)
{
    if (index < 0 || index >= BEARD_MAP_COUNT || !bytes || width < 1 || height < 1) {
        runtimeErrorCode = ZU_ERROR_BAD_ARGUMENT;
        return 0;
    }
    LayerMap& map = layer->maps[index];
    if (!replaceMapBuffers(bytes, width, height, &map.bytes, &map.values))
        return 0;
    map.width = width;
    map.height = height;
    map.scale = scale;
    return 1;
}

int zuAttachBeardLayer(int32_t slot, FaceModel* face, BeardLayer* layer)
{
    ZU_ASSERT(slot >= 0 && slot < kBeardSlots);
    ZU_ASSERT(face != NULL);
    if (layer) {
        FaceAnchors anchors;
        if (!computeFaceAnchors(face, &anchors) || !beardAnchorsAreSound(anchors)) {
            runtimeErrorCode = ZU_ERROR_BAD_MODEL;
            return 0;
        }
        face->layers.beardFit = anchors;
        fitBeardCoordinates(layer, anchors);
        sampleBeardMaps(layer, face);
    }
    face->layers.beard[slot] = layer;
    return 1;
}

void zuDeleteBeardLayer(BeardLayer* layer)
{
    if (!layer)
        return;
    deleteTextureIn(layer->texture);
    freeBeardBuffers(layer);
    zuFree(layer);
}

void zuDeleteBeardLayerWithTexture(BeardLayer* layer, TextureId* holder)
{
    deleteTextureIn(holder);
    if (!layer)
        return;
    freeBeardBuffers(layer);
    zuFree(layer);
}

} // namespace runtime
