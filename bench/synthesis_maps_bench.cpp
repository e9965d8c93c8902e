// The face depth map and the torso map of the synthesis at model size 512,
// on the made-up face of the synthesis tests.
#include "bench/quiet_stdout.h"
#include "engine/synthesis/depth_maps.h"
#include "engine/synthesis/face_data_prm_reader.h"
#include "engine/synthesis/synth_test_fixtures.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Times the depth map and the torso map separately, each written to a buffer of one byte per
// pixel. Both benchmarks start from standardState, which parses generated face data text into a
// SynthState. Inputs and output buffers are made before the loop, so only the map building is
// timed, and the same state and buffer serve each iteration.
constexpr int32_t kModelSize = 512;

engine::SynthState standardState()
{
    const QuietStdout quiet; // the reader echoes the file
    engine::SynthState state;
    const std::string text = engine::testing::faceDataPrmText(engine::testing::standardFace());
    std::string error;
    if (!engine::parseFaceDataPrm(text.data(), text.size(), state, error))
        throw std::runtime_error(error);
    // Set after the parse so that this value stands. It has to agree with the masks and output
    // buffers, which are sized from the same constant: 512 * 512 = 262144 bytes.
    state.modelSize = kModelSize;
    return state;
}

void BM_DepthMap(benchmark::State& bench)
{
    const QuietStdout quiet;
    const engine::testing::FixtureTemplates t = engine::testing::fixtureTemplates();
    // Holds only the addresses of the members of t, so t has to stay alive for as long as the
    // templates are used.
    const engine::DepthTemplates templates{&t.face, &t.head, &t.edges};
    const std::vector<uint8_t> background = engine::testing::standardBackgroundMask(kModelSize);
    std::vector<uint8_t> depth(kModelSize * kModelSize);
    engine::SynthState state = standardState();
    std::string error;
    for (auto _ : bench) {
        if (!engine::buildDepthMap(state, templates, background.data(), depth.data(), error))
            bench.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(depth.data());
    }
}
BENCHMARK(BM_DepthMap)->Unit(benchmark::kMillisecond);

void BM_TorsoMap(benchmark::State& bench)
{
    const std::vector<uint8_t> alpha = engine::testing::standardFaceAlpha(kModelSize);
    std::vector<uint8_t> torso(kModelSize * kModelSize);
    engine::SynthState state = standardState();
    std::string error;
    for (auto _ : bench) {
        if (!engine::buildTorsoMap(state, alpha.data(), torso.data(), error))
            bench.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(torso.data());
    }
}
BENCHMARK(BM_TorsoMap)->Unit(benchmark::kMillisecond);

} // namespace
