// The sample face every installation starts with: a photograph run through
// the application's own detection and synthesis, as "def_face.data.zip"
// (the package as its one entry "def_face.data") and "def_thumb.jpg" (the
// face at rest as the display shows it, 320 x 480), at the bundle's root.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mksample {

// The engine's random seed for the synthesis: the same photo and engine data
// give the same package on every run.
constexpr uint32_t kSampleSeed = 1;

constexpr int kThumbWidth = 320;
constexpr int kThumbHeight = 480;

struct SampleFace {
    std::vector<uint8_t> package;   // the face package
    std::vector<uint8_t> archive;   // def_face.data.zip
    std::vector<uint8_t> thumbnail; // def_thumb.jpg
};

// Finds the face in the photo, synthesises its package (the face framed as
// the point editor first frames a small face), zips it and draws
// its thumbnail, working in `workDirectory`. Requires: the engine data, the
// expression table and the texture files in the bundle (VESPERINE_BUNDLE),
// a sandbox (VESPERINE_HOME), a GL context possible on this thread.
// Ensures: true with `face` filled; false with `error` (no face found, the
// synthesis or the drawing failed).
bool makeSampleFace(const std::filesystem::path& photo, const std::filesystem::path& workDirectory, SampleFace& face,
    std::string& error);

} // namespace mksample
