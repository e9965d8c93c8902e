/*
 * Allocates and frees the per-vertex arrays of one face. Allocation stops at the first failure and
 * leaves the earlier arrays in their fields, so release also cleans up after a partial allocation.
 * Some pointers are aliases: current and two map entries point at arrays that other fields hold,
 * and release must free each of those once.
 */
#include "runtime/lib/face_vertex_buffers.h"

#include "runtime/lib/runtime_core.h"

namespace runtime {

namespace {

float* allocateFloats(size_t count)
{
    return static_cast<float*>(zuCalloc(count, sizeof(float)));
}

} // namespace

bool FaceVertexBuffers::allocate(size_t vertices, const FaceLayer* layers, int32_t count)
{
    scratch = allocateFloats(vertices * 3);
    if (!scratch)
        return false;
    for (float*& buffer : buffers) {
        buffer = allocateFloats(vertices * 3);
        if (!buffer)
            return false;
    }
    current = buffers[0];

    depthMap = allocateFloats(vertices);
    secondDepthMap = allocateFloats(vertices);
    if (!depthMap || !secondDepthMap)
        return false;
    maps[0] = depthMap;
    maps[2] = secondDepthMap;

    // Layers drawing with maps of their own; a layer with map 1 has none and is
    // skipped by the drawing.
    for (int32_t i = 0; i < count; ++i) {
        // Layers with the same map index share one array: with indices 3, 5, 3 the third layer
        // finds maps[3] set and moves on. This needs the entries from 3 on to be null on entry.
        float*& map = maps[layers[i].mapIndex];
        if (layers[i].mapIndex < 3 || map)
            continue;
        map = allocateFloats(vertices);
        if (!map)
            return false;
    }

    maskWeights = allocateFloats(vertices);
    return maskWeights != nullptr;
}

void FaceVertexBuffers::release()
{
    zuFree(scratch);
    scratch = nullptr;
    for (float*& buffer : buffers) {
        zuFree(buffer);
        buffer = nullptr;
    }
    current = nullptr;
    for (float*& map : maps) {
        // The depth maps are freed through their own fields below, so those fields must still be
        // set when compared here.
        if (map != depthMap && map != secondDepthMap)
            zuFree(map);
        map = nullptr;
    }
    zuFree(depthMap);
    zuFree(secondDepthMap);
    depthMap = nullptr;
    secondDepthMap = nullptr;
    zuFree(maskWeights);
    maskWeights = nullptr;
}

} // namespace runtime
