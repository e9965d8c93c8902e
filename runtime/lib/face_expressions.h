// The expressions of a face: its records from the expression table, their
// current weights and the displacement field each one moves the grid by.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/lib/face_records.h"
#include "runtime/lib/face_vertex_buffers.h"

namespace runtime {

// A displacement field holds, per grid vertex, one (dx, dy) pair per vertex
// buffer.
constexpr int kDeltaFloatsPerVertex = 2 * kVertexBufferCount;

struct FaceExpressions {
    ExpressionRecord* records; // count records
    int32_t count;
    float weights[kMaxFaceExpressions]; // each within [0, 1]
    float blend;                        // weight of the automatic expression weights
    float** deltas;                     // per expression V records of four (dx, dy) pairs
    float* gains;                       // count

    // Copies the first `count` records of `table` and sets count.
    // Ensures: true; or false when out of memory (count set, no records).
    bool copyRecords(const ExpressionTable& table, int32_t recordCount);
    // Allocates a zero displacement field of `vertices` grid vertices and a
    // gain for each expression. Ensures: true; or false when out of memory
    // (what was allocated stays for release).
    bool allocateDeltas(size_t vertices);
    // Frees the records, fields and gains and clears the pointers.
    void release();
};

} // namespace runtime
