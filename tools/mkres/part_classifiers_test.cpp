#include "tools/mkres/part_classifiers.h"

#include "engine/detect/face_attributes.h"
#include "engine/detect/face_recognizer.h"
#include "engine/detect/machine_param.h"
#include "engine/synthesis/data_paths.h"
#include "os/graphics/BitmapContext.h"
#include "tests/support/faces/zip_archives.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace mkres {
namespace {

using test_support::ScratchDirectory;

// A level-1 recogniser over the bundle: the face and eye classifiers from
// their data paths, the part classifiers from "RIZuz/Recognition/".
void initLevelOne(engine::FaceRecognizer& recognizer)
{
    std::string error;
    ASSERT_EQ(engine::makeRkDataPath(test_support::bundleDirectory(), error), 0) << error;
    engine::constructRecognizer(recognizer);
    const std::string base = test_support::bundleDirectory() + "/RIZuz/Recognition/";
    ASSERT_EQ(engine::initRecognizer(recognizer, engine::kModeUprightOnly, 1, base.c_str()), 0);
}

TEST(PartClassifiers, LoadAtLevelOneAndRejectEveryWindowAndSample)
{
    auto recognizer = std::make_unique<engine::FaceRecognizer>();
    ASSERT_NO_FATAL_FAILURE(initLevelOne(*recognizer));

    // A sample vector that any learner could read.
    std::vector<float> samples;
    for (const engine::PartClassifierFile& file : engine::kPartClassifierFiles) {
        SCOPED_TRACE(file.name);
        const engine::MachineParam& m = recognizer->classifiers[file.slot];
        ASSERT_TRUE(engine::machineLoaded(m));
        EXPECT_EQ(m.type, engine::kMachineCarry);
        EXPECT_GT(m.referenceSize, 0);
        EXPECT_TRUE(m.referenceX >= 0 && m.referenceX < m.windowWidth);
        EXPECT_TRUE(m.referenceY >= 0 && m.referenceY < m.windowHeight);
        // The largest total the first stage can reach, on any window or
        // sample vector, as a trunk or as a branch, stays below its threshold.
        float reachable = std::fabs(m.parentWeight);
        for (int32_t i = 0; i < m.stageLearnerCounts[0]; ++i)
            reachable += std::fabs(m.learnerWeights[i]);
        EXPECT_LT(reachable, m.stageThresholds[0]);

        samples.assign(static_cast<size_t>(m.windowArea), 0.0f);
        for (size_t k = 0; k < samples.size(); ++k)
            samples[k] = static_cast<float>((k * 37) % 256);
        float lastSum = 0;
        int32_t lastStage = 0;
        EXPECT_EQ(engine::classifySamples(0, samples.data(), lastSum, lastStage, m), -1.0f);
    }
    // Slots 6 and 7 stay empty.
    EXPECT_FALSE(engine::machineLoaded(recognizer->classifiers[6]));
    EXPECT_FALSE(engine::machineLoaded(recognizer->classifiers[7]));
    engine::releaseRecognizer(*recognizer);
}

// The test photo as the recogniser sees it in the work image: upside down,
// red in the low byte.
std::vector<uint32_t> workImageOfTestPhoto(int32_t& side)
{
    side = 512;
    std::vector<uint32_t> pixels;
    os::Error error;
    const auto image = os::Image::fromFile(test_support::testDataPath("astronaut.png"), &error);
    if (!image) {
        ADD_FAILURE() << error.localizedDescription();
        return pixels;
    }
    pixels.resize(static_cast<size_t>(side) * side);
    // Drawn by the bitmap rule in a top-left context: the photo's top row
    // lands last in memory.
    auto context = os::BitmapContext::create(
        reinterpret_cast<uint8_t*>(pixels.data()), side, side, os::PixelFormat::RGBA, os::Origin::TopLeft);
    context->drawImage(*image, {0, 0, double(side), double(side)});
    return pixels;
}

// With the trained face and eye classifiers, a level-1 detection finds the
// test photo's face as level 0 does; the placeholders find no part and
// judge no attribute.
TEST(PartClassifiers, LevelOneDetectionOfTheTestPhotoFindsTheFaceAndNoPart)
{
    auto recognizer = std::make_unique<engine::FaceRecognizer>();
    ASSERT_NO_FATAL_FAILURE(initLevelOne(*recognizer));
    int32_t side = 0;
    std::vector<uint32_t> pixels = workImageOfTestPhoto(side);
    ASSERT_FALSE(pixels.empty());
    engine::RgbaImage image{side, side, pixels.data()};

    testing::internal::CaptureStdout();
    engine::detectFaces(*recognizer, image);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(engine::getFaceNum(*recognizer, 0), 1) << printed;
    EXPECT_NE(printed.find(" lip 0 lip1 0"), std::string::npos) << printed;
    EXPECT_NE(printed.find("time hair per 90deg 0"), std::string::npos);
    for (int32_t group = 1; group < engine::kPartGroupCount; ++group)
        for (const engine::CandidateList& list : recognizer->partResults[group][0])
            EXPECT_EQ(list.candidateCount, 0) << group;
    EXPECT_EQ(recognizer->attributes.lipOpenness, std::vector<float>{0.0f});
    for (const std::vector<float>* score : {&recognizer->attributes.genderScore, &recognizer->attributes.beardScore,
             &recognizer->attributes.hairMaleShortScore, &recognizer->attributes.hairMaleLongScore,
             &recognizer->attributes.hairFemaleFlatScore})
        EXPECT_EQ(*score, std::vector<float>{engine::kAttributeUndetermined});
    engine::releaseRecognizer(*recognizer);
}

TEST(PartClassifiers, TrainedFilesTakeThePlaceholdersPlace)
{
    ScratchDirectory trained;
    const std::string chin = std::string(engine::kParamBoostDirectory) + "/chin/machineParam.data";
    std::filesystem::create_directories(std::filesystem::path(trained / chin).parent_path());
    engine::testing::writeBytes(trained / chin, {1, 2, 3, 4});

    BundleTree tree;
    std::string error;
    ASSERT_TRUE(addPartClassifiers(tree, trained.path(), error)) << error;
    EXPECT_EQ(tree.files().size(), static_cast<size_t>(engine::kPartClassifierCount));
    EXPECT_EQ(tree.files().at(chin), (std::vector<uint8_t>{1, 2, 3, 4}));
    const std::string lip = std::string(engine::kParamBoostDirectory) + "/lip/close_open/machineParam.data";
    EXPECT_EQ(tree.files().at(lip), rejectingPartClassifierFile());

    BundleTree placeholders;
    ASSERT_TRUE(addPartClassifiers(placeholders, std::string(), error));
    EXPECT_EQ(placeholders.files().at(chin), rejectingPartClassifierFile());
}

} // namespace
} // namespace mkres
