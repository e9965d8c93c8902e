// The jaw net trainer on the test photo (quick settings), and the bundle's
// jaw nets on it.

#include "tools/train/jaw_training.h"

#include "engine/recognize/pattern_evaluator.h"
#include "engine/synthesis/data_paths.h"
#include "tests/support/test_data.h"
#include "tools/train/evaluation.h"
#include "tools/train/train_test_support.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace train {
namespace {

class JawNetTraining : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string bundle = test_support::bundleDirectory();
        ASSERT_FALSE(bundle.empty());
        std::string error;
        ASSERT_EQ(engine::makeNeuDataPath(bundle, error), 0) << error;
    }
};

// The nets come out with the grids' input counts and the same for a seed;
// the side nets are one net, the classifier and the unused net as made in
// code.
TEST_F(JawNetTraining, NetsHaveTheirInputsAndRepeatForASeed)
{
    const std::vector<LabelledPhoto> photos = testPhotos();
    const auto quiet = [](const std::string&) {};
    JawNets nets, again;
    {
        QuietStdout q;
        nets = trainJawNets(photos, JawNetOptions::quick(), quiet);
        again = trainJawNets(photos, JawNetOptions::quick(), quiet);
    }
    const int32_t inputs[7] = {1152, 1152, 1152, 1920, 1536, 1536, 1024};
    for (size_t k = 0; k < nets.size(); ++k) {
        EXPECT_EQ(nets[k].inputs, inputs[k]) << k;
        EXPECT_EQ(mkres::encodeNetWeights(again[k]), mkres::encodeNetWeights(nets[k])) << k;
    }
    EXPECT_NE(mkres::encodeNetWeights(nets[0]), mkres::encodeNetWeights(mkres::agoOrg2Net(0)));
    EXPECT_EQ(mkres::encodeNetWeights(nets[4]), mkres::encodeNetWeights(nets[5]));
    EXPECT_EQ(mkres::encodeNetWeights(nets[3]), mkres::encodeNetWeights(mkres::agoOrg2Net(3)));
}

// The bundle's jaw nets find the test photo's jaw from its reference eyes:
// its sides and chin within 0.15 eye distances of the labelled ones on
// average.
TEST_F(JawNetTraining, BundleNetsFindTheTestPhotosJaw)
{
    std::vector<float> errors;
    {
        QuietStdout q;
        errors = jawErrors(testPhotos());
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_LT(errors[0], 0.15f);
}

} // namespace
} // namespace train
