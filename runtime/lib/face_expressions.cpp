/*
 * Holds the per-expression memory of a face and gives it back. copyRecords has to run first,
 * because it sets the count that sizes the arrays in allocateDeltas and bounds the loop in
 * release. What a failed allocateDeltas had already obtained waits for release.
 */
#include "runtime/lib/face_expressions.h"

#include "runtime/lib/runtime_core.h"

namespace runtime {

bool FaceExpressions::copyRecords(const ExpressionTable& table, int32_t recordCount)
{
    count = recordCount;
    if (count <= 0)
        return true;
    records = static_cast<ExpressionRecord*>(zuMalloc(sizeof(ExpressionRecord) * count));
    if (!records)
        return false;
    for (int32_t i = 0; i < count; ++i)
        records[i] = table.entries[i].record;
    return true;
}

bool FaceExpressions::allocateDeltas(size_t vertices)
{
    if (count <= 0)
        return true;
    // Entries start null, so if a field below cannot be allocated, release finds null instead of
    // stray pointers in the remaining entries.
    deltas = static_cast<float**>(zuCalloc(count, sizeof(float*)));
    if (!deltas)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        deltas[i] = static_cast<float*>(zuCalloc(vertices * kDeltaFloatsPerVertex, sizeof(float)));
        if (!deltas[i])
            return false;
    }
    gains = static_cast<float*>(zuCalloc(count, sizeof(float)));
    return gains != nullptr;
}

void FaceExpressions::release()
{
    if (deltas) {
        for (int32_t i = 0; i < count; ++i)
            zuFree(deltas[i]);
        zuFree(deltas);
        deltas = nullptr;
    }
    zuFree(gains);
    gains = nullptr;
    zuFree(records);
    records = nullptr;
}

} // namespace runtime
