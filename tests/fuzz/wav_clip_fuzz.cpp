// WAV clips as the movie sound-track mixer reads them: any bytes are refused
// or brought to the canonical header and converted, and the mixer that reads
// them from a file writes a track or nothing.
#include "runtime/platform/sound_mixer.h"
#include "tests/fuzz/fuzz_support.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    runtime::WavClip clip;
    clip.bytes.assign(data, data + size);
    if (runtime::readWavChunks(clip) == runtime::SoundMixResult::ok) {
        fuzz::check(clip.dataOffset == runtime::kWavHeaderSize &&
                clip.dataLength <= clip.bytes.size() - runtime::kWavHeaderSize,
            "a normalised clip whose samples lie outside its bytes");
        if (runtime::convertClip(clip, 22050) == runtime::SoundMixResult::ok)
            fuzz::check(clip.dataLength <= clip.bytes.size() - runtime::kWavHeaderSize,
                "a converted clip whose samples lie outside its bytes");
    }

    const std::filesystem::path directory = fuzz::scratchDirectory();
    fuzz::writeFile(directory / "clip.wav", data, size);
    runtime::SoundMixInputs inputs;
    inputs.clips.push_back({(directory / "clip.wav").string(), 1, 0.8f, 0.1f, 0.0f, 0.3f});
    inputs.stops.push_back({1, 0.25f});
    inputs.outputSeconds = 0.5f;
    inputs.outputPath = (directory / "track.wav").string();
    const runtime::SoundMixResult result = runtime::mixMovieSoundtrack(inputs);
    fuzz::check(std::filesystem::exists(inputs.outputPath) == (result == runtime::SoundMixResult::ok),
        "a failed mix left a track, or a mix that succeeded wrote none");
    std::filesystem::remove(inputs.outputPath);
    return 0;
}
