// The trainers on a tiny set: the test photo with its reference points and
// a few made-up face-free pictures. Quick settings; what is checked is that
// the files come out loadable, and the same for a seed whatever the threads.

#include "tools/train/cascade_training.h"

#include "tools/train/evaluation.h"
#include "tools/train/resource_files.h"
#include "tools/train/stage1_training.h"
#include "tools/train/train_test_support.h"

#include "engine/detect/engine_paths.h"
#include "engine/detect/machine_param.h"
#include "os/graphics/image_codec.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/test_data.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

#include <gtest/gtest.h>

namespace train {
namespace {

namespace fs = std::filesystem;

class TinySet : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_photos = testPhotos();
        // Face-free pictures: waves and noise of a few sizes.
        std::mt19937 rng(11);
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t w = 240 + 40 * k, h = 200;
            const float fx = 0.02f + 0.05f * k, fy = 0.11f - 0.02f * k;
            os::Surface surface = os::makeSurface(w, h);
            uint8_t* bytes = cairo_image_surface_get_data(surface.get());
            const int32_t stride = cairo_image_surface_get_stride(surface.get());
            for (int32_t y = 0; y < h; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(bytes + y * stride);
                for (int32_t x = 0; x < w; ++x) {
                    const float wave = 70.0f * std::sin(fx * x) * std::cos(fy * y + 0.3f * k);
                    const uint32_t v = static_cast<uint32_t>(
                        std::clamp(128.0f + wave + static_cast<float>(rng() % 80) - 40.0f, 0.0f, 255.0f));
                    row[x] = 0xFF000000u | v << 16 | ((v * 3 / 4) & 255) << 8 | (255 - v);
                }
            }
            cairo_surface_mark_dirty(surface.get());
            const os::EncodeResult png = os::encodePng(surface.get());
            const fs::path file = m_dir / ("negative" + std::to_string(k) + ".png");
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(png.bytes.data()), png.bytes.size());
            m_negatives.push_back(file.string());
        }
    }

    test_support::ScratchDirectory m_scratch;
    const fs::path m_dir{m_scratch.path()};
    std::vector<LabelledPhoto> m_photos;
    std::vector<std::string> m_negatives;
};

TrainedClassifiers train(
    const std::vector<LabelledPhoto>& photos, const std::vector<std::string>& negatives, int32_t threads)
{
    CascadeOptions o = CascadeOptions::quick();
    o.threads = threads;
    for (StagePlan* p : {&o.trunk, &o.branch, &o.eye})
        p->threads = threads;
    return trainClassifiers(photos, negatives, o, [](const std::string&) {});
}

