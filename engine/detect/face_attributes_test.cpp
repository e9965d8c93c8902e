#include "engine/detect/face_attributes.h"

#include "engine/detect/cascade_test_fixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using fixtures::Classifier;

// A sample classifier over a 4 x 2 window: stump learners on the pairs
// given, each with weight 1 and polarity 1 (+1 when the pair's difference is
// at most `limit`), stage thresholds as given.
Classifier sampleClassifier(const std::vector<fixtures::Feature>& pairs, const std::vector<int32_t>& stages,
    const std::vector<float>& thresholds, float limit)
{
    Classifier c = fixtures::darkerThan(engine::kMachineCarry, pairs, stages, static_cast<int32_t>(limit));
    c.windowWidth = 4;
    c.windowHeight = 2;
    c.referenceX = 1;
    c.referenceY = 1;
    c.referenceSize = 4;
    c.stageThresholds = thresholds;
    c.carryThresholds.assign(stages.size(), 0.0f);
    c.carryWeights.assign(stages.size(), 0.0f);
    return c;
}

// Vector of one sample: row 0 = 0 1 2 3, row 1 = 10 11 12 13.
const std::vector<float> kVector = {0, 1, 2, 3, 10, 11, 12, 13};

TEST(SamplePairFeature, DifferenceOfTwoEntriesOfTheSample)
{
    fixtures::Slot slot(sampleClassifier({{3, 1, 0, 0}, {1, 0, 2, 1}}, {2}, {0}, 0));
    EXPECT_EQ(engine::samplePairFeature(0, slot.m, 0, kVector.data()), 13.0f);
    EXPECT_EQ(engine::samplePairFeature(1, slot.m, 0, kVector.data()), -11.0f);
    // Sample 1 starts one window area further on.
    std::vector<float> two(kVector);
    two.insert(two.end(), {5, 5, 5, 5, 5, 5, 5, 9});
    EXPECT_EQ(engine::samplePairFeature(0, slot.m, 1, two.data()), 4.0f);
}

TEST(ClassifySamples, StagesCarryAndParents)
{
    // Learner features: (3,1)-(0,0) = 13, (0,0)-(3,1) = -13.
    const std::vector<fixtures::Feature> pairs = {{3, 1, 0, 0}, {0, 0, 3, 1}};
    struct Case {
        const char* name;
        Classifier c;
        float result;
        int32_t lastStage;
        float lastSum;
    };
    Classifier carry = sampleClassifier(pairs, {1, 1}, {-1.5f, 1.5f}, 0);
    carry.carryWeights = {2.0f, 0.0f};
    carry.carryThresholds = {-1.5f, 0.0f};
    Classifier carryDown = carry;
    carryDown.carryThresholds = {-0.5f, 0.0f};
    Classifier scaled = sampleClassifier({pairs[0]}, {1}, {12.0f}, 0);
    scaled.polarities = {7};
    const std::vector<Case> cases = {
        // Learner 0 (13 > 0) votes -1, learner 1 (-13 <= 0) +1.
        {"two stages passed", sampleClassifier(pairs, {1, 1}, {-1.5f, 0.5f}, 0), 1.0f, 1, 1.0f},
        {"second stage fails", sampleClassifier(pairs, {1, 1}, {-1.5f, 1.5f}, 0), -1.0f, 0, 1.0f},
        {"first stage fails", sampleClassifier(pairs, {2}, {0.5f}, 0), -1.0f, -1, 0.0f},
        // Stage 0's -1 reached the carry threshold -1.5: +2 carried.
        {"carry added", carry, 1.0f, 1, 3.0f},
        // -1 is below -0.5: the carry weight is taken off.
        {"carry taken off", carryDown, -1.0f, 0, -1.0f},
        // Another polarity scales the feature itself: 13 on learner 0.
        {"feature itself", scaled, 1.0f, 0, 13.0f},
    };
    for (const Case& c : cases) {
        fixtures::Slot slot(c.c);
        float lastSum = -99.0f;
        int32_t lastStage = 99;
        EXPECT_EQ(engine::classifySamples(0, kVector.data(), lastSum, lastStage, slot.m), c.result) << c.name;
        EXPECT_EQ(lastStage, c.lastStage) << c.name;
        EXPECT_FLOAT_EQ(lastSum, c.lastSum) << c.name;
    }

    // A look-up classifier has no stump learners: rejected.
    fixtures::Slot lookup(fixtures::darkerThan(engine::kMachineLookup, {{1, 1, 2, 2}}, {1}, 255));
    float sum = 0;
    int32_t stage = 5;
    EXPECT_EQ(engine::classifySamples(0, kVector.data(), sum, stage, lookup.m), -1.0f);
    EXPECT_EQ(stage, -1);
}

