#include "engine/detect/cascade.h"

#include "engine/detect/cascade_test_fixtures.h"
#include "engine/detect/cascade_window.h"
#include "engine/detect/face_recognizer.h"
#include "engine/detect/lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

using engine::CandidateList;
using engine::ScanScale;
using fixtures::Classifier;
using fixtures::Slot;

// A recogniser whose current image is a gray plane given by level(x, y),
// with its integral image; the scanners read only these.
struct ScanRig {
    ScanRig(int32_t width, int32_t height, const std::function<int32_t(int32_t, int32_t)>& level)
        : gray(static_cast<size_t>(width) * height)
        , integral(gray.size())
    {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                gray[static_cast<size_t>(y) * width + x] = level(x, y);
        image = {width, height, nullptr};
        engine::buildIntegralImage(gray.data(), integral.data(), image);
        r->currentImage = &image;
        r->currentIntegral = integral.data();
    }
    std::unique_ptr<engine::FaceRecognizer> r = std::make_unique<engine::FaceRecognizer>();
    std::vector<int32_t> gray, integral;
    engine::RgbaImage image;
};

// A list scanning with classifier 0 = m (and the trunk and branches given).
std::unique_ptr<CandidateList> listFor(engine::MachineParam* branch0, engine::MachineParam* trunk = nullptr,
    engine::MachineParam* branch1 = nullptr, engine::MachineParam* branch2 = nullptr)
{
    auto list = std::make_unique<CandidateList>();
    list->listClassifiers[engine::kListBranch0] = branch0;
    list->listClassifiers[engine::kListTrunk] = trunk;
    list->listClassifiers[engine::kListBranch1] = branch1;
    list->listClassifiers[engine::kListBranch2] = branch2;
    list->branchCount = 3;
    list->branchAngles[0] = 0;
    list->branchAngles[1] = 20;
    list->branchAngles[2] = -20;
    return list;
}

// A cascade of one stage without learners: every window's total is 0, so it
// passes with score -threshold.
Classifier constantCascade(int32_t type, float threshold)
{
    Classifier c = fixtures::darkerThan(type, {}, {0}, 0);
    c.stageThresholds = {threshold};
    return c;
}

// The scale of a size x size window (base width 20) at the single position
// (1, 1).
ScanScale oneWindow(int32_t size = 20)
{
    ScanScale sc;
    sc.scanWidth = sc.scanHeight = size;
    engine::initScanScales(1, &sc, 20, 0, 0.5f);
    sc.scanStartX = sc.scanStartY = 1;
    sc.scanRangeX = sc.scanRangeY = 0;
    return sc;
}

TEST(ScanScales, FollowTheWindowSize)
{
    const struct {
        int32_t size;
        float windowScale;
        int32_t blockSize, step;
        float halfScale;
        int32_t blockArea;
    } cases[] = {
        {160, 8.0f, 8, 4, 4.0f, 64},
        {20, 1.0f, 1, 1, 0.5f, 1},  // 0.5 rounds to 0 and is raised to 1
        {70, 3.5f, 3, 2, 1.75f, 9}, // 3.5 rounds down, 1.75 up
        {8, 0.4f, 0, 1, 0.2f, 0},
    };
    for (const auto& c : cases) {
        ScanScale sc;
        sc.scanWidth = c.size;
        sc.scanHeight = 999; // width decides
        engine::initScanScales(1, &sc, 20, 0, 0.5f);
        EXPECT_FLOAT_EQ(sc.windowScale, c.windowScale) << c.size;
        EXPECT_EQ(sc.blockSize, c.blockSize) << c.size;
        EXPECT_EQ(sc.step, c.step) << c.size;
        EXPECT_FLOAT_EQ(sc.halfScale, c.halfScale) << c.size;
        EXPECT_EQ(sc.blockArea, c.blockArea) << c.size;
        EXPECT_EQ(sc.widthFactor, 1.0f);
        EXPECT_EQ(sc.reserved[2], -1.0f);
    }
}

