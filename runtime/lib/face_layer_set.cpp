/*
 * Copies a record's layer table into the fixed array, checking each entry's extent before the copy
 * and its values after it, and sets the count last.
 */
#include "runtime/lib/face_layer_set.h"

#include <cstring>

#include "runtime/lib/face_package_format.h"

namespace runtime {

namespace {

constexpr int kMaxLayerKind = 10;

} // namespace

bool FaceLayerSet::read(const uint8_t* record, size_t recordSize, size_t offset)
{
    if (offset + sizeof(int32_t) > recordSize)
        return false;
    const int32_t tableCount = readRecordI32(record + offset);
    if (tableCount < 0 || tableCount > kMaxFaceLayers)
        return false;
    for (int32_t i = 0; i < tableCount; ++i) {
        const size_t entry = offset + kRecordLayerEntriesGap + kRecordLayerStride * i;
        if (entry + sizeof(FaceLayer) > recordSize)
            return false;
        FaceLayer& layer = entries[i];
        // Copied bytewise, since the entry's place in the record need not be aligned for
        // FaceLayer.
        std::memcpy(&layer, record + entry, sizeof layer);
        if (layer.kind < 0 || layer.kind > kMaxLayerKind || layer.mapIndex < 0 || layer.mapIndex >= kVertexMapCount ||
            layer.drawMode < 0 || layer.drawMode > kMaxLayerDrawMode)
            return false;
        // Replaces whatever alpha the record held, so each layer starts opaque.
        layer.alpha = 1.0f;
        if (layer.kind == 0)
            layer.headFollow = 1.0f;
    }
    count = tableCount;
    return true;
}

} // namespace runtime
