#include "engine/recognize/stage1_parts.h"

#include "engine/detect/lanes.h"
#include "engine/recognize/recognition_state.h"
#include "engine/recognize/recognition_test_record.h"
#include "engine/recognize/side_shapes.h"
#include "engine/recognize/stage1_test_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace engine {
namespace {

using stage1_testing::gradientWorkImage;

TEST(Stage1Grids, NetInputsAreTheGridSamplesAtEveryLaneWidth)
{
    // A random picture of an odd side; positions mostly inside, the rest on
    // the last pixels (whose neighbours lie past the end), outside, far away,
    // not a number or -0; 45 of them, so that every lane width leaves a
    // remainder.
    constexpr int32_t kSide = 37;
    std::mt19937 random(13);
    std::vector<uint8_t> gray(kSide * kSide);
    for (uint8_t& p : gray)
        p = static_cast<uint8_t>(random());
    std::uniform_real_distribution<float> inside(-1.0f, 37.0f);
    const float odd[] = {36.0f, 35.5f, 36.0f, 35.999f, -0.5f, 1e12f, NAN, -3e9f, -0.0f};
    constexpr int32_t kCount = 45;
    std::vector<float> grid(2 * kCount);
    for (int32_t k = 0; k < kCount; ++k) {
        grid[2 * k] = k % 3 == 0 ? odd[k % std::size(odd)] : inside(random);
        grid[2 * k + 1] = k % 4 == 0 ? odd[(k + 2) % std::size(odd)] : inside(random);
    }
    NeuralNet net{};
    constructNeuronLayer(&net.InputLayer);
    constructNeuronLayer(&net.HiddenLayer);
    constructNeuronLayer(&net.OutputLayer);
    initNet(&net, kCount, 4, 1);
    // The same inputs from the picture's packed neighbour cells, and on the
    // cells at the positions moved by a shift, as on the moved positions
    // (no shift, a fraction of a pixel, most positions off the picture).
    const GridCells cells(gray.data(), kSide);
    std::vector<float> fromCells(kCount);
    const float shifts[][2] = {{0.0f, 0.0f}, {2.75f, -1.3f}, {-40.0f, 3.5f}};
    for (int32_t widest : {16, 8, 4}) {
        limitLaneWidth(widest);
        evaluateNetOnGrid(&net, grid.data(), kCount, gray.data(), kSide);
        sampleNetOnGrid(&net, grid.data(), kCount, cells, fromCells.data());
        for (int32_t k = 0; k < kCount; ++k) {
            const float expected = gridSample(grid.data(), k, gray.data(), kSide);
            EXPECT_EQ(net.InputLayer.values[k], expected) << widest << " " << k;
            EXPECT_EQ(fromCells[k], expected) << widest << " " << k;
        }
        for (const float* shift : shifts) {
            sampleNetOnMovedGrid(&net, grid.data(), kCount, shift, cells, fromCells.data());
            for (int32_t k = 0; k < kCount; ++k) {
                const float moved[2] = {grid[2 * k] + shift[0], grid[2 * k + 1] + shift[1]};
                EXPECT_EQ(fromCells[k], gridSample(moved, 0, gray.data(), kSide))
                    << widest << " " << k << " shift " << shift[0] << "," << shift[1];
            }
        }
    }
    limitLaneWidth(16);
    freeNet(&net);
}

// The stage-1 entry points on the parts of a record: the detection run from
// face.eyes, the edit run from given points and the tail.
int32_t detectionRun(RecognitionState& s)
{
    return locatePartsStage1(s.work, s.face.eyes, {s.nets, s.grids}, {s.crop, s.face, s.sides});
}

auto editRun(const EyeMouthPoints& points)
{
    return [points](RecognitionState& s) {
        return locatePartsStage1FromEdit(s.work, points, {s.nets, s.grids}, {s.crop, s.face, s.sides});
    };
}

int32_t tailRun(RecognitionState& s)
{
    return locatePartsStage1Tail(s.crop, {s.nets, s.grids}, s.face, s.sides);
}

class Stage1Test : public stage1_testing::RecognitionStateTest {
protected:
    void SetUp() override
    {
        RecognitionStateTest::SetUp();
        stage1_testing::useBundleShapeBitmaps();
        useZeroNets();
        const std::vector<uint32_t> image = gradientWorkImage();
        ASSERT_EQ(loadWorkImage(testRecord(), image.data(), kWorkSide, kWorkSide), kRecogOk);
    }

