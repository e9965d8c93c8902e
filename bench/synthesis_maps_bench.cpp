// The face depth map and the torso map of the synthesis at model size 512,
// on the made-up face of the synthesis tests.
#include "engine/synthesis/depth_maps.h"
#include "engine/synthesis/face_data_prm_reader.h"
#include "engine/synthesis/synth_test_fixtures.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Sends standard output to /dev/null while it lives: the reader and the
// depth map print progress lines.
class QuietStdout {
public:
    QuietStdout()
    {
        std::cout.flush();
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::close(null);
        }
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        if (m_saved >= 0) {
            ::dup2(m_saved, STDOUT_FILENO);
            ::close(m_saved);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int m_saved = -1;
};

constexpr int32_t kModelSize = 512;

engine::SynthState standardState()
{
    const QuietStdout quiet; // the reader echoes the file
    engine::SynthState state;
    const std::string text = engine::testing::faceDataPrmText(engine::testing::standardFace());
    std::string error;
    if (!engine::parseFaceDataPrm(text.data(), text.size(), state, error))
        throw std::runtime_error(error);
    state.modelSize = kModelSize;
    return state;
}

void BM_DepthMap(benchmark::State& bench)
{
    const QuietStdout quiet;
    const engine::testing::FixtureTemplates t = engine::testing::fixtureTemplates();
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
