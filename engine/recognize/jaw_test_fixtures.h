#pragma once

// Shared pieces of the jaw-fitting tests: an upright test face, a jaw
// template of the tests' own, the bundle's AgoOrg2 nets, bitmap files, and a
// fixture that gives each test a linked, initialised pattern evaluator on an
// empty recognition state.

#include "engine/detect/engine_paths.h"
#include "engine/detect/image_draw.h"
#include "engine/detect/image_mask.h"
#include "engine/recognize/jaw_search.h"
#include "engine/recognize/pattern_evaluator.h"
#include "engine/recognize/recognition_test_record.h"
#include "engine/recognize/side_shapes.h"
#include "engine/recognize/stage1_test_fixtures.h"
#include "engine/recognize/stage2_inputs.h"
#include "tests/support/test_data.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace engine::jaw_testing {

// Crop-normalised eye 0, eye 1 and mouth of an upright face: the eyes 0.18
// apart (as stage 1's crop window makes them), the mouth 0.2 below their
// midpoint (1.1 eye distances, where stage 1's mouth search starts).
constexpr float kEyes[4] = {0.59f, 0.5f, 0.41f, 0.5f};
constexpr float kMouth[2] = {0.5f, 0.3f};

using Jaw = float[kJawPointCount][2];

// A file of the generated bundle's CharaSegment directory.
inline std::string bundleDataPath(const std::string& relative)
{
    return test_support::bundlePath(std::string(kCharaSegmentDirectory) + "/" + relative);
}