TEST(ScanRanges, SweepTheAreaWithTheWindowInsideTheImage)
{
    ScanRig rig(200, 200, [](int32_t, int32_t) { return 100; });
    ScanScale sc;
    sc.scanWidth = sc.scanHeight = 160;
    engine::initScanScales(1, &sc, 20, 0, 0.5f);
    const int32_t area[4] = {4, 10, 192, 180};
    engine::setScanRanges(*rig.r, 1, &sc, area, 10, 10);
    // sx = 4 - 80 - 4 = -80; ex = 112 is cut to 200 - 1 - 160 = 39.
    EXPECT_EQ(sc.scanStartX, 0);
    EXPECT_EQ(sc.scanRangeX, 39);
    EXPECT_EQ(sc.scanStartY, 0);
    EXPECT_EQ(sc.scanRangeY, 39);

    // A cascade that passes everything shows the positions visited.
    Slot all(constantCascade(engine::kMachineStump, -1.0f));
    auto list = listFor(&all.m);
    engine::scanStumpCascade(*rig.r, *list, &sc, 1);
    std::set<int32_t> xs, ys;
    for (int32_t n = 0; n < list->candidateCount; ++n) {
        xs.insert(list->rects[n][0]);
        ys.insert(list->rects[n][1]);
        EXPECT_EQ(list->rects[n][2], 160);
        EXPECT_EQ(list->scores[n], 1.0f);
        // Centre: x + halfScale + windowScale * reference x.
        EXPECT_EQ(list->centres[n][0], list->rects[n][0] + 4.0f + 80.0f);
    }
    const std::set<int32_t> expected = {1, 5, 9, 13, 17, 21, 25, 29, 33, 37};
    EXPECT_EQ(xs, expected);
    EXPECT_EQ(ys, expected);
    EXPECT_EQ(list->candidateCount, 100);

    // A scale bigger than the image has no position.
    sc.scanWidth = sc.scanHeight = 200;
    engine::initScanScales(1, &sc, 20, 0, 0.5f);
    engine::setScanRanges(*rig.r, 1, &sc, area, 10, 10);
    EXPECT_LT(sc.scanRangeX, 0);
}

TEST(CascadeScan, ScoreZeroIsDroppedByFlatScansAndKeptByTheTrunk)
{
    ScanRig rig(60, 60, [](int32_t, int32_t) { return 100; });
    ScanScale sc = oneWindow();
    sc.scanRangeX = sc.scanRangeY = 10;
    const int32_t windows = 11 * 11;

    Slot stump(constantCascade(engine::kMachineStump, 0.0f));
    Slot lookup(constantCascade(engine::kMachineLookup, 0.0f));
    auto flat = listFor(&stump.m);
    engine::scanStumpCascade(*rig.r, *flat, &sc, 1);
    EXPECT_EQ(flat->candidateCount, 0);
    auto flatLookup = listFor(&lookup.m);
    engine::scanLookupCascade(*rig.r, *flatLookup, &sc, 1);
    EXPECT_EQ(flatLookup->candidateCount, 0);

    auto tree = listFor(&lookup.m, &lookup.m, &lookup.m, &lookup.m);
    engine::scanLookupTree(*rig.r, *tree, &sc, 1, 1);
    EXPECT_EQ(tree->candidateCount, windows);
    EXPECT_EQ(tree->scores[0], 0.0f);
}

TEST(CascadeScan, SkipsUnusableScalesAndStopsStoringAtFiveHundred)
{
    ScanRig rig(200, 200, [](int32_t, int32_t) { return 100; });
    Slot all(constantCascade(engine::kMachineStump, -1.0f));
    const int32_t area[4] = {0, 0, 200, 200};

    ScanScale tiny; // 8 px: block size 0
    tiny.scanWidth = tiny.scanHeight = 8;
    engine::initScanScales(1, &tiny, 20, 0, 0.5f);
    engine::setScanRanges(*rig.r, 1, &tiny, area, 10, 10);
    ASSERT_GE(tiny.scanRangeX, 0);
    auto list = listFor(&all.m);
    engine::scanStumpCascade(*rig.r, *list, &tiny, 1);
    EXPECT_EQ(list->candidateCount, 0);

    ScanScale small; // 20 px, a stride of 1: tens of thousands of windows
    small.scanWidth = small.scanHeight = 20;
    engine::initScanScales(1, &small, 20, 0, 0.5f);
    engine::setScanRanges(*rig.r, 1, &small, area, 10, 10);
    engine::scanStumpCascade(*rig.r, *list, &small, 1);
    EXPECT_EQ(list->candidateCount, engine::kMaxCandidates);
}