    // Runs a stage-1 entry point on the test record with its log captured.
    template<typename Entry>
    int32_t run(Entry entry, std::string* out = nullptr)
    {
        testing::internal::CaptureStdout();
        const int32_t result = entry(testRecord());
        const std::string log = testing::internal::GetCapturedStdout();
        if (out)
            *out = log;
        return result;
    }
};

TEST_F(Stage1Test, DetectionRunFromLevelEyes)
{
    const float eyes[4] = {0.6f, 0.5f, 0.4f, 0.5f};
    testRecord().face.eyes = engine::eyePairFrom<engine::WorkPoint>(eyes);
    std::string log;
    ASSERT_EQ(run(detectionRun, &log), kRecogOk);
    const RecognitionState& s = testRecord();

    // Crop window: side (0.6 - 0.4) / 0.18 centred on the eye midpoint.
    EXPECT_NEAR(s.crop.x1 - s.crop.x0, 1.1111111f, kTolerance);
    EXPECT_NEAR(s.crop.x0, -0.0555556f, kTolerance);
    EXPECT_NEAR(s.crop.y0, -0.0555556f, kTolerance);
    EXPECT_NEAR(s.crop.y1, 1.0555556f, kTolerance);
    const float cropEyes[4] = {0.59f, 0.5f, 0.41f, 0.5f};
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_NEAR(coordinates(s.face.cropEyes)[k], cropEyes[k], kTolerance) << k;
    EXPECT_NEAR(s.face.cropCenter.x, 0.5f, kTolerance);
    EXPECT_NEAR(s.face.cropCenter.y, 0.5f, kTolerance);
    EXPECT_NEAR(s.face.cropCenterPx.x, 256.0f, 1e-3f);
    EXPECT_NEAR(s.face.cropCenterPx.y, 256.0f, 1e-3f);

    // The pyramid shows the work image through the window: the crop pixel
    // at eye 0 is the work pixel at eye 0 (red = column, green = row).
    const uint32_t atEye = s.crop.packed512[256 * 512 + static_cast<int32_t>(0.59f * 512)];
    EXPECT_NEAR(static_cast<int32_t>(atEye & 0xFF), static_cast<int32_t>(0.6f * 512) & 255, 2);
    EXPECT_NEAR(static_cast<int32_t>(atEye >> 8 & 0xFF), 256 & 255, 2) << "row 256 of the work image";
    for (int32_t k : {0, 1000, 262143})
        EXPECT_EQ(s.crop.grayInverted512[k], 255 - s.crop.gray512[k]);

    // Zero-weight nets score every position alike, so both searches keep
    // their first candidate: coarse (t, s) = (-0.05, -0.28), then the fine
    // window's first corner (-0.05 - 0.12, -0.28 - 0.04).
    EXPECT_NEAR(s.face.mouthOffset[0], -0.1743494f, kTolerance);
    EXPECT_NEAR(s.face.mouthOffset[1], -1.42091f, kTolerance);
    EXPECT_NEAR(s.face.mouth.x, 0.5f + 0.18f * -0.1743494f, kTolerance);
    EXPECT_NEAR(s.face.mouth.y, 0.5f + 0.18f * -1.42091f, kTolerance);
    // ... and the brows their first step, 5 / 256 above each eye.
    EXPECT_NEAR(s.face.brows.eye0.x, 0.59f, kTolerance);
    EXPECT_NEAR(s.face.brows.eye0.y, 0.5f + 5.0f / 256.0f, kTolerance);
    EXPECT_NEAR(s.face.brows.eye1.x, 0.41f, kTolerance);
    EXPECT_NEAR(s.face.brows.eye1.y, 0.5f + 5.0f / 256.0f, kTolerance);

    EXPECT_TRUE(s.sides.ready);
    EXPECT_GE(s.sides.count, kSideShapeListSize);
    EXPECT_EQ(s.sides.listCount, kSideShapeListSize);

    EXPECT_EQ(log,
        "0.6,0.5  0.4,0.5\n"
        "0.59,0.5  0.41,0.5\n"
        "-0.174349 -1.42091\n"
        "0.468617 0.244236\n"
        "0.59,0.519531  0.41,0.519531\n");
}

TEST_F(Stage1Test, SwappedEyesRunAsIfGivenInOrder)
{
    const float swapped[4] = {0.4f, 0.5f, 0.6f, 0.5f};
    testRecord().face.eyes = engine::eyePairFrom<engine::WorkPoint>(swapped);
    ASSERT_EQ(run(detectionRun), kRecogOk);
    EXPECT_EQ(testRecord().face.eyes.eye0.x, 0.6f) << "eye 0 has the larger x";
    EXPECT_EQ(testRecord().face.eyes.eye1.x, 0.4f);
    EXPECT_NEAR(testRecord().crop.x1 - testRecord().crop.x0, 1.1111111f, kTolerance);
    EXPECT_NEAR(testRecord().face.cropEyes.eye0.x, 0.59f, kTolerance);
    EXPECT_NEAR(testRecord().face.mouthOffset[1], -1.42091f, kTolerance);
}

TEST_F(Stage1Test, DegeneratePointsAreRefusedBeforeAnythingChanges)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float eyes[4];
        float mouth[2];
    };
    const Case cases[] = {
        {"coincident eyes", {0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.3f}},
        {"vertical pair", {0.5f, 0.6f, 0.5f, 0.4f}, {0.5f, 0.3f}},
        {"nearly vertical pair", {0.501f, 0.6f, 0.5f, 0.4f}, {0.5f, 0.3f}},
        {"steeper than 45 degrees", {0.6f, 0.7f, 0.4f, 0.45f}, {0.5f, 0.3f}},
        {"closer than a work pixel", {0.5015f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.3f}},
        {"not a number", {nan, 0.5f, 0.4f, 0.5f}, {0.5f, 0.3f}},
        {"mouth on the eye midpoint", {0.6f, 0.5f, 0.4f, 0.5f}, {0.5f, 0.5f}},
        {"mouth not a number", {0.6f, 0.5f, 0.4f, 0.5f}, {nan, 0.3f}},
    };
    const bool mouthOnly[] = {false, false, false, false, false, false, true, true};
    int32_t index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool eyesBad = !mouthOnly[index++];
        testRecord().face.eyes = engine::eyePairFrom<engine::WorkPoint>(c.eyes);
        const EyeMouthPoints edited = {
            testRecord().face.eyes.eye0, testRecord().face.eyes.eye1, {c.mouth[0], c.mouth[1]}};
        testing::internal::CaptureStderr();
        if (eyesBad) {
            EXPECT_EQ(run(detectionRun), kRecogDegeneratePoints);
        }
        EXPECT_EQ(run(editRun(edited)), kRecogDegeneratePoints);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("refused"), std::string::npos) << err;
        EXPECT_EQ(testRecord().crop.packed512, nullptr) << "no pyramid was built";
        EXPECT_EQ(testRecord().sides.table, nullptr);
        if (!std::isnan(c.eyes[0])) {
            EXPECT_EQ(testRecord().face.eyes.eye0.x, c.eyes[0]) << "the points stay as given";
        }
        EXPECT_EQ(testRecord().crop.x0, 0.0f);
    }
}

