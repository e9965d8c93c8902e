// One frame of the face display: zuDraw of a face with a 512 x 512 face
// texture into the 320 x 480 view, as the face player draws it, and the
// read-back that presenting does. Measured on llvmpipe; run with
// LP_NUM_THREADS=2 for the figure of a two-core machine (llvmpipe reads it
// when the first GL context of the process is made).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/faces/face_drawing.h"

namespace {

using namespace runtime;

constexpr int kViewWidth = 320;
constexpr int kViewHeight = 480;

struct DrawBench {
    std::filesystem::path directory;
    test::OffscreenView view;
    test::LoadedSampleFace sample;

    bool make()
    {
        char name[] = "/tmp/vesperine-draw-bench-XXXXXX";
        if (!mkdtemp(name))
            return false;
        directory = name;
        return view.open(kViewWidth, kViewHeight) && test::writeSampleFace(directory.string()) &&
            sample.load(directory.string());
    }

    ~DrawBench()
    {
        if (!directory.empty())
            std::filesystem::remove_all(directory);
    }
};

void BM_ZuDraw320x480WithReadBack(benchmark::State& state)
{
    DrawBench bench;
    if (!bench.make()) {
        state.SkipWithError("no OpenGL ES context or sample face");
        return;
    }
    FaceModel* face = bench.sample.face;
    photoEyesEnabled = 1;
    // A frame in the middle of an expression and a blink, eyes aside.
    face->expressions.weights[test::kScreamExpression] = 0.6f;
    for (int side = 0; side < 2; ++side) {
        face->motion.eyelidCurves[side] = {{0.4f, 0.35f, 0.3f, 0.25f}, {1.0f, 0.7f, 0.49f, 0.343f}};
        face->motion.eyeLook[side] = {0.05f, 0.02f, 0.0f};
    }
    for (auto _ : state) {
        bench.view.clear();
        zuDraw(face, (kViewWidth - kViewHeight) / 2, 0, kViewHeight, kViewHeight);
        benchmark::DoNotOptimize(bench.view.present());
    }
    photoEyesEnabled = 0;
    const char* threads = std::getenv("LP_NUM_THREADS");
    state.SetLabel(std::string("LP_NUM_THREADS=") + (threads ? threads : "unset"));
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ZuDraw320x480WithReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