// A 22 x 22 picture whose one 20 x 20 window at (1, 1) holds a (feature
// block 0, at window pixel (0, 0)) and b (block 1, at (1, 0)): the feature
// value is a - b.
ScanRig twoPixels(int32_t a, int32_t b)
{
    return ScanRig(22, 22, [a, b](int32_t x, int32_t y) { return y != 1 ? 0 : x == 1 ? a : x == 2 ? b : 0; });
}

TEST(CascadeScan, LookupLearnersClampToTheTableRange)
{
    // H = 128, shift 4: 16 bins; the table gives each bin its own number.
    Classifier c = fixtures::darkerThan(engine::kMachineLookup, {{0, 0, 1, 0}}, {1}, 0);
    c.range = 128;
    c.shift = 4;
    c.table.clear();
    for (int32_t k = 0; k < 16; ++k)
        c.table.push_back(static_cast<float>(k));
    c.stageThresholds = {-100.0f};
    Slot m(c);
    const struct {
        int32_t a, b, bin;
    } cases[] = {
        {127, 0, 15}, // H - 1: (128 + 127) >> 4
        {255, 0, 15}, // above the range
        {0, 128, 0},  // -H: 1 - H, (1) >> 4
        {0, 255, 0},
        {0, 5, 7}, // (128 - 5) >> 4
        {40, 40, 8},
    };
    for (const auto& t : cases) {
        ScanRig rig = twoPixels(t.a, t.b);
        ScanScale sc = oneWindow();
        auto list = listFor(&m.m);
        engine::scanLookupCascade(*rig.r, *list, &sc, 1);
        ASSERT_EQ(list->candidateCount, 1) << t.a << " - " << t.b;
        EXPECT_EQ(list->scores[0], t.bin + 100.0f) << t.a << " - " << t.b;
    }
}

TEST(CascadeScan, StumpLearnersFollowTheirPolarity)
{
    const struct {
        int32_t polarity, value;
        float output;
    } cases[] = {
        {1, 10, 2.0f}, {1, 11, -2.0f}, // +a when v <= t
        {0, 9, -2.0f}, {0, 10, 2.0f},  // -a when v < t
        {2, 0, 0.0f}, {-1, 50, 0.0f},  // any other polarity: 0
    };
    for (const auto& t : cases) {
        Classifier c = fixtures::darkerThan(engine::kMachineStump, {{0, 0, 1, 0}}, {1}, 10);
        c.weights = {2.0f};
        c.polarities = {t.polarity};
        c.stageThresholds = {-5.0f};
        Slot m(c);
        ScanRig rig = twoPixels(100 + t.value, 100);
        ScanScale sc = oneWindow();
        auto list = listFor(&m.m);
        engine::scanStumpCascade(*rig.r, *list, &sc, 1);
        ASSERT_EQ(list->candidateCount, 1) << t.polarity << " " << t.value;
        EXPECT_EQ(list->scores[0], t.output + 5.0f) << t.polarity << " " << t.value;
    }
}

