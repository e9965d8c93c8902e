// The vertex work arrays of a face, sized by the grid: the deformed vertex
// buffers the layers draw from, the per-vertex maps and the head-pose weights.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/lib/face_records.h"

namespace runtime {

constexpr int kVertexBufferCount = 4;

struct FaceVertexBuffers {
    float* scratch;                     // V x 3, work array of the mesh draws
    float* current;                     // one of buffers, not separately owned
    float* buffers[kVertexBufferCount]; // V x 3 each
    float* secondDepthMap;              // V, maps[2]
    float* depthMap;                    // V, maps[0]
    float* maps[kVertexMapCount];       // V each, by a layer's map index
    float* maskWeights;                 // V: how far each vertex follows the head pose

    // Allocates every array for `vertices` grid vertices, zero-filled, and
    // a map of its own for each of `layers` (count of them) drawing with a
    // map index from 3 on. Ensures: true; or false when out of memory (what
    // was allocated stays for release).
    bool allocate(size_t vertices, const FaceLayer* layers, int32_t count);
    // Frees every array and clears the pointers.
    void release();
};

} // namespace runtime
