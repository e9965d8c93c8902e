// Stage 2 of the recognition on the test photo after a stage-1 run, with the
// bundle's data: the mouth line, the stage-2 image, and the whole stage
// (mouth line, stage-2 image, both eyes and the jaw line, each step loading
// its nets as a synthesis run does).
#include "bench/recognize_bench_support.h"
#include "engine/recognize/mouth_line.h"
#include "engine/recognize/recognition_state.h"
#include "engine/recognize/stage2.h"
#include "engine/recognize/stage2_image.h"

#include <benchmark/benchmark.h>

namespace {

using recognize_bench::fail;
using recognize_bench::prepareStage1;

// Mouth image (512 x 512 samples), row and tilt searches, the nine-point fit.
void BM_Stage2MouthLine(benchmark::State& state)
{
    prepareStage1();
    for (auto _ : state) {
        int32_t result;
        {
            QuietStdout quiet;
            result = engine::fitMouthLine(recognize_bench::benchRecord().crop, recognize_bench::benchRecord().face,
                recognize_bench::benchRecord().prm);
        }
        if (result != engine::kRecogOk)
            fail("no mouth line");
        benchmark::DoNotOptimize(recognize_bench::benchRecord().prm.blocks[3][2][0]);
    }
    engine::freeRecognitionBuffers(recognize_bench::benchRecord());
}
BENCHMARK(BM_Stage2MouthLine)->Unit(benchmark::kMillisecond);

// The 512 x 512 resampling and two halvings, for the factor the
// application uses (1: a 3 x 3 kernel of one nonzero tap) and for 2 (a
// 5 x 5 kernel of nine taps over a quarter of the pixels).
void BM_Stage2Image(benchmark::State& state)
{
    prepareStage1();
    if (engine::setStage2Header(recognize_bench::benchRecord().prm, static_cast<float>(state.range(0))) !=
        engine::kRecogOk)
        fail("contour factor refused");
    for (auto _ : state) {
        if (engine::buildStage2Image(recognize_bench::benchRecord().work, recognize_bench::benchRecord().prm,
                recognize_bench::benchRecord().stage2) != engine::kRecogOk)
            fail("no stage-2 image");
        benchmark::DoNotOptimize(recognize_bench::benchRecord().stage2.image[0]);
    }
    engine::freeRecognitionBuffers(recognize_bench::benchRecord());
}
BENCHMARK(BM_Stage2Image)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// sp_proc3 from the stage-1 state, including reading the 29 weight files.
void BM_Stage2Whole(benchmark::State& state)
{
    prepareStage1();
    for (auto _ : state) {
        int32_t result;
        {
            QuietStdout quiet;
            engine::RecognitionState& s = recognize_bench::benchRecord();
            result = engine::sp_proc3({s.work, s.crop, s.face, s.sides}, {s.nets, s.eyeFit}, {s.stage2, s.prm}, 1.0f);
        }
        if (result != engine::kRecogOk)
            fail("stage 2 failed with " + std::to_string(result));
        benchmark::DoNotOptimize(recognize_bench::benchRecord().prm.blocks[0][6][1]);
        // The blocks are work-normalised now; stage 2 starts again from
        // stage 1's crop-normalised mouth point, which it does not change.
    }
    engine::freeRecognitionBuffers(recognize_bench::benchRecord());
}
BENCHMARK(BM_Stage2Whole)->Unit(benchmark::kMillisecond);

} // namespace