TEST(CascadeScan, StagesCarryByValueOrByDecision)
{
    // Two stages of one learner each on a feature of value 20; the first
    // learner gives 2, the second -2.
    const struct {
        const char* name;
        int32_t type;
        float carryThreshold;
        int32_t candidates;
        float score;
    } cases[] = {
        // Type 1: T1 = -2 + (2 - carry threshold).
        {"by value, carry 2.5", engine::kMachineLookup, -0.5f, 1, 0.5f},
        {"by value, carry 0.5", engine::kMachineLookup, 1.5f, 0, 0.0f},
        // Type 0: T1 = -2 + 3 when T0 = 2 reaches the carry threshold, else -2 - 3.
        {"decision reached", engine::kMachineCarry, 2.0f, 1, 1.0f},
        {"decision missed", engine::kMachineCarry, 2.5f, 0, 0.0f},
        // Type -1: no carry, T1 = -2.
        {"no carry", engine::kMachineStump, 2.0f, 0, 0.0f},
    };
    for (const auto& t : cases) {
        Classifier c = fixtures::darkerThan(t.type, {{0, 0, 1, 0}, {0, 0, 1, 0}}, {1, 1}, 0);
        c.stageThresholds = {1.0f, 0.0f};
        c.carryThresholds = {t.carryThreshold, 0.0f};
        c.carryWeights = {3.0f, 0.0f};
        if (t.type == engine::kMachineLookup) {
            c.table.assign(32, 0.0f);
            c.table[(256 + 20) >> 5] = 2.0f;         // learner 0
            c.table[16 + ((256 + 20) >> 5)] = -2.0f; // learner 1
        } else {
            c.weights = {2.0f, 2.0f};
            c.stumpThresholds = {0.0f, 0.0f};
            c.polarities = {0, 1}; // +2 for v >= 0, -2 for v > 0
        }
        Slot m(c);
        ScanRig rig = twoPixels(120, 100);
        ScanScale sc = oneWindow();
        auto list = listFor(&m.m);
        if (t.type == engine::kMachineLookup)
            engine::scanLookupCascade(*rig.r, *list, &sc, 1);
        else if (t.type == engine::kMachineCarry)
            engine::scanCarryCascade(*rig.r, *list, &sc, 1);
        else
            engine::scanStumpCascade(*rig.r, *list, &sc, 1);
        ASSERT_EQ(list->candidateCount, t.candidates) << t.name;
        if (t.candidates) {
            EXPECT_FLOAT_EQ(list->scores[0], t.score) << t.name;
        }
    }
}

TEST(CascadeScan, TreeBranchesContinueFromTheTrunk)
{
    // Trunk total 3. A look-up branch starts with carry 3 - parent threshold;
    // a carry branch adds its parent weight when 3 - parent threshold >= 0.
    for (int32_t type : {engine::kMachineLookup, engine::kMachineCarry}) {
        Classifier trunk = constantCascade(type, -10.0f);
        Classifier branch = constantCascade(type, 0.5f);
        trunk.features = branch.features = {{0, 0, 1, 0}};
        trunk.stageLearners = branch.stageLearners = {1};
        if (type == engine::kMachineLookup) {
            trunk.table.assign(16, 3.0f);
            branch.table.assign(16, -1.0f);
        } else {
            trunk.weights = {3.0f};
            branch.weights = {1.0f};
            trunk.stumpThresholds = branch.stumpThresholds = {1000.0f};
            trunk.polarities = {1};  // +3
            branch.polarities = {0}; // -1
            branch.parentWeight = 2.0f;
        }
        Classifier passing = branch, failing = branch;
        passing.parentThreshold = 1.0f; // carry 2 / weight +2: total 1, score 0.5
        failing.parentThreshold = 3.5f; // carry -0.5 / weight -2: rejected
        Classifier tilted = branch;
        tilted.parentThreshold = -1.0f; // carry 4 / weight +2: total 3 or 1
        tilted.referenceX = 4;

        Slot t(trunk), b0(passing), b1(failing), b2(tilted);
        ScanRig rig = twoPixels(50, 50);
        ScanScale sc = oneWindow();
        auto list = listFor(&b0.m, &t.m, &b1.m, &b2.m);
        if (type == engine::kMachineLookup)
            engine::scanLookupTree(*rig.r, *list, &sc, 1, 0);
        else
            engine::scanCarryTree(*rig.r, *list, &sc, 1, 0);
        ASSERT_EQ(list->candidateCount, 2) << type;
        EXPECT_FLOAT_EQ(list->scores[0], 0.5f) << type;
        EXPECT_EQ(list->auxValues[0], 0) << type;
        EXPECT_FLOAT_EQ(list->scores[1], type == engine::kMachineLookup ? 2.5f : 0.5f) << type;
        EXPECT_EQ(list->auxValues[1], -20) << type;
        // Both take the centre of the last branch, mirrored: x = 1 + 0.5 +
        // (20 - 4 - 1).
        EXPECT_EQ(list->centres[0][0], 16.5f) << type;
        EXPECT_EQ(list->centres[1][0], 16.5f) << type;
    }
}

