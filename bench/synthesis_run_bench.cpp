// The two runs of the synthesis controller on the test photo, as the
// application makes them (through facegen): the synthesis run from the
// re-entry request to the written face package, and the detection run over
// the photo's four rotations (with the bundle's classifiers, the label says
// whether and where a face was found).
#include "bench/quiet_stdout.h"
#include "os/data/TemporaryHome.h"
#include "tools/facegen/facegen.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr float kAstronautPoints[6] = { 0.4821f, 0.7949f, 0.3968f, 0.7998f, 0.4358f, 0.7141f };

// The photo, a home and a controller made once per benchmark.
struct RunSetUp {
    os::TemporaryHome home;
    facegen::Photo photo;
    facegen::RunReporter reporter;
    std::shared_ptr<LocalSynthesis> synthesis;
    std::string error;

    RunSetUp()
    {
        if (!std::getenv("VESPERINE_BUNDLE"))
            ::setenv("VESPERINE_BUNDLE", VESPERINE_BUNDLE_DIR, 1);
        const std::string photoPath = std::string(VESPERINE_SOURCE_DIR) + "/tests/data/astronaut.png";
        if (facegen::loadPhoto(photoPath, photo, error))
            synthesis = facegen::makeSynthesis(reporter, error);
    }
};

void BM_SynthesisRun(benchmark::State& state)
{
    const QuietStdout quiet;
    RunSetUp setUp;
    if (!setUp.synthesis) {
        state.SkipWithError(setUp.error.c_str());
        return;
    }
    const std::string out = (setUp.home.path() / "face.data").string();
    for (auto _ : state) {
        if (!facegen::synthesize(setUp.synthesis, setUp.reporter, setUp.photo, kAstronautPoints, out, setUp.error)) {
            state.SkipWithError(setUp.error.c_str());
            return;
        }
    }
}
BENCHMARK(BM_SynthesisRun)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DetectionRun(benchmark::State& state)
{
    const QuietStdout quiet;
    RunSetUp setUp;
    if (!setUp.synthesis) {
        state.SkipWithError(setUp.error.c_str());
        return;
    }
    facegen::Detection detection;
    for (auto _ : state) {
        if (!facegen::detect(setUp.synthesis, setUp.reporter, setUp.photo, detection, setUp.error)) {
            state.SkipWithError(setUp.error.c_str());
            return;
        }
    }
    state.SetLabel(detection.found ? "face at rotation " + std::to_string(detection.angle) : "no face, four rotations");
}
BENCHMARK(BM_DetectionRun)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
