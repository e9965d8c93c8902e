#pragma once

// Shared set-up of the recognition benchmarks: the test photo, a quiet
// standard output, and a whole stage-1 run on the photo with the bundle's
// data, so that the later stages find the state they run on.

#include "bench/quiet_stdout.h"
#include "engine/recognize/recognition_state.h"
#include "engine/recognize/stage1_parts.h"
#include "engine/recognize/stage1_work_image.h"
#include "engine/synthesis/data_paths.h"
#include "os/graphics/BitmapContext.h"
#include "os/graphics/Image.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace recognize_bench {

// The recognition record the benchmarks run the stages on: one for the
// benchmark program, made on first use.
inline engine::RecognitionState& benchRecord()
{
    static const engine::RecognitionStateOwner record = engine::makeRecognitionState();
    return *record;
}

constexpr int32_t kPhotoSide = 512;

// Eye centres of the test photo's face, work-normalised (y up).
constexpr float kEyes[4] = {0.555f, 0.705f, 0.445f, 0.705f};

// The eye centres of the test photo's reference landmarks
// (tests/data/astronaut.landmarks.txt: eyeB (245.9, 103.3) and eyeA
// (203.6, 101.2) photo pixels, y down), work-normalised (y up): the
// stages that look at the eyes themselves start from these.
constexpr float kLandmarkEyes[4] = {245.9f / 512.0f, 1.0f - 103.3f / 512.0f, 203.6f / 512.0f, 1.0f - 101.2f / 512.0f};

[[noreturn]] inline void fail(const std::string& message)
{
    std::fprintf(stderr, "recognition benchmark: %s\n", message.c_str());
    std::abort();
}

// The test photo as RGBA bytes, top row first.
inline std::vector<uint8_t>& photo()
{
    static std::vector<uint8_t> bytes = [] {
        os::Error error;
        auto image = os::Image::fromFile(VESPERINE_SOURCE_DIR "/tests/data/astronaut.png", &error);
        if (!image)
            fail(error.localizedDescription());
        std::vector<uint8_t> rgba(4 * kPhotoSide * kPhotoSide);
        auto context = os::BitmapContext::create(rgba.data(), kPhotoSide, kPhotoSide, os::PixelFormat::RGBA);
        context->drawImage(*image, {0, 0, kPhotoSide, kPhotoSide});
        return rgba;
    }();
    return bytes;
}

// Stage 1 logs its points on standard output; the benchmark report stays
// readable without them.
using ::QuietStdout;

// Work image, data paths and one whole stage-1 run from the given eye
// centres (work-normalised), so that every search finds the state it runs on.
inline void prepareStage1(const float (&eyes)[4] = kEyes)
{
    std::string error;
    if (engine::makeNeuDataPath(VESPERINE_BUNDLE_DIR, error) != 0)
        fail(error);
    if (!recognize_bench::benchRecord().work.pixels)
        recognize_bench::benchRecord().work.pixels = std::make_unique<uint32_t[]>(engine::kWorkPixelCount);
    const engine::RgbaPhoto input = engine::RgbaPhoto::copyOf(photo().data(), kPhotoSide, kPhotoSide);
    if (engine::resampleWorkImage(recognize_bench::benchRecord().work, input) != engine::kRecogOk)
        fail("no work image");
    recognize_bench::benchRecord().face.eyes = engine::eyePairFrom<engine::WorkPoint>(eyes);
    int32_t result;
    {
        QuietStdout quiet;
        engine::RecognitionState& s = recognize_bench::benchRecord();
        result = engine::locatePartsStage1(s.work, s.face.eyes, {s.nets, s.grids}, {s.crop, s.face, s.sides});
    }
    if (result != engine::kRecogOk)
        fail("stage 1 failed with " + std::to_string(result));
}

} // namespace recognize_bench
