// The two runs of the synthesis controller on the test photo, as the
// application makes them (through facegen): the synthesis run from the
// re-entry request to the written face package, and the detection run, once
// on the photo (the face is found in the first rotation) and once on the
// photo with its face painted over (all four rotations are searched). The
// label says what the detection found.
#include "bench/quiet_stdout.h"
#include "os/data/TemporaryHome.h"
#include "tools/facegen/facegen.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr float kAstronautPoints[6] = {0.4821f, 0.7949f, 0.3968f, 0.7998f, 0.4358f, 0.7141f};
// Rectangles painted over the test photo (x, y, width, height in photo
// pixels) to take its face out: the head, and the glove near the bottom edge
// that the trained classifiers take for a face in a quarter turn.
constexpr int32_t kHiddenAreas[][4] = {{140, 10, 180, 180}, {170, 420, 80, 80}};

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

// The test photo with its face painted over in a flat colour.
void hideFace(facegen::Photo& photo)
{
    for (const auto& area : kHiddenAreas) {
        for (int32_t y = area[1]; y < area[1] + area[3]; ++y) {
            for (int32_t x = area[0]; x < area[0] + area[2]; ++x) {
                uint8_t* pixel = photo.rgba.data() + (static_cast<size_t>(y) * photo.width + x) * 4;
                pixel[0] = 200;
                pixel[1] = 170;
                pixel[2] = 150;
            }
        }
    }
}

void detectionRun(benchmark::State& state, bool withFace)
{
    const QuietStdout quiet;
    RunSetUp setUp;
    if (!setUp.synthesis) {
        state.SkipWithError(setUp.error.c_str());
        return;
    }
    if (!withFace)
        hideFace(setUp.photo);
    facegen::Detection detection;
    for (auto _ : state) {
        if (!facegen::detect(setUp.synthesis, setUp.reporter, setUp.photo, detection, setUp.error)) {
            state.SkipWithError(setUp.error.c_str());
            return;
        }
    }
    state.SetLabel(detection.found ? "face at rotation " + std::to_string(detection.angle) : "no face, four rotations");
}

void BM_DetectionRun(benchmark::State& state)
{
    detectionRun(state, true);
}
BENCHMARK(BM_DetectionRun)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DetectionRunWithoutFace(benchmark::State& state)
{
    detectionRun(state, false);
}
BENCHMARK(BM_DetectionRunWithoutFace)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
