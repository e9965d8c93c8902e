// The package writer of the synthesis at M = T = 512 (the application's
// sizes), on the made-up face of the synthesis tests: the texture generation
// (masks, alphas, depth and torso maps, colour textures), its two per-pixel
// passes, and the whole writer with its files.
#include "bench/quiet_stdout.h"
#include "engine/synthesis/data_paths.h"
#include "engine/synthesis/face_package.h"
#include "engine/synthesis/synth_entry.h"
#include "engine/synthesis/synth_test_fixtures.h"
#include "engine/synthesis/synth_textures.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Times the steps that turn a prepared synthesis state into a face package. PreparedFace runs the
// entry once per benchmark, and the loops then copy its state, or an image made from it, with the
// clock paused, so that each iteration starts from the same input. The eyelid noise needs no face
// and works on flat buffers of its own. The package benchmark writes into a directory that it
// removes at the end.
constexpr int32_t kSize = 512;

// The entry's result for the standard face on a smooth photo, with the
// fixture depth templates installed.
struct PreparedFace {
    // The photo and the text are members, so they exist before the constructor body passes them on
    // and last as long as the state prepared from them.
    std::vector<uint8_t> photo = engine::testing::smoothPhoto(kSize);
    std::string prm = engine::testing::faceDataPrmText(engine::testing::standardFace());
    engine::SynthState state;

    PreparedFace()
    {
        const QuietStdout quiet;
        engine::testing::installFixtureTemplates();
        // BM_FacePackage sets its own output path in each copy of the state, so the name given
        // here is not the one it writes to.
        const engine::SynthArguments a =
            engine::testing::applicationArguments(photo, kSize, prm, kSize, kSize, "unused.data");
        std::string error;
        if (engine::prepareSynthesis(state, a, error) != engine::kSynthDone)
            throw std::runtime_error(error);
    }
};

void BM_FaceTextures(benchmark::State& bench)
{
    const QuietStdout quiet;
    const PreparedFace face;
    std::string error;
    for (auto _ : bench) {
        bench.PauseTiming();
        // Generation writes its maps into the state, so each pass gets a fresh copy. The copying
        // of those buffers is left out of the time.
        engine::SynthState state = face.state;
        bench.ResumeTiming();
        if (!engine::generateFaceTextures(state, error))
            bench.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(state.maps.faceColour.data());
    }
}
BENCHMARK(BM_FaceTextures)->Unit(benchmark::kMillisecond);

void BM_AlphaEdgeBlur(benchmark::State& bench)
{
    const QuietStdout quiet;
    PreparedFace face;
    std::string error;
    // Has to be cleared before the textures are generated: faceColour is filled from this state,
    // and a later change would not alter the image that the loop starts from.
    face.state.isFilterUsed = false;
    if (!engine::generateFaceTextures(face.state, error))
        throw std::runtime_error(error);
    // Only scratch is sized here, with one element per pixel. The image takes its size from the
    // first assignment in the loop, while the clock is paused.
    std::vector<uint32_t> image, scratch(face.state.maps.faceColour.size());
    for (auto _ : bench) {
        bench.PauseTiming();
        // The blur works in place. Without this copy each pass would blur the result of the one
        // before.
        image = face.state.maps.faceColour;
        bench.ResumeTiming();
        engine::alphaEdgeBlur(image.data(), kSize, face.state.eyeDistance, face.state.mouthPointY, scratch.data());
        benchmark::DoNotOptimize(image.data());
    }
}
BENCHMARK(BM_AlphaEdgeBlur)->Unit(benchmark::kMillisecond);

void BM_EyelidNoise(benchmark::State& bench)
{
    std::vector<uint8_t> alpha(kSize * kSize, 200);
    // One colour value for each of the 262144 alpha values. The buffer is not refilled between
    // iterations, so a pass starts from what the previous one left.
    std::vector<uint32_t> colour(alpha.size(), 0x808080FFu);
    for (auto _ : bench) {
        engine::applyEyelidNoise(colour.data(), alpha.data(), alpha.size());
        benchmark::DoNotOptimize(colour.data());
    }
}
BENCHMARK(BM_EyelidNoise)->Unit(benchmark::kMillisecond);

// Everything after the entry: textures, the record and the one-file package
// (3.7 MB) in a temporary directory.
void BM_FacePackage(benchmark::State& bench)
{
    const QuietStdout quiet;
    const PreparedFace face;
    std::string pattern = (std::filesystem::temp_directory_path() / "vesperine-bench.XXXXXX").string();
    // mkdtemp replaces the six X characters inside the string itself, so the directory name is
    // read from pattern only after this call.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    const std::string directory = pattern;
    const auto file = [&](const char* name) { return directory + "/" + name; };
    // The first six paths lie in the temporary directory and the last one in the bundle. The array
    // keeps the strings alive for the bare pointers gathered in files below.
    const std::string paths[7] = {file("face.zub"), file("face.tga"), file("lip_eyelash.tga"), file("eyelid_blur.tga"),
        file("facez.tga"), file("torso_factor.tga"),
        std::string(VESPERINE_BUNDLE_DIR) + "/RIZuz/Synthesis/faceanim.txt"};
    const engine::SynthWorkFiles files{paths[0].c_str(), paths[1].c_str(), paths[2].c_str(), paths[3].c_str(),
        paths[4].c_str(), paths[5].c_str(), paths[6].c_str()};
    const std::string package = file("face.data");
    std::string error;
    for (auto _ : bench) {
        bench.PauseTiming();
        engine::SynthState state = face.state;
        // Set on each new copy, because copying face.state brings back the path given at the
        // entry.
        std::strcpy(state.outputPath, package.c_str());
        bench.ResumeTiming();
        // Success is 0 here, unlike the texture calls above, which return true.
        if (engine::writeFacePackage(state, files, error) != 0)
            bench.SkipWithError(error.c_str());
    }
    std::filesystem::remove_all(directory);
}
BENCHMARK(BM_FacePackage)->Unit(benchmark::kMillisecond);

} // namespace