TEST(ClassifySamples, AChildContinuesItsParentsDecision)
{
    const std::vector<fixtures::Feature> pairs = {{0, 0, 3, 1}};
    fixtures::Slot accepting(sampleClassifier(pairs, {1}, {0.5f}, 0)); // sum +1
    fixtures::Slot rejecting(sampleClassifier(pairs, {1}, {1.5f}, 0)); // sum +1 < 1.5
    fixtures::Slot child(sampleClassifier(pairs, {1}, {2.5f}, 0));
    child.m.parentWeight = 2.0f;
    child.m.parentThreshold = 0.5f;

    float sum = 0;
    int32_t stage = 0;
    child.m.parentClassifier = &accepting.m;
    testing::internal::CaptureStdout();
    // 1 + 2 (the parent's sum 1 reached 0.5) = 3 >= 2.5.
    EXPECT_EQ(engine::classifySamples(0, kVector.data(), sum, stage, child.m), 1.0f);
    const std::string note = testing::internal::GetCapturedStdout();
    EXPECT_EQ(sum, 3.0f);
    EXPECT_EQ(note,
        "\x90\x65\x82\xAA\x82\x50\x82\xC2\x88\xC8\x8F\xE3\x82\xCC\x82\xC6\x82\xAB\x95\x4B\x97\x76\x82\xC9"
        "\x82\xC8\x82\xE9\n");

    child.m.parentThreshold = 1.5f; // 1 is below it: 1 - 2 = -1
    testing::internal::CaptureStdout();
    EXPECT_EQ(engine::classifySamples(0, kVector.data(), sum, stage, child.m), -1.0f);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(sum, -1.0f);

    child.m.parentClassifier = &rejecting.m;
    testing::internal::CaptureStdout();
    EXPECT_EQ(engine::classifySamples(0, kVector.data(), sum, stage, child.m), -1.0f);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(stage, -1);
    child.m.parentClassifier = nullptr;
}

// A 6 x 5 plane whose value at (x, y) is 10 y + x.
struct Plane {
    Plane()
        : picture(6, 5, 0)
        , values(30)
    {
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x)
                values[static_cast<size_t>(y * 6 + x)] = 10 * y + x;
    }
    fixtures::GrayPicture picture;
    std::vector<int32_t> values;
};

TEST(SampleRectPixels, SamplesTheGridRowByRow)
{
    Plane plane;
    engine::RgbaImage canvas;
    const struct {
        const char* name;
        engine::SampleGrid grid;
        std::vector<float> expected;
    } cases[] = {
        // A 3 x 2 grid with its point (1, 0) on (2, 1).
        {"plain", {0, 1, 0, 2, 1, 1, 0, 3, 2, 1, 0, 0, 0, 1, 1}, {11, 12, 13, 21, 22, 23}},
        // Mirrored: the columns start at -(3 - 1 - 1) and each row is stored
        // reversed.
        {"mirrored", {1, 1, 0, 2, 1, 1, 0, 3, 2, 1, 0, 0, 0, 1, 1}, {13, 12, 11, 23, 22, 21}},
        // Steps of 2 along x: every other column, with boxes of side 2 (the
        // cell and the cells before it), averages truncated.
        {"stretched", {0, 0, 0, 1, 2, 1, 0, 2, 1, 1, 0, 0, 0, 2, 1}, {15, 17}},
        // A quarter turn: columns run along y.
        {"turned", {0, 0, 0, 2, 1, 1, 0, 3, 1, 0, 1, 0, 0, 1, 1}, {12, 22, 32}},
        // Offset by size (2) times (1, 1).
        {"offset", {0, 0, 0, 2, 1, 1, 2, 2, 1, 1, 0, 1, 1, 1, 1}, {34, 35}},
    };
    for (const auto& c : cases) {
        std::vector<float> out(c.expected.size(), -1.0f);
        float mean = 0, deviation = 0;
        engine::sampleRectPixels(
            0, c.grid, plane.values.data(), out.data(), plane.picture.image, canvas, mean, deviation);
        EXPECT_EQ(out, c.expected) << c.name;
    }

    // Mean and deviation of 11, 12, 13, 21, 22, 23: 17 and sqrt(25.666...).
    std::vector<float> out(6);
    float mean = 0, deviation = 0;
    engine::sampleRectPixels(
        0, cases[0].grid, plane.values.data(), out.data(), plane.picture.image, canvas, mean, deviation);
    EXPECT_FLOAT_EQ(mean, 17.0f);
    EXPECT_NEAR(deviation, std::sqrt(154.0 / 6.0), 1e-4);
    // A flat sample set has the variance itself as its deviation.
    engine::SampleGrid one = cases[0].grid;
    one.cols = 1;
    one.rows = 1;
    engine::sampleRectPixels(0, one, plane.values.data(), out.data(), plane.picture.image, canvas, mean, deviation);
    EXPECT_EQ(deviation, 0.0f);
}

TEST(SampleRectPixels, MarkingModeWritesItsPictureAndRestoresTheCanvas)
{
    Plane plane;
    fixtures::GrayPicture canvas(6, 5, 7);
    fixtures::ScratchDirectory dir;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());

    std::vector<float> out(6);
    float mean = 0, deviation = 0;
    const engine::SampleGrid grid = {0, 1, 0, 2, 1, 1, 0, 3, 2, 1, 0, 0, 0, 1, 1};
    testing::internal::CaptureStdout();
    engine::sampleRectPixels(
        0, grid, plane.values.data(), out.data(), plane.picture.image, canvas.image, mean, deviation);
    EXPECT_FALSE(std::filesystem::exists(engine::kSampleDebugBitmap));
    engine::sampleRectPixels(
        1, grid, plane.values.data(), out.data(), plane.picture.image, canvas.image, mean, deviation);
    testing::internal::GetCapturedStdout();
    const bool written = std::filesystem::exists(engine::kSampleDebugBitmap);
    const auto size = written ? std::filesystem::file_size(engine::kSampleDebugBitmap) : 0;
    std::filesystem::current_path(before);

    EXPECT_TRUE(written);
    EXPECT_EQ(size, 54u + 5 * 20); // rows of 18 bytes padded to 20
    EXPECT_EQ(out, (std::vector<float>{11, 12, 13, 21, 22, 23}));
    // The canvas now holds the geometry image's pixels.
    EXPECT_EQ(canvas.pixels, plane.picture.pixels);
}

} // namespace