TEST_F(Stage1Test, MissingWeightsStopTheSearchThatNeedsThem)
{
    const float eyes[4] = {0.6f, 0.5f, 0.4f, 0.5f};
    testRecord().face.eyes = engine::eyePairFrom<engine::WorkPoint>(eyes);
    stage1_testing::copyPath(mouOrgNetPaths[1], m_scratch / "missing.bin");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(detectionRun), kRecogNetsNotLoaded);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("mouth net 1 not loaded"), std::string::npos) << err;
    EXPECT_EQ(testRecord().face.mouthOffset[0], 0.0f);
    EXPECT_FALSE(testRecord().sides.ready);
    EXPECT_EQ(testRecord().nets.mouOrg[0].InputLayer.values, nullptr) << "the loaded net is freed again";
}

TEST_F(Stage1Test, EditRunConvertsTheMouthAndKeepsTheCropCentre)
{
    const float eyes[4] = {0.6f, 0.5f, 0.4f, 0.5f};
    const float mouth[2] = {0.5f, 0.3f};
    const EyePair<WorkPoint> eyePair = engine::eyePairFrom<engine::WorkPoint>(eyes);
    ASSERT_EQ(run(editRun({eyePair.eye0, eyePair.eye1, {mouth[0], mouth[1]}})), kRecogOk);
    EXPECT_EQ(testRecord().face.eyes, eyePair) << "the edited eyes are the face's";
    EXPECT_NEAR(testRecord().face.mouth.x, 0.5f, kTolerance);
    EXPECT_NEAR(testRecord().face.mouth.y, (0.3f + 0.0555556f) / 1.1111111f, kTolerance);
    EXPECT_EQ(testRecord().face.cropCenter.x, 0.0f) << "only the detection run sets it";
    EXPECT_EQ(testRecord().face.mouthOffset[0], 0.0f) << "no mouth search";
    EXPECT_TRUE(testRecord().sides.ready);

    // The tail reruns brows and sides on the pyramid as it is, with the crop
    // eye points in either order.
    const float cropEyes[4] = {0.41f, 0.5f, 0.59f, 0.5f};
    testRecord().face.cropEyes = engine::eyePairFrom<engine::CropPoint>(cropEyes);
    std::string log;
    ASSERT_EQ(run(tailRun, &log), kRecogOk);
    EXPECT_EQ(log, "") << "the tail logs nothing";
    EXPECT_NEAR(testRecord().face.brows.eye0.x, 0.59f, kTolerance);
    EXPECT_TRUE(testRecord().sides.ready);

    freeStage1BuffersKeepImage(testRecord());
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(tailRun), kRecogNoImage);
    testing::internal::GetCapturedStderr();
}