TEST_F(TinySet, ClassifiersLoadInTheRecognizerAndRepeatForASeed)
{
    const TrainedClassifiers c = train(m_photos, m_negatives, 3);
    for (const std::vector<uint8_t>* bytes : {&c.trunk, &c.upright, &c.tilted, &c.eye}) {
        engine::MachineParam m;
        ASSERT_EQ(engine::decodeMachine(m, bytes->data(), bytes->size(), "trained"), 0);
        EXPECT_EQ(m.type, engine::kMachineLookup);
        EXPECT_GE(m.stageCount, 1);
        engine::releaseMachine(m);
    }
    std::string error;
    ASSERT_TRUE(writeClassifiers(c, m_dir.string(), error)) << error;
    EXPECT_NE(Detector::create(m_dir.string(), error), nullptr) << error;

    // The eye classifier alone, over the face classifiers read back, is the
    // whole run's.
    TrainedClassifiers faces;
    ASSERT_TRUE(readFaceClassifiers(m_dir.string(), faces, error)) << error;
    EXPECT_EQ(faces.trunk, c.trunk);
    EXPECT_EQ(faces.upright, c.upright);
    EXPECT_EQ(faces.tilted, c.tilted);
    trainEyeClassifier(
        m_photos, m_negatives, CascadeOptions::quick(), [](const std::string&) {}, faces);
    EXPECT_EQ(faces.eye, c.eye);
    EXPECT_FALSE(readFaceClassifiers((m_dir / "missing").string(), faces, error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;

    // A margin moves the upright branch's last threshold only.
    const std::string upright = resourcePathOf(engine::boostParamPaths[1]);
    ASSERT_TRUE(raiseFinalThreshold(m_dir.string(), upright, 1.5f, error)) << error;
    engine::MachineParam before, after;
    ASSERT_EQ(engine::decodeMachine(before, c.upright.data(), c.upright.size(), "trained"), 0);
    ASSERT_EQ(engine::readMachine(after, (m_dir / upright).c_str()), 0);
    ASSERT_EQ(after.stageCount, before.stageCount);
    const int32_t last = before.stageCount - 1;
    EXPECT_FLOAT_EQ(after.stageThresholds[last], before.stageThresholds[last] + 1.5f);
    EXPECT_TRUE(std::equal(before.stageThresholds, before.stageThresholds + last, after.stageThresholds));
    engine::releaseMachine(before);
    engine::releaseMachine(after);
    EXPECT_FALSE(raiseFinalThreshold(m_dir.string(), "no/such/file", 1.0f, error));
    EXPECT_NE(error.find("no/such/file"), std::string::npos) << error;

    // The same training on one thread gives the same files. The optimised
    // build checks it. With one thread parallelFor runs the same items on
    // the calling thread, so under the address sanitizer the run would go
    // through the very code the three-thread run above went through, at some
    // twenty times the optimised cost, with nothing new for the sanitizer.
#ifndef VESPERINE_SANITIZE
    const TrainedClassifiers again = train(m_photos, m_negatives, 1);
    EXPECT_EQ(again.trunk, c.trunk);
    EXPECT_EQ(again.upright, c.upright);
    EXPECT_EQ(again.tilted, c.tilted);
    EXPECT_EQ(again.eye, c.eye);
#endif
}

TEST_F(TinySet, Stage1NetsHaveTheirStagesSizesAndRepeatForASeed)
{
    const Stage1Nets n = trainStage1Nets(m_photos, Stage1Options::quick(), [](const std::string&) {});
    EXPECT_EQ(n.mouthA.inputs, 4096);
    EXPECT_EQ(n.mouthB.inputs, 4096);
    EXPECT_EQ(n.brow.inputs, 1024);
    const Stage1Nets again = trainStage1Nets(m_photos, Stage1Options::quick(), [](const std::string&) {});
    EXPECT_EQ(mkres::encodeNetWeights(again.mouthA), mkres::encodeNetWeights(n.mouthA));
    std::string error;
    EXPECT_TRUE(writeStage1Nets(n, m_dir.string(), error)) << error;
    EXPECT_TRUE(fs::is_regular_file(m_dir / "RIZuz/Recognition/CharaSegment/MouOrg/mmode33.bin"));
}

// Stage learner caps bound the first stages only; the later stages keep the
// plan's own limit. Faces and face-free windows are drawn from the same noise,
// so no stage reaches its false rate and every stage grows to its limit.
TEST(StageCaps, CapTheFirstStagesOnly)
{
    constexpr int32_t kPoints = 16;
    auto draw = [](std::mt19937& rng, size_t count, SampleBuffer& out) {
        std::uniform_int_distribution<int32_t> value(0, 255);
        int32_t sums[kPoints];
        for (size_t i = 0; i < count; ++i) {
            for (int32_t& v : sums)
                v = value(rng);
            out.add(sums, 1.0f, 0.0f);
        }
    };
    struct Case {
        std::vector<int32_t> caps;
        std::vector<size_t> learners; // of the stages trained
    };
    // A cap above the plan's limit leaves the limit.
    const Case cases[] = {
        {{}, {6, 6, 6}},
        {{2, 4}, {2, 4, 6}},
        {{3, 9, 1}, {3, 6, 1}},
    };
    for (const Case& c : cases) {
        StagePlan plan;
        plan.maxStages = 3;
        plan.maxLearners = 6;
        plan.maxFalseRate = -1; // never met: a stage ends at its limit
        plan.negatives = 400;
        plan.candidates = 20;
        plan.threads = 1;
        plan.stageMaxLearners = c.caps;
        LutCascade cascade;
        cascade.width = cascade.height = 4;
        std::mt19937 rng(5);
        SampleBuffer positives(kPoints);
        draw(rng, 400, positives);
        trainStages(
            cascade, positives,
            [&](const LutCascade&, size_t count, std::mt19937& r, SampleBuffer& out) { draw(r, count, out); }, plan,
            rng, [](const std::string&) {});
        std::vector<size_t> learners;
        for (const LutStage& stage : cascade.stages)
            learners.push_back(stage.learners.size());
        EXPECT_EQ(learners, c.learners) << "caps " << ::testing::PrintToString(c.caps);
    }
}

// The committed classifiers find the test photo's face with its eyes near the
// reference points, through the engine's detection as the application runs it.
TEST_F(TinySet, CommittedClassifiersFindTheTestFace)
{
    std::string error;
    const Figures f =
        evaluateDetection(test_support::sourcePath("resources/engine"), m_photos, m_negatives, 1, true, error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(f.photos, 1);
    EXPECT_EQ(f.photosFound, 1);
    EXPECT_EQ(f.faces, 3);
    EXPECT_EQ(f.facesFound, 3);
    EXPECT_EQ(f.falseDetections, 0);
    EXPECT_LT(median(f.eyeErrors), 0.1f);
    EXPECT_LT(median(f.mouthErrors), 0.1f);
}

} // namespace
} // namespace train
