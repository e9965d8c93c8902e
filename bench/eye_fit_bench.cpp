// Fitting of one eye on the test photo with the bundle's 22 EyeOrg nets:
// stage 1 from the photo's eye centres, the eye's patch cut from the crop,
// then fitEyeContour (six points and the outline: 609 runs of the 1680-input
// net, 578 pairs of corner nets, 242 triples of lid nets, two fans and up to
// 647 upper-side candidates, about 15 million multiply-adds).
#include "bench/recognize_bench_support.h"
#include "engine/recognize/eye_fit.h"
#include "engine/recognize/eye_patterns.h"
#include "engine/recognize/recognition_state.h"
#include "engine/recognize/stage2_eyes.h"
#include "engine/synthesis/data_paths.h"

#include <benchmark/benchmark.h>

namespace {

using recognize_bench::fail;
using recognize_bench::kLandmarkEyes;

constexpr int32_t kHiddenUnits = 4;

void loadEyeNets()
{
    engine::EyeFitRecord& s = recognize_bench::benchRecord().eyeFit;
    for (int32_t k = 0; k < engine::kEyeOrgNetCount; ++k) {
        engine::initNet(&s.eyeOrgNets[k], engine::eyeOrgNetInputCount(k), kHiddenUnits, 1);
        if (engine::loadNetWeights(&s.eyeOrgNets[k], engine::eyeOrgNetPaths[k]) != engine::kNetLoadOk)
            fail(std::string("eye net not loaded from ") + engine::eyeOrgNetPaths[k]);
    }
}

void freeEyeNets()
{
    for (engine::NeuralNet& net : recognize_bench::benchRecord().eyeFit.eyeOrgNets)
        engine::freeNet(&net);
}

// fitEyeContour on eye 0 (mirrored patch) or eye 1.
void BM_FitEyeContour(benchmark::State& state)
{
    const int32_t eye = static_cast<int32_t>(state.range(0));
    recognize_bench::prepareStage1(kLandmarkEyes);
    loadEyeNets();
    if (engine::prepareEyeFitInputs(
            engine::eyeFitSource(recognize_bench::benchRecord().crop, recognize_bench::benchRecord().face), eye,
            recognize_bench::benchRecord().eyeFit) != engine::kRecogOk)
        fail("eye inputs refused");
    for (auto _ : state) {
        if (engine::fitEyeContour(recognize_bench::benchRecord().eyeFit, eye) != engine::kRecogOk)
            fail("eye fitting refused");
        benchmark::DoNotOptimize(recognize_bench::benchRecord().eyeFit.eyeOutline[0]);
    }
    freeEyeNets();
    engine::freeRecognitionBuffers(recognize_bench::benchRecord());
}
BENCHMARK(BM_FitEyeContour)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
