/*
 * Runs one random classifier over a noise image twice, through the engine's cascade scanner and
 * through WindowSampler with learnerOutput, and expects equal scores. The classifier is encoded
 * and decoded on the way to the scanner, so the test also depends on that round trip.
 */
#include "tools/train/window_sampler.h"

#include "engine/detect/face_recognizer.h"
#include "tools/train/lut_boost.h"

#include <memory>
#include <random>

#include <gtest/gtest.h>

namespace train {
namespace {

// A trained-looking classifier scored by the engine's own scanner and by the
// trainer's samples must agree window by window, mirrored or not, at every
// scale a scan uses.
TEST(WindowSampler, SeesWhatTheScannerSees)
{
    constexpr int32_t kSide = 90;
    std::mt19937 rng(7);
    std::vector<int32_t> gray(kSide * kSide), integral(gray.size());
    for (int32_t& g : gray)
        g = std::uniform_int_distribution<int32_t>(0, 255)(rng);
    engine::RgbaImage image{kSide, kSide, nullptr};
    engine::buildIntegralImage(gray.data(), integral.data(), image);

    LutCascade cascade;
    cascade.stages.resize(1);
    // Twelve learners with table values from -1 to 1 cannot sum below -12, far above this
    // threshold.
    cascade.stages[0].threshold = -100.0f; // every window passes
    std::uniform_int_distribution<int32_t> point(0, cascade.width * cascade.height - 1);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int32_t i = 0; i < 12; ++i) {
        Learner l;
        l.p0 = point(rng);
        l.p1 = point(rng);
        for (int32_t b = 0; b < cascade.shape.bins(); ++b)
            l.table.push_back(value(rng));
        cascade.stages[0].learners.push_back(l);
    }
    const std::vector<uint8_t> bytes = cascade.encode();
    auto r = std::make_unique<engine::FaceRecognizer>();
    engine::MachineParam& m = r->classifiers[0];
    ASSERT_EQ(engine::decodeMachine(m, bytes.data(), bytes.size(), "test"), 0);
    r->currentImage = &image;
    r->currentIntegral = integral.data();
    auto list = std::make_unique<engine::CandidateList>();
    list->listClassifiers[engine::kListBranch0] = &m;

    WindowSampler sampler(cascade.width, cascade.height);
    std::vector<int32_t> sums(static_cast<size_t>(sampler.points()));
    int32_t compared = 0;
    for (int32_t size : {20, 35, 50, 70}) {
        engine::ScanScale sc;
        sc.scanWidth = sc.scanHeight = size;
        // Derives the rest of the scale, such as the block size and area, from the window size set
        // above.
        engine::initScanScales(1, &sc, cascade.width, 0, 0.5f);
        for (int32_t mirror = 0; mirror < 2; ++mirror) {
            for (const auto& [x, y] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{15, 12}}) {
                SCOPED_TRACE(testing::Message() << "size " << size << " mirror " << mirror << " at " << x << "," << y);
                // A range of 0 from a chosen start pins the scan to one window, so exactly one
                // candidate is expected. The copy leaves sc unchanged for the sampler.
                engine::ScanScale one = sc;
                one.scanStartX = x;
                one.scanStartY = y;
                one.scanRangeX = one.scanRangeY = 0;
                // The list is reused, so the count must be reset for scores[0] to belong to this
                // window.
                list->candidateCount = 0;
                list->mirror = mirror;
                engine::scanLookupCascade(*r, *list, &one, 1);
                ASSERT_EQ(list->candidateCount, 1);
                ASSERT_TRUE(sampler.sample(integral.data(), kSide, kSide, x, y, sc, mirror == 1, sums.data()));
                float total = 0;
                for (const Learner& l : cascade.stages[0].learners)
                    total += learnerOutput(l, cascade.shape, sums.data(), static_cast<float>(1.0 / sc.blockArea));
                // The scanner's score has the stage threshold subtracted: a total of 2.5 is stored
                // as 102.5, and adding -100 restores it.
                EXPECT_NEAR(list->scores[0] + cascade.stages[0].threshold, total, 1e-3f);
                ++compared;
            }
        }
    }
    // 4 sizes, 2 mirror settings and 3 positions; guards against a loop that silently compares
    // nothing.
    EXPECT_EQ(compared, 24);
    // A window whose blocks would leave the image is one the scan never visits.
    engine::ScanScale sc;
    sc.scanWidth = sc.scanHeight = 70;
    engine::initScanScales(1, &sc, cascade.width, 0, 0.5f);
    // Starts at x = 30, where a window 70 wide would run past the image's 90 columns.
    EXPECT_FALSE(sampler.sample(integral.data(), kSide, kSide, kSide - 60, 1, sc, false, sums.data()));
    // Here the size would fit, but x = 0 is below the first position allowed.
    EXPECT_FALSE(sampler.sample(integral.data(), kSide, kSide, 0, 1, sc, false, sums.data()));
    engine::releaseMachine(m);
}

} // namespace
} // namespace train
