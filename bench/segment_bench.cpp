// Colour segmentation and the region list on the 128 x 128 images of the
// jaw-line area, filled with noise so that the components are many and small.
#include "engine/detect/segmentation.h"
#include "engine/detect/trimap.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kSide = 128;

// A 128 x 128 RGB image of deterministic noise (a fixed linear congruential
// sequence, so every run segments the same picture).
engine::GridImage* noiseImage()
{
    auto* image = new engine::GridImage;
    engine::initRgbGridImage(image, kSide, kSide, 0);
    uint32_t state = 12345;
    auto* bytes = static_cast<uint8_t*>(image->pixels);
    for (int32_t i = 0; i < 3 * kSide * kSide; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = static_cast<uint8_t>(state >> 24);
    }
    return image;
}

void releaseImage(engine::GridImage* image)
{
    engine::freeRgbGridImage(image);
    delete image;
}

void releaseForest(engine::SegmentForest* forest)
{
    engine::destroySegmentForest(forest);
    delete forest;
}

// Threshold constant of the jaw-line area (70) and minimum size 2.
void BM_SegmentRgbImage(benchmark::State& state)
{
    engine::GridImage* image = noiseImage();
    int32_t count = 0;
    for (auto _ : state) {
        engine::SegmentForest* forest = nullptr;
        engine::GridImage* painted = engine::segmentRgbImage(image, 0.1f, 70.0f, 2, &count, &forest);
        benchmark::DoNotOptimize(painted->pixels);
        releaseImage(painted);
        releaseForest(forest);
    }
    state.counters["components"] = count;
    releaseImage(image);
}
BENCHMARK(BM_SegmentRgbImage)->Unit(benchmark::kMicrosecond);

// Argument: threshold constant. 70 is the jaw-line area's; 0 with minimum
// size 1 leaves nearly every pixel its own region, the worst case of the
// root-to-region lookup.
void BM_BuildSegmentRegions(benchmark::State& state)
{
    engine::GridImage* image = noiseImage();
    const float c = static_cast<float>(state.range(0));
    int32_t components = 0;
    engine::SegmentForest* forest = nullptr;
    releaseImage(engine::segmentRgbImage(image, 0.1f, c, c > 0 ? 2 : 1, &components, &forest));
    std::vector<int32_t> regionMap(kSide * kSide);
    int32_t count = 0;
    for (auto _ : state) {
        engine::SegmentRegion** regions = nullptr;
        count = engine::buildSegmentRegions(image, forest, &regions, regionMap.data(), kSide, kSide);
        benchmark::DoNotOptimize(regions);
        engine::freeSegmentRegions(&regions, count);
    }
    state.counters["regions"] = count;
    releaseForest(forest);
    releaseImage(image);
}
BENCHMARK(BM_BuildSegmentRegions)->Arg(70)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace
