#include "runtime/lib/glasses.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/detect/image_draw.h"
#include "runtime/lib/face_grid.h"
#include "runtime/lib/gl_backend.h"

namespace runtime {

namespace {

// The jaw line is sampled this many times a segment (s = 0, 0.01, ..., 0.99).
constexpr int kJawSamplesPerSegment = 100;
// The chin is the mean of these two jaw points.
constexpr int kChinPoints[2] = {6, 7};
constexpr int kMouthAnchorPoints = 5;
constexpr float kAnchorYExtension = 1.1f;
// The hair's depth and follow maps are addressed in a 512-pixel frame.
constexpr float kHairMapFrame = 512.0f;
constexpr float kHairMapLast = 511.0f;
constexpr float kHairMapMargin = 0.001f;

template<typename T>
T* allocate(size_t count)
{
    return static_cast<T*>(zuMalloc(count * sizeof(T)));
}

template<typename T>
T* allocateZeroed(size_t count)
{
    return static_cast<T*>(zuCalloc(count, sizeof(T)));
}

uint8_t* copyBytes(const uint8_t* bytes, size_t count)
{
    auto* copy = allocate<uint8_t>(count);
    if (copy)
        std::memcpy(copy, bytes, count);
    return copy;
}

// Releases a buffer and clears the pointer.
template<typename T>
void release(T*& block)
{
    zuFree(block);
    block = nullptr;
}

size_t vertexCount()
{
    return static_cast<size_t>(gridVertexCount());
}

const char* skipSpace(const char* p)
{
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    return p;
}

// Reads one number in the C format after optional white space; the text
// ends at its terminating zero.
template<typename T>
bool readNumber(const char*& p, T* value)
{
    p = skipSpace(p);
    const auto [end, error] = std::from_chars(p, p + std::strlen(p), *value);
    if (error != std::errc())
        return false;
    p = end;
    return true;
}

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

// The bilinear sample of a map whose row stride is `stride` in the cell at
// (column, row) with the fractions fx, fy toward the next column and row.
inline float bilinear(const uint8_t* map, int32_t stride, int32_t column, int32_t row, float fx, float fy)
{
    const uint8_t* p = map + static_cast<size_t>(row) * stride + column;
    return (1.0f - fx) * (1.0f - fy) * p[0] + fx * (1.0f - fy) * p[1] + (1.0f - fx) * fy * p[stride] +
        fx * fy * p[stride + 1];
}

// Limits v to [low, high]; NaN gives low.
inline float clampFloat(float v, float low, float high)
{
    return v >= low ? (v <= high ? v : high) : low;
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

// A hair map of side `size` sampled at the layer image point (x, y): the
// point in a 512-pixel frame picks the cell, its fractions weigh it.
float sampleHairMap(const uint8_t* map, int32_t size, float x, float y)
{
    const float px = clampFloat(kHairMapLast * x, kHairMapMargin, kHairMapLast - kHairMapMargin);
    const float py = clampFloat(kHairMapLast * y, kHairMapMargin, kHairMapLast - kHairMapMargin);
    const float tx = std::trunc(px);
    const float ty = std::trunc(py);
    const auto cell = [size](float t) {
        return std::min(size - 2, static_cast<int32_t>(std::trunc(t * static_cast<float>(size) / kHairMapFrame)));
    };
    return bilinear(map, size, cell(tx), cell(ty), px - tx, py - ty);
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

// a and b nonzero and of one sign: every value between them divides safely.
inline bool sameSide(float a, float b)
{
    return a * b > 0.0f;
}
inline bool differ(float a, float b)
{
    return std::fabs(a - b) > 0.0f;
}

// The hair placement divides by the control heights' differences and by the
// control x values' distances from the centre (and by values between them).
bool hairControlIsSound(const LayerControl& c)
{
    return differ(c.mouthY, c.chinY) && differ(c.eyeY, c.mouthY) && differ(c.topY, c.eyeY) &&
        sameSide(c.rightMouthX - c.centreX, c.rightEyeX - c.centreX) &&
        sameSide(c.leftMouthX - c.centreX, c.leftEyeX - c.centreX);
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

// A layer has one texture, in slot 0.
template<typename Layer>
int setLayerTexture(Layer* layer, int32_t slot, TextureId* holder)
{
    if (slot != 0) {
        runtimeErrorCode = ZU_ERROR_BAD_ARGUMENT;
        return 0;
    }
    layer->texture = holder;
    return 1;
}

void freeHairBuffers(HairLayer* layer)
{
    release(layer->faceX);
    release(layer->faceY);
    release(layer->depth);
    release(layer->follow);
    release(layer->depthMap);
    release(layer->followMap);
    release(layer->cellIndices);
    layer->cellIndexCount = 0;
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

// Hair placement, map sampling: depth and (with a follow map) follow weights of
// the layer's own grid vertices.
void sampleHairMaps(HairLayer* layer, const FaceModel* face)
{
    const int32_t columns = faceGrid.columns;
    const float scale = face->faceScale;
    for (int32_t i = 0; i <= faceGrid.rows; ++i) {
        for (int32_t j = 0; j <= columns; ++j) {
            const size_t v = static_cast<size_t>(i) * (columns + 1) + j;
            const float x = faceGrid.columnPositions[j];
            const float y = faceGrid.rowPositions[i];
            const float sample = sampleHairMap(layer->depthMap, layer->depthMapWidth, x, y);
            layer->depth[v] = 2.0f * scale * sample / 255.0f - scale;
            if (layer->hasFollowMap)
                layer->follow[v] = sampleHairMap(layer->followMap, layer->followMapSize, x, y) / 255.0f;
        }
    }
}

// Hair placement, landing: where each layer vertex lands on the face; without a
// follow map, its follow weight from the face's torso factor map there.
void placeHair(HairLayer* layer, const FaceModel* face, const FaceAnchors& a)
{
    const LayerControl& c = layer->control;
    const float cx = a.centreX;
    const float s = a.xScale;
    const float Lf = cx + (a.x3 - cx) * s;
    const float Mf = cx + (a.x4 - cx) * s;
    const float Of = cx + (a.x2 - cx) * s;
    const float Pf = cx + (a.x1 - cx) * s;
    const uint8_t* torso = face->grayImages[1];
    const int32_t width = face->imageWidth;
    const int32_t height = face->imageHeight;
    const int32_t columns = faceGrid.columns;
    for (int32_t i = 0; i <= faceGrid.rows; ++i) {
        for (int32_t j = 0; j <= columns; ++j) {
            const size_t v = static_cast<size_t>(i) * (columns + 1) + j;
            const float x = faceGrid.columnPositions[j];
            const float y = faceGrid.rowPositions[i];
            const bool right = x >= c.centreX;
            const float across = x - c.centreX;
            float dx;
            float dy;
            if (y < c.chinY || y < c.mouthY) {
                dy = a.chinY + (a.mouthY - a.chinY) * (y - c.chinY) / (c.mouthY - c.chinY);
                dx = right ? (Of - cx) * across / (c.rightMouthX - c.centreX)
                           : (Lf - cx) * across / (c.leftMouthX - c.centreX);
            } else if (y < c.eyeY) {
                const float r = (y - c.mouthY) / (c.eyeY - c.mouthY);
                dy = a.mouthY + (a.eyeY - a.mouthY) * r;
                dx = right
                    ? (Of + (Pf - Of) * r - cx) * across /
                        (c.rightMouthX + (c.rightEyeX - c.rightMouthX) * r - c.centreX)
                    : (Lf + (Mf - Lf) * r - cx) * across / (c.leftMouthX + (c.leftEyeX - c.leftMouthX) * r - c.centreX);
            } else {
                dy = a.eyeY + a.yExtension * (a.eyeY - a.chinY) * (y - c.eyeY) / (c.topY - c.eyeY);
                dx = right ? (Pf - cx) * across / (c.rightEyeX - c.centreX)
                           : (Mf - cx) * across / (c.leftEyeX - c.centreX);
            }
            layer->faceX[v] = a.xOffset + cx + dx;
            layer->faceY[v] = a.yOffset + dy;
            if (!layer->hasFollowMap) {
                const float fx = clampFloat(layer->faceX[v] * static_cast<float>(width - 1), kHairMapMargin,
                    static_cast<float>(width) - 1.0f - kHairMapMargin);
                const float fy = clampFloat(layer->faceY[v] * static_cast<float>(height - 1), kHairMapMargin,
                    static_cast<float>(height) - 1.0f - kHairMapMargin);
                const float tx = std::trunc(fx);
                const float ty = std::trunc(fy);
                layer->follow[v] =
                    bilinear(torso, width, static_cast<int32_t>(tx), static_cast<int32_t>(ty), fx - tx, fy - ty) /
                    255.0f;
            }
        }
    }
}

// Beard fit: the texture coordinate of every face grid vertex.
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
    const int32_t columns = faceGrid.columns;
    for (int32_t i = 0; i <= faceGrid.rows; ++i) {
        const float Y = faceGrid.rowPositions[i];
        const float L = A + (B1 - A) * (Y - yC) / (yM - yC);
        const float t = (Y - yM) / (yE - yM);
        for (int32_t j = 0; j <= columns; ++j) {
            const size_t vertex = static_cast<size_t>(i) * (columns + 1) + j;
            const float X = faceGrid.columnPositions[j];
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
            layer->u[vertex] = lc + u - a.xOffset;
            layer->v[vertex] = v - a.yOffset;
        }
    }
}

// The coverage block of a texture coordinate (clamped, as the texture's
// edges are) on a side of `side` blocks.
int32_t coverageBlock(float t, int32_t side)
{
    return std::clamp(int32_t(std::floor(t * float(side))), 0, side - 1);
}

// keep[i * columns + j]: whether grid cell (i, j), whose corners have the
// texture coordinates (u[k * step], v[k * step]) for vertex k, reaches a
// block that shows something. Blocks are a texel or more, so one block of
// margin holds the second texel the linear filter reads.
void coveredCells(const LayerCoverage& coverage, const float* u, const float* v, size_t step, uint8_t* keep)
{
    const int32_t columns = faceGrid.columns;
    const int32_t rows = faceGrid.rows;
    const int32_t width = coverage.columns;
    const int32_t height = coverage.rows;
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < columns; ++j) {
            if (!coverage.known) {
                keep[i * columns + j] = 1;
                continue;
            }
            float u0 = 2, u1 = -1, v0 = 2, v1 = -1;
            for (int32_t corner = 0; corner < 4; ++corner) {
                const size_t vertex = size_t((i + corner / 2) * (columns + 1) + j + corner % 2) * step;
                u0 = std::min(u0, u[vertex]);
                u1 = std::max(u1, u[vertex]);
                v0 = std::min(v0, v[vertex]);
                v1 = std::max(v1, v[vertex]);
            }
            const int32_t bx0 = std::max(coverageBlock(u0, width) - 1, 0);
            const int32_t bx1 = std::min(coverageBlock(u1, width) + 1, width - 1);
            const int32_t by0 = std::max(coverageBlock(v0, height) - 1, 0);
            const int32_t by1 = std::min(coverageBlock(v1, height) + 1, height - 1);
            uint8_t covered = 0;
            for (int32_t by = by0; by <= by1 && !covered; ++by) {
                for (int32_t bx = bx0; bx <= bx1 && !covered; ++bx)
                    covered = coverage.blocks[by * width + bx];
            }
            keep[i * columns + j] = covered;
        }
    }
}

// Marks the coverage blocks holding a pixel whose alpha (the byte at
// `alpha`, then every `step` bytes, rows top first as stored) is above 0: a
// block per texel, or per run of texels for pictures wider or taller than
// kLayerCoverageSide.
void measureCoverage(LayerCoverage* coverage, const uint8_t* alpha, size_t step, int32_t width, int32_t height)
{
    std::fill(std::begin(coverage->blocks), std::end(coverage->blocks), uint8_t{0});
    coverage->columns = std::clamp(width, 1, kLayerCoverageSide);
    coverage->rows = std::clamp(height, 1, kLayerCoverageSide);
    const int32_t columns = coverage->columns;
    for (int32_t y = 0; y < height; ++y) {
        const int32_t by = int32_t(int64_t{y} * coverage->rows / height);
        const uint8_t* row = alpha + size_t(y) * size_t(width) * step;
        for (int32_t x = 0; x < width; ++x) {
            if (row[step * size_t(x)])
                coverage->blocks[by * columns + int32_t(int64_t{x} * columns / width)] = 1;
        }
    }
    coverage->known = width > 0 && height > 0;
}

// Draws only the beard's grid cells that see its picture.
void keepCoveredCells(BeardLayer* layer)
{
    uint8_t keep[kMaxGridCells * kMaxGridCells];
    coveredCells(layer->coverage, layer->u, layer->v, 1, keep);
    keepGridMeshCells(layer->mesh, keep);
}

// The hair layer's cells of the overlay mesh that see its picture, as that
// mesh's indices in its order; without memory for them the whole mesh stays
// drawn.
void keepCoveredHairCells(HairLayer* layer, const GridMesh* overlay)
{
    release(layer->cellIndices);
    layer->cellIndexCount = 0;
    if (!layer->coverage.known)
        return;
    uint8_t keep[kMaxGridCells * kMaxGridCells];
    coveredCells(layer->coverage, overlay->texCoords, overlay->texCoords + 1, 2, keep);
    const int32_t cells = overlay->columns * overlay->rows;
    layer->cellIndices = allocate<uint16_t>(size_t(cells) * 6);
    if (!layer->cellIndices)
        return;
    const int32_t width = overlay->columns + 1;
    for (int32_t k = 0; k < cells; ++k) {
        const uint16_t* cell = overlay->indices + 6 * k;
        const int32_t corner = *std::min_element(cell, cell + 6);
        if (keep[(corner / width) * overlay->columns + corner % width]) {
            std::copy(cell, cell + 6, layer->cellIndices + layer->cellIndexCount);
            layer->cellIndexCount += 6;
        }
    }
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
    float* texCoords = face->scratchVertices;
    for (size_t k = 0; k < count; ++k) {
        texCoords[2 * k] = layer->u[k];
        texCoords[2 * k + 1] = layer->v[k];
    }
    setGridMeshTexCoords(runtimeRenderContext, layer->mesh, texCoords);
    keepCoveredCells(layer);
}

} // namespace

bool parseLayerText(const char* source, LayerText* text)
{
    if (!source)
        return false;
    const char* p = source;
    int32_t count = 0;
    if (!readNumber(p, &count) || count < kLayerControlPoints || count > kMaxLayerTextPoints)
        return false;
    Point2 points[kMaxLayerTextPoints];
    for (int32_t k = 0; k < count; ++k) {
        if (!readNumber(p, &points[k].x) || !readNumber(p, &points[k].y))
            return false;
    }
    text->count = count;
    std::copy(points, points + count, text->points);
    std::fill(text->points + count, text->points + kMaxLayerTextPoints, Point2{0.0f, 0.0f});
    return true;
}

void deriveLayerControl(const LayerText& text, LayerControl* control)
{
    const Point2* p = text.points;
    for (int k = 0; k < kLayerControlPoints; ++k) {
        control->x[k] = p[k].x;
        control->y[k] = p[k].y;
    }
    control->chinY = p[3].y;
    control->mouthY = (p[2].y + p[4].y) / 2.0f;
    control->eyeY = (p[1].y + p[5].y) / 2.0f;
    control->topY = p[0].y;
    control->centreX = (p[0].x + p[3].x) / 2.0f;
    control->leftMouthX = p[4].x;
    control->leftEyeX = p[5].x;
    control->rightMouthX = p[2].x;
    control->rightEyeX = p[1].x;
}

bool computeFaceAnchors(const FaceModel* face, FaceAnchors* anchors)
{
    const FaceChara& chara = face->chara;
    const CharaSegment& jaw = chara.segment[CHARA_FACE_OUTLINE];
    const CharaSegment& mouth = chara.segment[CHARA_MOUTH];
    const int32_t n = jaw.num;
    if (n <= kChinPoints[1] || n > kMaxLayerTextPoints || mouth.num < kMouthAnchorPoints ||
        mouth.num > kMaxLayerTextPoints)
        return false;

    FaceAnchors a{};
    a.chinY = (jaw.points[kChinPoints[0]].y + jaw.points[kChinPoints[1]].y) / 2.0f;
    float mouthSum = 0.0f;
    for (int k = 0; k < kMouthAnchorPoints; ++k)
        mouthSum += mouth.points[k].y;
    a.mouthY = mouthSum / static_cast<float>(kMouthAnchorPoints);
    a.eyeY = (chara.rEyeCentre.y + chara.lEyeCentre.y) / 2.0f;
    a.centreX = (chara.rEyeCentre.x + chara.lEyeCentre.x) / 2.0f;
    a.xScale = 1.0f;
    a.yExtension = kAnchorYExtension;

    // The crossings in walking order: down through the eye height, down through
    // the mouth height, up through the mouth height, up through the eye height.
    float* crossings[4] = {&a.x1, &a.x2, &a.x3, &a.x4};
    const float heights[4] = {a.eyeY, a.mouthY, a.mouthY, a.eyeY};
    int found = 0;
    const float* points = &jaw.points[0].x;
    for (int32_t i = 0; i < n && found < 4; ++i) {
        for (int k = 0; k < kJawSamplesPerSegment && found < 4; ++k) {
            float p[2];
            engine::catmullRomClosedPoint(n, 2, points, i, 0.01f * static_cast<float>(k), p);
            const bool crossed = found < 2 ? p[1] < heights[found] : p[1] > heights[found];
            if (crossed)
                *crossings[found++] = p[0];
        }
    }
    if (found < 4)
        return false;
    *anchors = a;
    return true;
}

// --- Hair layers ---

HairLayer* zuCreateHairZS(const char* text, const uint8_t* depthMap, int32_t depthMapSize, int32_t followMapSize)
{
    LayerText parsed;
    if (!parseLayerText(text, &parsed) || !depthMap || depthMapSize < 2) {
        runtimeErrorCode = ZU_ERROR_BAD_ARGUMENT;
        return nullptr;
    }
    std::printf("zuCreateHairZS allocation begins\n");
    auto* layer = allocateZeroed<HairLayer>(1);
    if (!layer) {
        runtimeErrorCode = ZU_ERROR_NO_MEMORY;
        return nullptr;
    }
    const size_t count = vertexCount();
    const size_t mapBytes = static_cast<size_t>(depthMapSize) * depthMapSize;
    layer->faceX = allocate<float>(count);
    layer->faceY = allocate<float>(count);
    layer->depth = allocate<float>(count);
    layer->follow = allocate<float>(count);
    layer->depthMap = copyBytes(depthMap, mapBytes);
    if (!layer->faceX || !layer->faceY || !layer->depth || !layer->follow || !layer->depthMap) {
        freeHairBuffers(layer);
        zuFree(layer);
        runtimeErrorCode = ZU_ERROR_NO_MEMORY;
        return nullptr;
    }
    std::printf("zuCreateHairZS allocation finished\n");
    layer->text = parsed;
    deriveLayerControl(parsed, &layer->control);
    layer->depthMapWidth = depthMapSize;
    layer->depthMapHeight = depthMapSize;
    layer->followMapSize = followMapSize;
    layer->alpha = 1.0f;
    std::printf("hair z size %d %d\n", depthMapSize, depthMapSize);
    return layer;
}

HairLayer* zuCreateHairLayer(int32_t textureSize, int32_t depthMapSize, int32_t followMapSize, int32_t,
    const uint8_t* rgbPlane, const uint8_t* alphaPlane, const uint8_t* depthMap, const uint8_t* followMap,
    const char* text, TextureId* holder, RenderContext* context)
{
    HairLayer* layer = nullptr;
    if (followMap && followMapSize < 2)
        runtimeErrorCode = ZU_ERROR_BAD_ARGUMENT;
    else
        layer = zuCreateHairZS(text, depthMap, depthMapSize, followMapSize);
    if (!layer) {
        std::printf("failed to call zuCreateHair()\u00a5n");
        return nullptr;
    }
    std::printf("zuCreateHairZS finished\n");
    if (followMap) {
        std::printf("trbuf is not null\n");
        std::printf("trsize = %d\n", followMapSize);
        layer->followMap = copyBytes(followMap, static_cast<size_t>(followMapSize) * followMapSize);
        layer->hasFollowMap = layer->followMap != nullptr;
    } else {
        std::printf("trbuf is null\n");
    }
    if ((followMap && !layer->followMap) ||
        !createTextureFromPlanes(textureSize, textureSize, rgbPlane, alphaPlane, context, holder)) {
        std::printf("failed to load texIDHair[%d]\u00a5n", 0);
        zuDeleteHairLayer(layer, nullptr);
        runtimeErrorCode = ZU_ERROR_NO_MEMORY;
        return nullptr;
    }
    setHairLayerTexture(layer, 0, holder);
    measureCoverage(&layer->coverage, alphaPlane, 1, textureSize, textureSize);
    return layer;
}

int setHairLayerTexture(HairLayer* layer, int32_t slot, TextureId* holder)
{
    return setLayerTexture(layer, slot, holder);
}

int zuAttachHairLayer(int32_t slot, FaceModel* face, HairLayer* layer)
{
    ZU_ASSERT(slot >= 0 && slot < kHairSlots);
    ZU_ASSERT(face != NULL);
    if (layer) {
        FaceAnchors anchors;
        if (!hairControlIsSound(layer->control)) {
            runtimeErrorCode = ZU_ERROR_BAD_ARGUMENT;
            return 0;
        }
        // Without a follow map the torso factor map gives the weights.
        const bool torsoUsable = face->grayImages[1] != NULL && face->imageWidth >= 2 && face->imageHeight >= 2;
        if (!computeFaceAnchors(face, &anchors) || (!layer->hasFollowMap && !torsoUsable)) {
            runtimeErrorCode = ZU_ERROR_BAD_MODEL;
            return 0;
        }
        // Hair placement: map sampling, the anchors kept, landing, and only
        // the cells the face overlay covers kept.
        sampleHairMaps(layer, face);
        face->hairFit = anchors;
        placeHair(layer, face, anchors);
        if (face->faceOverlayMesh)
            keepCoveredHairCells(layer, face->faceOverlayMesh);
    }
    face->hairLayers[slot] = layer;
    return 1;
}

void zuDeleteHairLayer(HairLayer* layer, TextureId* holder)
{
    deleteTextureIn(holder);
    if (!layer)
        return;
    freeHairBuffers(layer);
    zuFree(layer);
}

// --- Beard layers ---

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
        face->beardFit = anchors;
        fitBeardCoordinates(layer, anchors);
        sampleBeardMaps(layer, face);
    }
    face->beardLayers[slot] = layer;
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

// --- Glasses ---

void getLensVertPos(const Point2 outline[kLensOutlinePoints], int32_t side, float out[2 * kLensOutlinePoints])
{
    ZU_ASSERT(side == ZU_SIDE_RIGHT || side == ZU_SIDE_LEFT);
    constexpr int kHalf = kLensOutlinePoints / 2;
    for (int k = 0; k < kLensOutlinePoints; ++k) {
        const bool top = k < kHalf;
        const int along = top ? k : k - kHalf;
        // The right lens keeps the top in order, the left one the bottom.
        const bool inOrder = top == (side == ZU_SIDE_RIGHT);
        const int source = (top ? 0 : kHalf) + (inOrder ? along : kHalf - 1 - along);
        out[2 * k] = outline[source].x;
        out[2 * k + 1] = outline[source].y;
    }
}

} // namespace runtime
