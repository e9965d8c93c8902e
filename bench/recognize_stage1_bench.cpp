// Stage 1 of the recognition on the test photo with the bundle's data: the
// work image, the crop pyramid, and the mouth, brow and face-side searches
// one by one (each as a detection run performs it).
#include "bench/recognize_bench_support.h"
#include "engine/recognize/recognition_state.h"
#include "engine/recognize/side_shapes.h"
#include "engine/recognize/stage1_parts.h"
#include "engine/recognize/stage1_work_image.h"
#include "engine/synthesis/data_paths.h"

#include <benchmark/benchmark.h>

namespace {

using recognize_bench::fail;
using recognize_bench::prepareStage1;

void BM_ResampleWorkImage(benchmark::State& state)
{
    prepareStage1();
    const engine::RgbaPhoto input = engine::RgbaPhoto::copyOf(
        recognize_bench::photo().data(), recognize_bench::kPhotoSide, recognize_bench::kPhotoSide);
    for (auto _ : state) {
        engine::resampleWorkImage(recognize_bench::benchRecord().work, input);
        benchmark::DoNotOptimize(recognize_bench::benchRecord().work.pixels[0]);
    }
    engine::freeRecognitionBuffers(recognize_bench::benchRecord());
}
BENCHMARK(BM_ResampleWorkImage)->Unit(benchmark::kMillisecond);

void BM_BuildCropPyramid(benchmark::State& state)
{
    prepareStage1();
    for (auto _ : state) {
        engine::RecognitionState& s = recognize_bench::benchRecord();
        engine::cropAroundEyes(s.work, s.face.eyes, s.crop, s.face);
        benchmark::DoNotOptimize(s.crop.gray128[0]);
    }
    engine::freeRecognitionBuffers(recognize_bench::benchRecord());
}
BENCHMARK(BM_BuildCropPyramid)->Unit(benchmark::kMillisecond);

// 42 coarse and 35 fine positions, two 4096-input nets each.
void BM_MouthSearch(benchmark::State& state)
{
    prepareStage1();
    engine::RecognitionState& s = recognize_bench::benchRecord();
    for (int32_t i = 0; i < engine::kMouOrgNetCount; ++i) {
        engine::initNet(&s.nets.mouOrg[i], 4096, engine::kStage1NetHidden, 1);
        if (engine::loadNetWeights(&s.nets.mouOrg[i], engine::mouOrgNetPaths[i]) != engine::kNetLoadOk)
            fail("mouth net not loaded");
    }
    engine::computeEyeFrame(s.face.cropEyes, s.face.eyeFrame);
    for (auto _ : state) {
        engine::searchMouthOffset({s.face.eyeFrame, s.crop, s.nets.mouOrg, s.grids}, s.face.mouthOffset);
        benchmark::DoNotOptimize(s.face.mouthOffset[0]);
    }
    for (engine::NeuralNet& net : s.nets.mouOrg)
        engine::freeNet(&net);
    engine::freeRecognitionBuffers(recognize_bench::benchRecord());
}
BENCHMARK(BM_MouthSearch)->Unit(benchmark::kMillisecond);

// One 4096-input net and 16 positions of a 1024-input net per eye (the
// bundle's select value decides which of the two patch nets run).
void BM_BrowSearch(benchmark::State& state)
{
    prepareStage1();
    engine::RecognitionState& s = recognize_bench::benchRecord();
    if (engine::initBowOrgNets(s.nets) != engine::kRecogOk)
        fail("brow nets not loaded");
    for (auto _ : state) {
        s.face.brows = engine::locateBrows(s.face.cropEyes, s.crop.gray128.get(), {s.nets, s.grids});
        benchmark::DoNotOptimize(s.face.brows.eye0.y);
    }
    for (engine::NeuralNet& net : recognize_bench::benchRecord().nets.bowOrg)
        engine::freeNet(&net);
    engine::freeRecognitionBuffers(recognize_bench::benchRecord());
}
BENCHMARK(BM_BrowSearch)->Unit(benchmark::kMillisecond);

// Face-aligned image, segmentation, the 32 bitmaps read twice and every
// allowed shape scored for both sides.
void BM_SideShapeSearch(benchmark::State& state)
{
    prepareStage1();
    engine::RecognitionState& s = recognize_bench::benchRecord();
    for (auto _ : state) {
        engine::computeFaceFrame(s.face.cropEyes, s.face.mouth, s.face.frame);
        engine::searchSideShapes(s.crop, s.face.frame, s.sides);
        benchmark::DoNotOptimize(recognize_bench::benchRecord().sides.rightIds[0]);
    }
    state.counters["shapes"] = recognize_bench::benchRecord().sides.count;
    engine::freeRecognitionBuffers(recognize_bench::benchRecord());
}
BENCHMARK(BM_SideShapeSearch)->Unit(benchmark::kMillisecond);

} // namespace
