#pragma once

// Shared pieces of the eye-fitting tests: a recognition state with the 22
// EyeOrg nets built and loaded (zero weights, so that every candidate of a
// search scores alike, or the nets of a directory of weight files), a flat
// eye patch and a scratch record.

#include "engine/recognize/eye_fit.h"
#include "engine/recognize/eye_patterns.h"
#include "engine/recognize/recognition_test_record.h"
#include "engine/recognize/stage1_test_fixtures.h"
#include "engine/recognize/stage2_eyes.h"

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace engine::eye_fit_testing {

class EyeFitTest : public stage1_testing::RecognitionStateTest {
protected:
    void SetUp() override
    {
        RecognitionStateTest::SetUp();
        m_scratch = std::make_unique<EyeFitScratch>();
        testRecord().eyeFit.eyePatch = std::make_unique<uint8_t[]>(kEyePatchPixels);
        fillPatch(100);
        level();
    }

    // Every EyeOrg net n-4-1 from a weight file whose weights are all 0: the
    // output is 0.5 for every input.
    void useZeroNets() { useEvenNets(0.0f, 0.0f); }

    // Every EyeOrg net n-4-1 with one weight for every input and one for
    // every hidden unit: with both positive, the output rises with the sum
    // of the inputs.
    void useEvenNets(float inputWeight, float outputWeight)
    {
        for (int32_t k = 0; k < kEyeOrgNetCount; ++k) {
            const std::string path = m_files / ("eye" + std::to_string(k) + ".bin");
            stage1_testing::writeNetFile(path, eyeOrgNetInputCount(k), 4, inputWeight, outputWeight);
            loadNet(k, path);
        }
    }

    // The EyeOrg nets of the weight files mode<id>.bin in `directory`.
    void useNetFiles(const std::string& directory)
    {
        for (int32_t k = 0; k < kEyeOrgNetCount; ++k)
            loadNet(k, directory + "/mode" + std::to_string(eyeOrgNetIds[k]) + ".bin");
    }

    static void fillPatch(uint8_t value)
    {
        for (int32_t i = 0; i < kEyePatchPixels; ++i)
            testRecord().eyeFit.eyePatch[i] = value;
    }

    // The template, a level eye line and the brow far above the eye.
    static void level()
    {
        EyeFitRecord& s = testRecord().eyeFit;
        std::copy(kEyeShapeTemplate, kEyeShapeTemplate + 2 * kEyeShapePoints, s.eyeShapeTemplate);
        s.eyeLineDir[0] = 1.0f;
        s.eyeLineDir[1] = 0.0f;
        s.eyeUpDir[0] = 0.0f;
        s.eyeUpDir[1] = 1.0f;
        s.browOffset[0] = 0.0f;
        s.browOffset[1] = 2.0f;
    }

    std::unique_ptr<EyeFitScratch> m_scratch;
    stage1_testing::ScratchDirectory m_files;

private:
    static void loadNet(int32_t k, const std::string& path)
    {
        freeNet(&testRecord().eyeFit.eyeOrgNets[k]);
        initNet(&testRecord().eyeFit.eyeOrgNets[k], eyeOrgNetInputCount(k), 4, 1);
        ASSERT_EQ(loadNetWeights(&testRecord().eyeFit.eyeOrgNets[k], path.c_str()), kNetLoadOk) << path;
    }
};

} // namespace engine::eye_fit_testing
