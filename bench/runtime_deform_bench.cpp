// The expression deformation runs at the start of every frame; the movement
// update once per frame; the displacement fields once per face.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "runtime/lib/expression_deform.h"
#include "runtime/lib/face_grid.h"
#include "runtime/lib/face_movement.h"
#include "runtime/lib/runtime_init.h"

namespace {

using namespace runtime;

constexpr int kExpressions = 32;

// A face with 32 expressions of 16 keys each spread over the middle of the
// face, both eyes looking aside, on the default 48 x 48 grid.
struct BenchFace {
    BenchFace()
        : face(std::make_unique<FaceModel>())
    {
        // The expression count is set before allocFaceBuffers runs, and it must not be below
        // kExpressions: the loop further down writes deltas for all 32 expressions.
        zuInit(nullptr, nullptr);
        face->expressions.count = kExpressions;
        allocFaceBuffers(face.get());
        for (int side = 0; side < 2; ++side) {
            CharaSegment& eye = face->chara.segment[side == 0 ? CHARA_EYE_RIGHT : CHARA_EYE_LEFT];
            // Side 0 is the right eye, centred at x 0.6, and side 1 the left at 0.4. The points go
            // from corner to corner along y 0.57 and back along 0.53; the corners of side 0 lie at
            // x 0.57 and 0.63.
            const float cx = side == 0 ? 0.6f : 0.4f;
            const Point2 points[6] = {{cx - 0.03f, 0.55f}, {cx - 0.01f, 0.57f}, {cx + 0.01f, 0.57f},
                {cx + 0.03f, 0.55f}, {cx + 0.01f, 0.53f}, {cx - 0.01f, 0.53f}};
            eye.num = 6;
            for (int k = 0; k < 6; ++k)
                eye.points[k] = points[k];
            face->motion.eyeLook[side] = {0.05f, -0.02f, 0.0f};
        }
        face->chara.rEyeSize = face->chara.lEyeSize = 0.012f;
        face->animRect = face->faceRect = kReferenceRect;
        records.resize(kExpressions);
        for (int e = 0; e < kExpressions; ++e) {
            ExpressionRecord& record = records[e];
            record.gainScale = 0.1f;
            record.interpolation = e == 4 ? INTERPOLATE_OFF : INTERPOLATE_NORMAL;
            for (int k = 0; k < 16; ++k) {
                // The column shifts by one per expression and wraps after 16: expression 3 puts
                // key 14 in column 17 % 16 = 1, at x 0.325 and y 0.67. Expressions 16 apart
                // therefore share their key positions.
                const float x = 0.3f + 0.025f * static_cast<float>((e + k) % 16);
                const float y = 0.25f + 0.03f * static_cast<float>(k);
                record.keys[k] = {1 + (k % 15), x, y, 0.01f, -0.01f, 0.6f, 0.4f, 15.0f * static_cast<float>(k)};
            }
            calcFactor(&record, &face->animRect, &face->faceRect, face->expressions.deltas[e]);
        }
    }
    // The destructor body runs before the members are destroyed, so the model still exists while
    // its buffers are freed.
    ~BenchFace() { freeFaceBuffers(face.get()); }

    std::unique_ptr<FaceModel> face;
    std::vector<ExpressionRecord> records;
};

// All 32 expressions active at gain 0.5: the most a frame can cost.
void BM_Deform32Expressions(benchmark::State& state, void (*deform)(FaceModel*, const float*))
{
    BenchFace bench;
    std::vector<float> gains(kExpressions, 0.5f);
    for (auto _ : state) {
        deform(bench.face.get(), gains.data());
        benchmark::DoNotOptimize(bench.face->vertices.buffers[0]);
        benchmark::ClobberMemory();
    }
    // Items are grid vertices, not vertices times expressions: the time per item covers all 32
    // expressions.
    state.SetItemsProcessed(state.iterations() * gridVertexCount());
}
BENCHMARK_CAPTURE(BM_Deform32Expressions, deformGrid, deformGrid);
BENCHMARK_CAPTURE(BM_Deform32Expressions, deformGridWithLayers, deformGridWithLayers);

void BM_CalcFactorOneExpression(benchmark::State& state)
{
    BenchFace bench;
    for (auto _ : state) {
        // Recomputes the deltas the constructor already made, from the same record and rectangles,
        // so each pass repeats the same work.
        calcFactor(&bench.records[0], &bench.face->animRect, &bench.face->faceRect, bench.face->expressions.deltas[0]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * gridVertexCount());
}
BENCHMARK(BM_CalcFactorOneExpression);

void BM_UpdateFace(benchmark::State& state)
{
    BenchFace bench;
    initMovementState(&bench.face->motion.movement);
    uint32_t t = 1;
    for (auto _ : state) {
        // The time moves on by 16 before each call, the first getting 17, so no update sees the
        // time of the one before.
        t += 16;
        benchmark::DoNotOptimize(zuUpdateFace(bench.face.get(), t));
    }
}
BENCHMARK(BM_UpdateFace);

} // namespace