// Brow nets: net 1 prefers dark patches, net 2 bright ones. On a crop whose
// rows grow brighter upward, net 1 alone picks the lowest step (5) and net 2
// alone the highest (20).
TEST_F(Stage1Test, BrowSelectBlendsTheTwoPatchNets)
{
    const float mouth[2][2] = {};
    const float brow[3][2] = {{0.0f, 0.0f}, {-1.0f / 1024, 1.0f}, {1.0f / 1024, 1.0f}};
    useNets(mouth, brow);
    ASSERT_EQ(initBowOrgNets(testRecord().nets), kRecogOk);
    std::vector<uint8_t> gray(128 * 128);
    for (int32_t r = 0; r < 128; ++r)
        for (int32_t c = 0; c < 128; ++c)
            gray[static_cast<size_t>(r) * 128 + c] = static_cast<uint8_t>(2 * r);
    const float cropEyes[4] = {0.59f, 0.5f, 0.41f, 0.5f};
    testRecord().face.cropEyes = engine::eyePairFrom<engine::CropPoint>(cropEyes);

    struct Case {
        float select;
        int32_t step;
    };
    const Case cases[] = {{0.0f, 5}, {0.3f, 5}, {0.5f, 5}, {0.975f, 20}, {1.0f, 20}};
    for (const Case& c : cases) {
        for (int32_t side = 0; side < 2; ++side) {
            RecognitionState& s = testRecord();
            const CropPoint brow = searchBrowPoint(s.face.cropEyes, c.select, side, gray.data(), {s.nets, s.grids});
            EXPECT_NEAR(brow.y, 0.5f + c.step / 256.0f, kTolerance) << "select " << c.select << " side " << side;
            EXPECT_NEAR(brow.x, cropEyes[2 * side], kTolerance);
        }
    }
    for (NeuralNet& net : testRecord().nets.bowOrg)
        freeNet(&net);
}

// The lip-line check on a crop of even skin (gray 170) with dark bands drawn
// across it, the eyes level and 0.18 of the crop apart around its middle: a
// nets' row on no line moves to the darkest line within reach and to that
// line's middle; one on a line stays, even beside a darker line.
TEST_F(Stage1Test, AMouthRowOnNoLineMovesToTheLipLine)
{
    struct Band {
        float top, bottom, left, right; // eye-frame rows m and columns o
        uint8_t gray;
    };
    struct Case {
        const char* what;
        float nets[2];
        std::vector<Band> bands;
        float expected[2];
    };
    const Case cases[] = {
        {"an open mouth below the nose", {0.09f, -0.84f}, {{-1.03f, -1.09f, -0.35f, 0.15f, 60}}, {-0.1f, -1.06f}},
        {"a lip line above the chin", {0.0f, -1.40f}, {{-1.09f, -1.11f, -0.25f, 0.25f, 70}}, {0.0f, -1.10f}},
        {"a lip line beside a darker chin crease", {0.0f, -0.88f},
            {{-0.85f, -0.87f, -0.3f, 0.3f, 90}, {-1.30f, -1.32f, -0.3f, 0.3f, 40}}, {0.0f, -0.88f}},
        {"even skin", {0.05f, -0.84f}, {}, {0.05f, -0.84f}},
    };
    RecognitionState& state = testRecord();
    state.crop.gray512 = std::make_unique<uint8_t[]>(kCropSide512 * kCropSide512);
    stage1_testing::setLevelEyeFrame(state);
    const auto pixel = stage1_testing::levelCropPixel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::fill(state.crop.gray512.get(), state.crop.gray512.get() + kCropSide512 * kCropSide512, uint8_t{170});
        for (const Band& b : c.bands)
            for (int32_t y = pixel(b.bottom); y <= pixel(b.top); ++y)
                for (int32_t x = pixel(b.left); x <= pixel(b.right); ++x)
                    state.crop.gray512[y * kCropSide512 + x] = b.gray;
        float offset[2] = {c.nets[0], c.nets[1]};
        checkMouthRow(state.face.eyeFrame, state.crop, offset);
        EXPECT_NEAR(offset[0], c.expected[0], 0.03f) << "column";
        EXPECT_NEAR(offset[1], c.expected[1], 0.015f) << "row";
    }
}

} // namespace
} // namespace engine