TEST(WindowGeometry, PointsTurnMirrorAndScale)
{
    Classifier c = fixtures::darkerThan(engine::kMachineStump, {{2, 3, 5, 7}}, {1}, 0);
    c.windowHeight = 30;
    c.referenceY = 12;
    Slot m(c);
    const struct {
        int32_t orientation;
        int32_t x, y;
    } turns[] = {{0, 3, 5}, {1, 24, 3}, {2, 5, 16}, {3, 16, 24}};
    for (const auto& t : turns) {
        int32_t p[2] = {3, 5};
        engine::rotateWindowPoint(p, t.orientation, m.m);
        EXPECT_EQ(p[0], t.x) << t.orientation;
        EXPECT_EQ(p[1], t.y) << t.orientation;
    }

    // Mirrored (x -> 19 - x), turned by orientation 1 ((29 - y, x)), scaled
    // by 2.5 and truncated.
    CandidateList list;
    list.orientation = 1;
    engine::scaleFeatures(list, m.m, 2.5f, 1.0f, 1);
    EXPECT_EQ(std::vector<int32_t>(m.m.scaledGeometry, m.m.scaledGeometry + 4), (std::vector<int32_t>{65, 42, 55, 35}));
    EXPECT_EQ(m.m.scaledReferenceX, 17); // (9, 12) -> (17, 9)
    EXPECT_EQ(m.m.scaledReferenceY, 9);
}

TEST(CascadeScan, TurnedListsSwapTheRectangle)
{
    ScanRig rig(60, 60, [](int32_t, int32_t) { return 0; });
    Slot all(constantCascade(engine::kMachineStump, -1.0f));
    ScanScale sc = oneWindow(30);
    sc.scanHeight = 20;
    for (int32_t orientation : {0, 1, 2, 3}) {
        auto list = listFor(&all.m);
        list->orientation = orientation;
        engine::scanStumpCascade(*rig.r, *list, &sc, 1);
        ASSERT_EQ(list->candidateCount, 1);
        const bool turned = orientation == 1 || orientation == 2;
        EXPECT_EQ(list->rects[0][2], turned ? 20 : 30) << orientation;
        EXPECT_EQ(list->rects[0][3], turned ? 30 : 20) << orientation;
    }
}

TEST(CascadeScan, FeaturesBeyondTheScanWindowStayInsideTheImage)
{
    // A 40-pixel classifier scanned with scales made for a 20-pixel one: its
    // far feature reaches past the scan window, so the last positions that
    // would read outside the image are left out.
    Classifier c = constantCascade(engine::kMachineStump, -1.0f);
    c.windowWidth = c.windowHeight = 40;
    c.features = {{39, 39, 0, 0}};
    c.stageLearners = {1};
    c.weights = {1.0f};
    c.stumpThresholds = {0.0f};
    c.polarities = {2};
    Slot m(c);
    ScanRig rig(100, 100, [](int32_t x, int32_t y) { return (x * 7 + y) % 256; });
    ScanScale sc;
    sc.scanWidth = sc.scanHeight = 40; // window scale 2: the far block ends at 79
    engine::initScanScales(1, &sc, 20, 0, 0.5f);
    const int32_t area[4] = {0, 0, 100, 100};
    engine::setScanRanges(*rig.r, 1, &sc, area, 10, 10);
    auto list = listFor(&m.m);
    engine::scanStumpCascade(*rig.r, *list, &sc, 1);
    ASSERT_GT(list->candidateCount, 0);
    for (int32_t n = 0; n < list->candidateCount; ++n) {
        EXPECT_LE(list->rects[n][0] + 79, 99);
        EXPECT_LE(list->rects[n][1] + 79, 99);
    }
}

// The last stage total of window (x, y) under m's look-up cascade with the
// features of the scale m was last prepared for, from the window helpers one
// learner at a time, starting from a parent's total when given; NAN when a
// stage rejects the window.
float windowTotal(const engine::MachineParam& m, const ScanRig& rig, int32_t x, int32_t y, const ScanScale& sc,
    const float* parentTotal = nullptr)
{
    const engine::BlockGeometry b = engine::blockGeometry(sc, rig.image.width);
    const int32_t* window = rig.integral.data() + y * rig.image.width + x;
    float carry = parentTotal ? *parentTotal - m.parentThreshold : 0.0f, total = 0.0f;
    for (int32_t j = 0, i = 0; j < m.stageCount; ++j) {
        float sum = 0.0f;
        for (const int32_t end = i + m.stageLearnerCounts[j]; i < end; ++i) {
            const int32_t v = engine::meanDifference(engine::blockSum(window + m.blockOffsets[2 * i], b) -
                    engine::blockSum(window + m.blockOffsets[2 * i + 1], b),
                b);
            sum += m.table[i * m.tableBins + engine::lookupBin(v, m.tableRange, m.tableShift)];
        }
        total = sum + carry;
        if (total < m.stageThresholds[j])
            return NAN;
        carry = total - m.carryThresholds[j];
    }
    return total;
}

