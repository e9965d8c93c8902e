// Stage 1 of the recognition on the test photo with the bundle's data: the
// work image, the crop pyramid, and the mouth, brow and face-side searches
// one by one (each as a detection run performs it).
#include "engine/recognize/recognition_state.h"
#include "engine/recognize/side_shapes.h"
#include "engine/recognize/stage1_parts.h"
#include "engine/recognize/stage1_work_image.h"
#include "engine/synthesis/data_paths.h"
#include "engine/synthesis/engine_input.h"
#include "os/graphics/BitmapContext.h"
#include "os/graphics/Image.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int32_t kSide = 512;

// Eye centres of the test photo's face, work-normalised (y up).
constexpr float kEyes[4] = {0.555f, 0.705f, 0.445f, 0.705f};

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "recognize_stage1_bench: %s\n", message.c_str());
    std::abort();
}

// The test photo as RGBA bytes, top row first.
std::vector<uint8_t>& photo()
{
    static std::vector<uint8_t> bytes = [] {
        os::Error error;
        auto image = os::Image::fromFile(VESPERINE_SOURCE_DIR "/tests/data/astronaut.png", &error);
        if (!image)
            fail(error.localizedDescription());
        std::vector<uint8_t> rgba(4 * kSide * kSide);
        auto context = os::BitmapContext::create(rgba.data(), kSide, kSide, os::PixelFormat::RGBA);
        context->drawImage(*image, {0, 0, kSide, kSide});
        return rgba;
    }();
    return bytes;
}

// Stage 1 logs its points on standard output; the benchmark report stays
// readable without them.
class QuietStdout {
public:
    QuietStdout()
    {
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int m_saved;
};

// Work image, data paths and one whole stage-1 run, so that every search
// finds the state it runs on.
void prepareStage1()
{
    std::string error;
    if (engine::makeNeuDataPath(VESPERINE_BUNDLE_DIR, error) != 0)
        fail(error);
    engine::engineInputImage = {photo().data(), kSide, kSide};
    if (!engine::recogState.workImage)
        engine::recogState.workImage = new uint32_t[engine::kWorkPixelCount];
    if (engine::resampleWorkImage() != engine::kRecogOk)
        fail("no work image");
    engine::setEyePoints(kEyes);
    int32_t result;
    {
        QuietStdout quiet;
        result = engine::locatePartsStage1();
    }
    if (result != engine::kRecogOk)
        fail("stage 1 failed with " + std::to_string(result));
}

void BM_ResampleWorkImage(benchmark::State& state)
{
    prepareStage1();
    for (auto _ : state) {
        engine::resampleWorkImage();
        benchmark::DoNotOptimize(engine::recogState.workImage[0]);
    }
    engine::freeRecognitionBuffers();
}
BENCHMARK(BM_ResampleWorkImage)->Unit(benchmark::kMillisecond);

void BM_BuildCropPyramid(benchmark::State& state)
{
    prepareStage1();
    for (auto _ : state) {
        const float side = engine::setCropWindow();
        engine::buildCropPyramid(side);
        benchmark::DoNotOptimize(engine::recogState.cropGray128[0]);
    }
    engine::freeRecognitionBuffers();
}
BENCHMARK(BM_BuildCropPyramid)->Unit(benchmark::kMillisecond);

// 42 coarse and 35 fine positions, two 4096-input nets each.
void BM_MouthSearch(benchmark::State& state)
{
    prepareStage1();
    engine::RecognitionState& s = engine::recogState;
    for (int32_t i = 0; i < engine::kMouOrgNetCount; ++i) {
        engine::initNet(&s.mouOrgNets[i], 4096, engine::kStage1NetHidden, 1);
        if (engine::loadNetWeights(&s.mouOrgNets[i], engine::mouOrgNetPaths[i]) != engine::kNetLoadOk)
            fail("mouth net not loaded");
    }
    engine::computeEyeFrame();
    for (auto _ : state) {
        engine::searchMouthOffset();
        benchmark::DoNotOptimize(s.mouthOffset[0]);
    }
    for (engine::NeuralNet& net : s.mouOrgNets)
        engine::freeNet(&net);
    engine::freeRecognitionBuffers();
}
BENCHMARK(BM_MouthSearch)->Unit(benchmark::kMillisecond);

// One 4096-input net and 16 positions of a 1024-input net per eye (the
// bundle's select value decides which of the two patch nets run).
void BM_BrowSearch(benchmark::State& state)
{
    prepareStage1();
    if (engine::initBowOrgNets() != engine::kRecogOk)
        fail("brow nets not loaded");
    for (auto _ : state) {
        engine::locateBrows(engine::recogState.cropGray128);
        benchmark::DoNotOptimize(engine::recogState.browPoints[1]);
    }
    for (engine::NeuralNet& net : engine::recogState.bowOrgNets)
        engine::freeNet(&net);
    engine::freeRecognitionBuffers();
}
BENCHMARK(BM_BrowSearch)->Unit(benchmark::kMillisecond);

// Face-aligned image, segmentation, the 32 bitmaps read twice and every
// allowed shape scored for both sides.
void BM_SideShapeSearch(benchmark::State& state)
{
    prepareStage1();
    for (auto _ : state) {
        engine::searchSideShapes();
        benchmark::DoNotOptimize(engine::recogState.rightSideIds[0]);
    }
    state.counters["shapes"] = engine::recogState.sideShapeCount;
    engine::freeRecognitionBuffers();
}
BENCHMARK(BM_SideShapeSearch)->Unit(benchmark::kMillisecond);

} // namespace
