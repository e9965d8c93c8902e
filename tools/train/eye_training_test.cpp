// The eye point trainer on the test photo (quick settings), and the bundle's
// eye point nets on it.

#include "tools/train/eye_training.h"

#include "engine/recognize/eye_patterns.h"
#include "engine/recognize/recognition_test_record.h"
#include "engine/recognize/stage2_eyes.h"
#include "engine/synthesis/data_paths.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/test_data.h"
#include "tools/train/evaluation.h"
#include "tools/train/resource_files.h"
#include "tools/train/train_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include <gtest/gtest.h>

namespace train {
namespace {

namespace fs = std::filesystem;

// The nets come out with the fitting's input counts, the same for a seed,
// and a resource directory written with them loads into the eye step.
TEST(EyeNetTraining, NetsHaveTheirInputsRepeatForASeedAndLoad)
{
    const std::vector<LabelledPhoto> photos = testPhotos();
    const auto quiet = [](const std::string&) {};
    EyeNets nets, again;
    {
        QuietStdout q;
        nets = trainEyeNets(photos, EyeNetOptions::quick(), quiet);
        again = trainEyeNets(photos, EyeNetOptions::quick(), quiet);
    }
    for (int32_t k = 0; k < engine::kEyeOrgNetCount; ++k) {
        const auto i = static_cast<size_t>(k);
        EXPECT_EQ(nets[i].inputs, engine::eyeOrgNetInputCount(k)) << k;
        EXPECT_EQ(mkres::encodeNetWeights(again[i]), mkres::encodeNetWeights(nets[i])) << k;
    }
    // A trained net differs from the recipe it replaces; the others are it.
    EXPECT_NE(mkres::encodeNetWeights(nets[0]), mkres::encodeNetWeights(mkres::eyeOrgNet(0)));
    EXPECT_NE(mkres::encodeNetWeights(nets[2]), mkres::encodeNetWeights(mkres::eyeOrgNet(2)));
    EXPECT_EQ(mkres::encodeNetWeights(nets[19]), mkres::encodeNetWeights(mkres::eyeOrgNet(19)));

    const test_support::ScratchDirectory scratch;
    const fs::path dir = scratch.path();
    std::string error;
    ASSERT_TRUE(writeEyeNets(nets, false, dir.string(), error)) << error;
    ASSERT_EQ(engine::makeNeuDataPath(dir.string(), error), 0) << error;
    EXPECT_EQ(engine::loadEyeOrgNets(engine::testRecord().eyeFit), engine::kRecogOk);
    for (engine::NeuralNet& net : engine::testRecord().eyeFit.eyeOrgNets)
        engine::freeNet(&net);
}

// The bundle's eye point nets fit the test photo's eye points from its
// reference eyes within the aim of 0.05 eye distances (median).
TEST(EyeNetTraining, BundleNetsFitTheTestPhotosEyePoints)
{
    std::string error;
    ASSERT_EQ(engine::makeNeuDataPath(test_support::bundleDirectory(), error), 0) << error;
    std::vector<float> errors;
    {
        QuietStdout q;
        errors = eyeShapeErrors(testPhotos());
    }
    ASSERT_EQ(errors.size(), 12u);
    EXPECT_LT(median(errors), 0.05f);
}

} // namespace
} // namespace train