float windowScore(const engine::MachineParam& m, const ScanRig& rig, int32_t x, int32_t y, const ScanScale& sc)
{
    return windowTotal(m, rig, x, y, sc) - m.stageThresholds[m.stageCount - 1];
}

// Scans with m at several scales (flat, and trunk only), the first window
// at column 1 or 5 (so that the columns the windows read fall on every
// phase of the scale's step), and expects every window whose learners pass
// it, in scan order, with its exact score.
void expectEveryPassingWindow(const ScanRig& rig, engine::MachineParam& m)
{
    for (int32_t size : {20, 30, 66, 100, 120})
        for (int32_t start : {1, 5}) {
            ScanScale sc = oneWindow(size);
            sc.scanStartX = start;
            sc.scanRangeX = rig.image.width - size - 2 - start;
            sc.scanRangeY = 4;
            for (bool trunkOnly : {false, true}) {
                auto list = trunkOnly ? listFor(&m, &m) : listFor(&m);
                if (trunkOnly)
                    engine::scanLookupTree(*rig.r, *list, &sc, 1, 1);
                else
                    engine::scanLookupCascade(*rig.r, *list, &sc, 1);
                int32_t n = 0;
                for (int32_t y = 1; y <= 1 + sc.scanRangeY; y += sc.step)
                    for (int32_t x = start; x <= start + sc.scanRangeX; x += sc.step) {
                        const float score = windowScore(m, rig, x, y, sc);
                        if (!(trunkOnly ? score >= 0.0f : score > 0.0f))
                            continue;
                        ASSERT_LT(n, list->candidateCount) << size;
                        EXPECT_EQ(list->rects[n][0], x) << size;
                        EXPECT_EQ(list->rects[n][1], y) << size;
                        EXPECT_EQ(list->scores[n], score) << size << " at " << x << "," << y;
                        ++n;
                    }
                EXPECT_EQ(n, list->candidateCount) << size << " from " << start;
                EXPECT_GT(n, 0) << size;
            }
        }
}

// Scans a tree of trunk and three branches (the third mirrored) at several
// scales and expects, for every window the trunk passes, each branch that
// scores it above 0, in scan order, with its exact score and angle.
void expectEveryBranchWindow(const ScanRig& rig, engine::MachineParam* classifiers[4])
{
    engine::MachineParam& trunk = *classifiers[0];
    for (int32_t size : {20, 30, 66, 100})
        for (int32_t start : {1, 4}) {
            ScanScale sc = oneWindow(size);
            sc.scanStartX = start;
            sc.scanRangeX = rig.image.width - size - 2 - start;
            sc.scanRangeY = 4;
            auto list = listFor(classifiers[1], &trunk, classifiers[2], classifiers[3]);
            engine::scanLookupTree(*rig.r, *list, &sc, 1, 0);
            int32_t n = 0, found = 0;
            for (int32_t y = 1; y <= 1 + sc.scanRangeY; y += sc.step)
                for (int32_t x = start; x <= start + sc.scanRangeX; x += sc.step) {
                    const float trunkTotal = windowTotal(trunk, rig, x, y, sc);
                    if (!(trunkTotal - trunk.stageThresholds[trunk.stageCount - 1] >= 0.0f))
                        continue;
                    for (int32_t k = 0; k < 3; ++k) {
                        const engine::MachineParam& branch = *classifiers[k + 1];
                        const float score = windowTotal(branch, rig, x, y, sc, &trunkTotal) -
                            branch.stageThresholds[branch.stageCount - 1];
                        if (!(score > 0.0f))
                            continue;
                        ASSERT_LT(n, list->candidateCount) << size;
                        EXPECT_EQ(list->rects[n][0], x) << size;
                        EXPECT_EQ(list->rects[n][1], y) << size;
                        EXPECT_EQ(list->scores[n], score) << size << " at " << x << "," << y << " branch " << k;
                        EXPECT_EQ(list->auxValues[n], list->branchAngles[k]) << size;
                        ++n;
                        ++found;
                    }
                }
            EXPECT_EQ(n, list->candidateCount) << size << " from " << start;
            EXPECT_GT(found, 0) << size;
        }
}

