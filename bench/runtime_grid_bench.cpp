// Grid lookups and applyFaceShape run for every eye, lid and lash vertex of
// every frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "runtime/lib/face_grid.h"
#include "runtime/lib/face_model.h"
#include "runtime/lib/runtime_init.h"

namespace {

void BM_GridCellLookup(benchmark::State& state)
{
    runtime::zuInit(nullptr, nullptr);
    std::vector<float> xs(1024);
    // Dividing by size - 1 spreads the 1024 positions evenly with both ends included, so the
    // lookups also get exactly 0 and exactly 1.
    for (size_t i = 0; i < xs.size(); ++i)
        xs[i] = static_cast<float>(i) / static_cast<float>(xs.size() - 1);
    for (auto _ : state) {
        int32_t sum = 0;
        for (float x : xs)
            sum += runtime::getXIndex(x) + runtime::getYIndex(x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(xs.size()) * 2);
}
BENCHMARK(BM_GridCellLookup);

// One eyelid pass of a 22-point contour: 8 rows of 11 points.
void BM_ApplyFaceShapeEyelid(benchmark::State& state)
{
    runtime::zuInit(nullptr, nullptr);
    auto face = std::make_unique<runtime::FaceModel>();
    std::vector<uint8_t> depth(512 * 512, 128);
    std::vector<float> vertices(3 * runtime::gridVertexCount());
    // Both bounds are inclusive because n cells have n + 1 vertices along an axis. Vertices are
    // stored row by row, three floats each: with 48 columns, row 1 begins at float 3 * 49 = 147.
    for (int i = 0; i <= runtime::faceGrid.rows; ++i)
        for (int j = 0; j <= runtime::faceGrid.columns; ++j) {
            float* v = &vertices[3 * (i * (runtime::faceGrid.columns + 1) + j)];
            v[0] = runtime::faceGrid.columnPositions[j] + 0.001f;
            v[1] = runtime::faceGrid.rowPositions[i];
        }
    // The face gets bare pointers into the two vectors, which must not be resized while
    // applyFaceShape uses them.
    face->grayImages[0] = depth.data();
    face->imageWidth = face->imageHeight = 512;
    face->faceScale = 0.7f;
    face->vertices.current = vertices.data();
    float points[88][3];
    for (auto _ : state) {
        for (int k = 0; k < 88; ++k) {
            // Set again on each pass so that every call starts from the same x and y, whatever the
            // last one wrote. Point 25 is row 2, column 3: x 0.553, y 0.52.
            points[k][0] = 0.55f + 0.001f * static_cast<float>(k % 11);
            points[k][1] = 0.5f + 0.01f * static_cast<float>(k / 11);
        }
        runtime::applyFaceShape(face.get(), points, 88);
        benchmark::DoNotOptimize(points);
    }
    state.SetItemsProcessed(state.iterations() * 88);
}
BENCHMARK(BM_ApplyFaceShapeEyelid);

} // namespace
