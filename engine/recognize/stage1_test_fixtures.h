#pragma once

// Shared pieces of the recognition-state and stage-1 tests: a scratch
// directory, weight files and side-shape bitmaps written in the engine's
// file formats, and a fixture that gives each test an empty recognition
// state and puts the engine's data paths back afterwards.

#include "engine/detect/engine_paths.h"
#include "engine/detect/random.h"
#include "engine/recognize/recognition_state.h"
#include "engine/recognize/recognition_test_record.h"
#include "engine/recognize/side_shapes.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/test_data.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace engine::stage1_testing {

using test_support::ScratchDirectory;

// A pixel of the packed colour images: red in the low byte, alpha in the
// high one (0 off the picture).
// The eye frame of the crop tests: the eyes level and 0.18 of the crop
// apart around its middle, so that eye-frame column o and row m (negative
// below the eyes) lie at crop pixels levelCropPixel(o) and
// levelCropPixel(m).
inline void setLevelEyeFrame(RecognitionState& state)
{
    const float eyeFrame[7] = {1.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.18f};
    std::copy(eyeFrame, eyeFrame + 7, state.face.eyeFrame);
}

inline int32_t levelCropPixel(float v)
{
    return static_cast<int32_t>(std::lround(512.0f * (0.5f + 0.18f * v)));
}

constexpr uint32_t packedColour(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255)
{
    return r | g << 8 | b << 16 | a << 24;
}

inline void copyPath(char* buffer, const std::string& path)
{
    std::snprintf(buffer, kDataPathSize, "%s", path.c_str());
}

// A weight file of an inputs-hidden-1 net: every input-to-hidden weight
// `inputWeight`, every hidden-to-output weight `outputWeight`, biases 0. With
// a positive input weight the output grows with the mean input, with a
// negative one it falls; with both weights 0 it is 0.5 for every input.
inline void writeNetFile(const std::string& path, int32_t inputs, int32_t hidden, float inputWeight, float outputWeight)
{
    std::vector<uint32_t> words;
    auto add = [&words](float v, int32_t n) {
        uint32_t w;
        std::memcpy(&w, &v, 4);
        words.insert(words.end(), static_cast<size_t>(n), w);
    };
    words.push_back(static_cast<uint32_t>(inputs));
    words.push_back(static_cast<uint32_t>(hidden));
    add(inputWeight, inputs * hidden);
    add(0.0f, hidden);
    words.push_back(static_cast<uint32_t>(hidden));
    words.push_back(1u);
    add(outputWeight, hidden);
    add(0.0f, 1);
    std::ofstream out(path, std::ios::binary);
    for (uint32_t w : words) {
        const char bytes[4] = {char(w >> 24), char(w >> 16), char(w >> 8), char(w)};
        out.write(bytes, 4);
    }
}

// A side-shape bitmap file: 54 header bytes, then 32 x 32 pixels of 3 bytes
// with the first byte 255 at the given pixel indices (row * 32 + column).
inline void writeShapeBitmap(const std::string& path, const std::vector<int32_t>& marked, size_t truncateTo = 0)
{
    std::vector<uint8_t> bytes(54 + 3 * 1024, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    for (int32_t p : marked)
        bytes[54 + 3 * static_cast<size_t>(p)] = 255;
    if (truncateTo)
        bytes.resize(truncateTo);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Fills the side-shape bitmap paths with the bundle's own bitmaps.
inline void useBundleShapeBitmaps()
{
    const std::string bundle = test_support::bundleDirectory();
    ASSERT_FALSE(bundle.empty()) << "VESPERINE_BUNDLE is not set";
    for (int32_t k = 0; k < kAgoDataBmpCount; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "/ago_data/yoko%02d.bmp", k);
        copyPath(agoDataBmpPaths[k], bundle + "/" + kCharaSegmentDirectory + name);
    }
}

// Every test starts from an empty recognition state with a fixed random
// sequence and no kept side-shape table; the data paths the test changes
// are restored.
class RecognitionStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memcpy(m_mouPaths, mouOrgNetPaths, sizeof m_mouPaths);
        std::memcpy(m_bowPaths, bowOrgNetPaths, sizeof m_bowPaths);
        std::memcpy(m_bmpPaths, agoDataBmpPaths, sizeof m_bmpPaths);
        forgetSideShapeTable();
        resetState();
        engineFixClockSeed(77);
        engineSeed(77);
    }
    void TearDown() override
    {
        resetState();
        engineFixClockSeed(std::nullopt);
        std::memcpy(mouOrgNetPaths, m_mouPaths, sizeof m_mouPaths);
        std::memcpy(bowOrgNetPaths, m_bowPaths, sizeof m_bowPaths);
        std::memcpy(agoDataBmpPaths, m_bmpPaths, sizeof m_bmpPaths);
    }

    // The record as the process starts: no buffers, every value 0, the
    // nets' layers constructed.
    static void resetState() { resetRecognitionState(testRecord()); }

    // Stage-1 nets from files of the given weights: mouth nets [2], brow nets [3].
    void useNets(const float mouth[2][2], const float brow[3][2])
    {
        constexpr int32_t kBrowInputs[3] = {4096, 1024, 1024};
        for (int32_t i = 0; i < 2; ++i) {
            const std::string path = m_scratch / ("mouth" + std::to_string(i) + ".bin");
            writeNetFile(path, 4096, 4, mouth[i][0], mouth[i][1]);
            copyPath(mouOrgNetPaths[i], path);
        }
        for (int32_t i = 0; i < 3; ++i) {
            const std::string path = m_scratch / ("brow" + std::to_string(i) + ".bin");
            writeNetFile(path, kBrowInputs[i], 4, brow[i][0], brow[i][1]);
            copyPath(bowOrgNetPaths[i], path);
        }
    }

    void useZeroNets()
    {
        const float zero[3][2] = {};
        useNets(zero, zero);
    }

    ScratchDirectory m_scratch;

private:
    char m_mouPaths[2][kDataPathSize];
    char m_bowPaths[3][kDataPathSize];
    char m_bmpPaths[kAgoDataBmpCount][kDataPathSize];
};

// A 512 x 512 work image: red = column & 255, green = row & 255, blue 90,
// opaque.
inline std::vector<uint32_t> gradientWorkImage()
{
    std::vector<uint32_t> pixels(static_cast<size_t>(kWorkPixelCount));
    for (int32_t y = 0; y < kWorkSide; ++y)
        for (int32_t x = 0; x < kWorkSide; ++x)
            pixels[static_cast<size_t>(y) * kWorkSide + x] =
                static_cast<uint32_t>(x & 255) | static_cast<uint32_t>(y & 255) << 8 | 90u << 16 | 0xFF000000u;
    return pixels;
}

} // namespace engine::stage1_testing