// A look-up cascade of random features within a 17-pixel square and random
// tables of 2 * 128 >> shift bins, with stages that let part of the windows
// through.
Classifier randomCascade(std::mt19937& random, int32_t shift)
{
    Classifier c;
    c.range = 128;
    c.shift = shift;
    c.bins = 2 * c.range >> shift;
    c.stageLearners = {3, 4, 5};
    for (int32_t i = 0; i < 12; ++i)
        c.features.push_back({static_cast<int32_t>(random() % 17), static_cast<int32_t>(random() % 17),
            static_cast<int32_t>(random() % 17), static_cast<int32_t>(random() % 17)});
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int32_t k = 0; k < 12 * c.bins; ++k)
        c.table.push_back(unit(random));
    c.stageThresholds = {-0.6f, -0.4f, -0.2f};
    c.carryThresholds = {0.1f, -0.3f, 0.0f};
    return c;
}

TEST(CascadeScan, LookupScansScoreEveryWindowAsItsLearnersDo)
{
    // Random pictures and tables; the windows that fail stop at different
    // stages, scales step by 1, 2 and 3 pixels with blocks of 1 to 6, and
    // rows end part-way through a group of windows.
    std::mt19937 random(7);
    ScanRig rig(161, 139, [&](int32_t, int32_t) { return static_cast<int32_t>(random() % 256); });
    // Tables of 32, 16 and 8 bins over the same range.
    for (int32_t shift : {3, 4, 5}) {
        Slot m(randomCascade(random, shift));
        // Every lane width the processor has.
        for (int32_t widest : {16, 8, 4}) {
            engine::limitLaneWidth(widest);
            expectEveryPassingWindow(rig, m.m);
        }
    }
    engine::limitLaneWidth(16);
}

TEST(CascadeScan, TreeScansScoreEveryBranchAsItsLearnersDo)
{
    // A random picture, trunk and branches: the branches, each starting
    // from the trunk's total, read their features wherever the trunk's
    // windows stand, the mirrored one too. The windows the trunk passes
    // wait for the branches in batches, which fill part-way through a row
    // and end part-way through a batch; branches with tables of 32 and 8
    // bins.
    std::mt19937 random(11);
    ScanRig rig(161, 139, [&](int32_t, int32_t) { return static_cast<int32_t>(random() % 256); });
    Slot trunk(randomCascade(random, 3));
    for (int32_t shift : {3, 5}) {
        std::vector<std::unique_ptr<Slot>> branches;
        for (float parentThreshold : {0.2f, -0.1f, 0.0f}) {
            Classifier c = randomCascade(random, shift);
            c.parentThreshold = parentThreshold;
            c.stageThresholds = {-0.2f, 0.0f, 0.2f}; // fewer windows than a list holds
            branches.push_back(std::make_unique<Slot>(c));
        }
        engine::MachineParam* classifiers[4] = {&trunk.m, &branches[0]->m, &branches[1]->m, &branches[2]->m};
        for (int32_t widest : {16, 8, 4}) {
            engine::limitLaneWidth(widest);
            expectEveryBranchWindow(rig, classifiers);
        }
    }
    engine::limitLaneWidth(16);
}

TEST(IntegralImage, SumsEverythingAboveAndLeft)
{
    const std::vector<int32_t> gray = {1, 2, 3, 4, 5, 6};
    std::vector<int32_t> integral(6);
    engine::buildIntegralImage(gray.data(), integral.data(), engine::RgbaImage{3, 2, nullptr});
    EXPECT_EQ(integral, (std::vector<int32_t>{1, 3, 6, 5, 12, 21}));
}

} // namespace