// A 24-bit bitmap file whose pixels are (blue 7, green, red 9), the green
// values in file row order; truncated to `truncateTo` bytes when nonzero.
inline void writeGreenBitmap(
    const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& green, size_t truncateTo = 0)
{
    std::vector<uint8_t> bytes(kBmpHeaderBytes, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    bytes[18] = static_cast<uint8_t>(width);
    bytes[19] = static_cast<uint8_t>(width >> 8);
    bytes[22] = static_cast<uint8_t>(height);
    bytes[23] = static_cast<uint8_t>(height >> 8);
    bytes[28] = 24;
    for (uint8_t g : green) {
        bytes.push_back(7);
        bytes.push_back(g);
        bytes.push_back(9);
    }
    if (truncateTo)
        bytes.resize(truncateTo);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The tests' jaw template, right half (points 1 to 6 as (s, t); point k
// mirrors point (13 - k) mod 12): fixed numbers, so that the tests do not
// follow the trained template of the bundle. Width 1.94 at points 3 and 10.
constexpr float kTestJawRightSide[6][2] = {
    {0.72f, 1.35f},
    {0.95f, 1.0f},
    {0.97f, 0.55f},
    {0.90f, 0.10f},
    {0.72f, -0.35f},
    {0.25f, -0.68f},
};

// Writes the tests' jaw template as a headtemplate.txt file.
inline void writeTestJawTemplate(const std::string& path)
{
    float points[kJawPointCount][2] = {};
    for (int32_t k = 1; k <= 6; ++k) {
        const int32_t mirror = (13 - k) % kJawPointCount;
        points[k][0] = kTestJawRightSide[k - 1][0];
        points[k][1] = kTestJawRightSide[k - 1][1];
        points[mirror][0] = -kTestJawRightSide[k - 1][0];
        points[mirror][1] = kTestJawRightSide[k - 1][1];
    }
    std::ofstream out(path);
    for (const auto& p : points)
        out << "0 " << p[0] << " 0\n0 " << p[1] << " 0\n";
}

// Fills the area inside a closed jaw (image points) in a 128 x 128 gray
// image with `inside`, the rest with `outside`.
inline void drawJawArea(const float jaw[kJawPointCount][2], uint8_t inside, uint8_t outside, uint8_t* image)
{
    std::vector<uint8_t> mask(kEvalPixelCount, 0);
    drawCatmullRomClosed(kJawPointCount, 2, &jaw[0][0], 255, mask.data(), kEvalSide, kEvalSide);
    floodFillZero(static_cast<int32_t>(kMouth[0] * kEvalSide), static_cast<int32_t>(kMouth[1] * kEvalSide), 255,
        mask.data(), kEvalSide - 1, kEvalSide, kEvalSide);
    for (int32_t i = 0; i < kEvalPixelCount; ++i)
        image[i] = mask[static_cast<size_t>(i)] ? inside : outside;
}

// Every test gets an empty recognition state holding the test face's
// points and face frame, and an evaluator linked to it, initialised,
// anchored on the face (eye A = eye 1, eye B = eye 0, the mouth), with the
// tests' jaw template as its fitted jaw on a flat picture. The photo
// covers the whole crop window.
class JawTest : public stage1_testing::RecognitionStateTest {
protected:
    void SetUp() override
    {
        RecognitionStateTest::SetUp();
        RecognitionState& s = testRecord();
        s.face.cropEyes = eyePairFrom<CropPoint>(kEyes);
        s.face.mouth = {kMouth[0], kMouth[1]};
        computeFaceFrame(s.face.cropEyes, s.face.mouth, s.face.frame);
        const float bounds[4] = {-0.5f, 1.5f, -0.5f, 1.5f};
        std::memcpy(s.stage2.pictureBounds, bounds, sizeof bounds);

        m_ev = std::make_unique<PartPatternEvaluator>();
        PartPatternEvaluator* ev = m_ev.get();
        linkPatternEvaluator(ev, s.sides, s.face.frame, s.stage2.pictureBounds);
        ASSERT_EQ(initPatternEvaluator(ev), kRecogOk);
        const float anchor[6] = {kEyes[2], kEyes[3], kEyes[0], kEyes[1], kMouth[0], kMouth[1]};
        std::memcpy(ev->anchor, anchor, sizeof anchor);
        const std::string jawTemplate = m_scratch / "headtemplate.txt";
        writeTestJawTemplate(jawTemplate);
        ASSERT_EQ(readJawTemplate(jawTemplate.c_str(), ev->jawTemplate), kRecogOk);
        std::memset(ev->evalImage, 128, sizeof ev->evalImage);
        ASSERT_EQ(prepareEvaluatorImage(ev), kRecogOk);
        resetJawFromTemplate(ev);
    }

    void TearDown() override
    {
        for (NeuralNet& n : testRecord().nets.agoOrg2)
            freeNet(&n);
        RecognitionStateTest::TearDown();
    }

    PartPatternEvaluator* ev() { return m_ev.get(); }
    // What the jaw step reads of the test record.
    static JawInputs jawInputs()
    {
        const RecognitionState& s = testRecord();
        return {s.crop, s.face, s.sides, s.stage2, s.prm};
    }
    NeuralNet* net(int32_t index) { return &testRecord().nets.agoOrg2[index]; }

    // Input count of AgoOrg2 net `index`.
    int32_t netInputs(int32_t index) const
    {
        constexpr int32_t kInputs[kAgoOrg2NetCount] = {1152, 1152, 1152, 1920, 1536, 1536, 1024};
        return kInputs[index];
    }

    // The seven nets with the bundle's weights.
    void useBundleNets() { useNetFiles(bundleDataPath("AgoOrg2")); }

    // The seven nets of the weight files hmode<id>.bin in `directory`.
    void useNetFiles(const std::string& directory)
    {
        for (int32_t k = 0; k < kAgoOrg2NetCount; ++k) {
            initNet(net(k), netInputs(k), 4, 1);
            const std::string path = directory + "/hmode" + std::to_string(agoOrg2NetIds[k]) + ".bin";
            ASSERT_EQ(loadNetWeights(net(k), path.c_str()), kNetLoadOk) << path;
        }
    }

    // The seven nets with all weights 0: each answers one constant whatever
    // its input, so every candidate of a search scores alike.
    void useConstantNets()
    {
        for (int32_t k = 0; k < kAgoOrg2NetCount; ++k)
            initNet(net(k), netInputs(k), 4, 1);
    }

    // Net `index` from a file whose every input weight is inputWeight (the
    // output then rises with the mean input for a positive weight).
    void useMeanNet(int32_t index, float inputWeight)
    {
        const std::string path = m_scratch / ("net" + std::to_string(index) + ".bin");
        stage1_testing::writeNetFile(path, netInputs(index), 4, inputWeight, 1.0f);
        initNet(net(index), netInputs(index), 4, 1);
        ASSERT_EQ(loadNetWeights(net(index), path.c_str()), kNetLoadOk);
    }

private:
    std::unique_ptr<PartPatternEvaluator> m_ev;
};

} // namespace engine::jaw_testing
