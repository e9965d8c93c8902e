// Buffers, sampling and coverage shared by the hair and the beard layers
// (glasses.h): what both fits and both draw paths use, kept out of the
// layers' own files.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "runtime/lib/gl_backend.h"
#include "runtime/lib/glasses.h"

namespace runtime::layer_buffers {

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

// Releases a buffer and clears the pointer.
template<typename T>
void release(T*& block)
{
    zuFree(block);
    block = nullptr;
}

// A copy of `count` bytes from zuMalloc; null without memory.
uint8_t* copyBytes(const uint8_t* bytes, size_t count);

// The face grid's vertex count (per-vertex buffers are this long).
size_t vertexCount();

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

// a and b nonzero and of one sign: every value between them divides safely.
inline bool sameSide(float a, float b)
{
    return a * b > 0.0f;
}
inline bool differ(float a, float b)
{
    return std::fabs(a - b) > 0.0f;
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

// keep[i * columns + j]: whether grid cell (i, j), whose corners have the
// texture coordinates (u[k * step], v[k * step]) for vertex k, reaches a
// block that shows something. Blocks are a texel or more, so one block of
// margin holds the second texel the linear filter reads.
void coveredCells(const LayerCoverage& coverage, const float* u, const float* v, size_t step, uint8_t* keep);

// Marks the coverage blocks holding a pixel whose alpha (the byte at
// `alpha`, then every `step` bytes, rows top first as stored) is above 0: a
// block per texel, or per run of texels for pictures wider or taller than
// kLayerCoverageSide.
void measureCoverage(LayerCoverage* coverage, const uint8_t* alpha, size_t step, int32_t width, int32_t height);

} // namespace runtime::layer_buffers
