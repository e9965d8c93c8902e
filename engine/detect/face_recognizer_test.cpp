#include "engine/detect/face_recognizer.h"

#include "engine/detect/cascade_test_fixtures.h"
#include "engine/synthesis/data_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::FaceRecognizer;
using fixtures::Classifier;
using fixtures::Feature;

// The pictures below are painted as the recogniser sees them: in the
// engine's work image, which holds the photo upside down. Row 0 is the
// bottom of the photo (the chin side of a face) and the eyes lie at larger
// rows than the face centre.
//
// The face classifier (20 x 20 window, reference point (10, 10)) looks for a
// bright face square filling window pixels 1 to 18 on a dark background,
// with two dark eyes at window pixels x 13-15 and 4-6, y 14-16. Its learners
// vote for a feature value (block 0 mean minus block 1 mean) of at most
// -193: a dark block beside a bright one.
const std::vector<Feature> kFaceFeatures = {
    {0, 10, 1, 10},   // left edge: dark outside, bright inside
    {19, 10, 18, 10}, // right edge
    {10, 0, 10, 1},   // chin edge (row 0 is the bottom of the photo)
    {10, 19, 10, 18}, // forehead edge
    {14, 15, 14, 10}, // eye 0 darker than the cheek below it
    {5, 15, 5, 10},   // eye 1, the mirror image of eye 0
};
constexpr int32_t kFaceLimit = -193;

// The eye classifier: a dark centre with bright blocks beside it and below it
// (towards the cheek).
const std::vector<Feature> kEyeFeatures = {{10, 10, 10, 4}, {10, 10, 4, 10}, {10, 10, 16, 10}};
constexpr int32_t kEyeLimit = -128;

// The painted face on a 200-pixel grid: face square, eye 0 (larger x) and
// eye 1, as x, y, w, h. At window scale 4 the classifier's window sits at
// (61, 41), a position of the scan grid, 80 pixels wide.
constexpr int32_t kFaceSquare[4] = {65, 45, 72, 72};
constexpr int32_t kEye0[4] = {113, 97, 12, 12};
constexpr int32_t kEye1[4] = {77, 97, 12, 12};
constexpr int32_t kGrid = 200;

// Paints the face at `zoom` times the grid (zoom 2: a 400 x 400 picture that
// the recogniser halves exactly to its 200-pixel detection image). With
// upsideDown the whole picture is turned by 180 degrees.
fixtures::GrayPicture paintFace(int32_t zoom, bool upsideDown)
{
    fixtures::GrayPicture picture(kGrid * zoom, kGrid * zoom, 0);
    auto paint = [&](const int32_t box[4], uint8_t level) {
        const int32_t x = upsideDown ? kGrid - box[0] - box[2] : box[0];
        const int32_t y = upsideDown ? kGrid - box[1] - box[3] : box[1];
        picture.fill(x * zoom, y * zoom, box[2] * zoom, box[3] * zoom, level);
    };
    paint(kFaceSquare, 255);
    paint(kEye0, 0);
    paint(kEye1, 0);
    return picture;
}

// Centre of a painted box in pixels of the zoomed picture.
void centreOf(const int32_t box[4], int32_t zoom, bool upsideDown, float& x, float& y)
{
    const int32_t bx = upsideDown ? kGrid - box[0] - box[2] : box[0];
    const int32_t by = upsideDown ? kGrid - box[1] - box[3] : box[1];
    x = bx * zoom + (box[2] * zoom - 1) * 0.5f;
    y = by * zoom + (box[3] * zoom - 1) * 0.5f;
}

// A recogniser initialised with the face and eye classifiers written into a
// temporary bundle (the four files of boostParamPaths).
class PaintedFace : public testing::Test {
protected:
    void SetUp() override { engine::constructRecognizer(*m_recognizer); }
    void TearDown() override { engine::destroyRecognizer(*m_recognizer); }

    int32_t init(int32_t faceType, int32_t mode, bool withEye = true)
    {
        const Classifier face = fixtures::darkerThan(faceType, kFaceFeatures, {2, 2, 2}, kFaceLimit);
        const Classifier eye = fixtures::darkerThan(engine::kMachineStump, kEyeFeatures, {3}, kEyeLimit);
        const char* names[4] = {"face/0_20", "face/0", "face/20", "eye"};
        for (int32_t i = 0; i < 4; ++i) {
            const std::string path = m_dir.path() + "/" + names[i] + "/machineParam.data";
            std::snprintf(engine::boostParamPaths[i], engine::kDataPathSize, "%s", path.c_str());
            if (i < 3 || withEye)
                m_dir.write(std::string(names[i]) + "/machineParam.data", fixtures::fileBytes(i < 3 ? face : eye));
        }
        testing::internal::CaptureStderr();
        const int32_t code = engine::initRecognizer(recognizer(), mode, 0, "./");
        m_initErrors = testing::internal::GetCapturedStderr();
        return code;
    }

    FaceRecognizer& recognizer() { return *m_recognizer; }

    fixtures::TempDir m_dir;
    std::unique_ptr<FaceRecognizer> m_recognizer = std::make_unique<FaceRecognizer>();
    std::string m_initErrors;
};

TEST_F(PaintedFace, IsFoundAtTheWindowItFillsWithBothEyes)
{
    for (int32_t type : {engine::kMachineLookup, engine::kMachineCarry}) {
        ASSERT_EQ(init(type, engine::kModeUprightOnly), 0) << m_initErrors;
        fixtures::GrayPicture picture = paintFace(2, false);
        EXPECT_EQ(engine::detectFaces(recognizer(), picture.image), 0);

        ASSERT_EQ(engine::getFaceNum(recognizer(), 0), 1) << type;
        int32_t rect[4];
        ASSERT_EQ(engine::getFaceRect(recognizer(), rect, 0, 0), 0);
        // The window (61, 41, 80, 80) of the detection image, times k = 2.
        EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{122, 82, 160, 160})) << type;
        EXPECT_EQ(recognizer().faceLists[0].auxValues[0], 0); // +20 and -20 branches cancel

        // The eye classifier checks the cheek below an eye but not the brow
        // above it, so its eye centres sit slightly low: within an eighth of
        // the painted eye (24 pixels).
        constexpr float kEyeTolerance = 3.0f;
        float eyes[4];
        ASSERT_EQ(engine::getEyePoints(recognizer(), eyes, 0, 0), 0);
        float x, y;
        centreOf(kEye0, 2, false, x, y);
        EXPECT_NEAR(eyes[0], x, kEyeTolerance) << type;
        EXPECT_NEAR(eyes[1], y, kEyeTolerance) << type;
        centreOf(kEye1, 2, false, x, y);
        EXPECT_NEAR(eyes[2], x, kEyeTolerance) << type;
        EXPECT_NEAR(eyes[3], y, kEyeTolerance) << type;
        EXPECT_EQ(recognizer().found, 1);
        EXPECT_EQ(recognizer().foundOrientation, 0);
        // Nothing was scanned in the other orientations.
        EXPECT_EQ(engine::getEyePoints(recognizer(), eyes, 0, 1), 1);
        engine::releaseRecognizer(recognizer());
    }
}

TEST_F(PaintedFace, UpsideDownFaceNeedsTheOtherOrientations)
{
    fixtures::GrayPicture picture = paintFace(1, true);
    const struct {
        int32_t mode;
        int32_t faces[4];
    } cases[] = {
        {engine::kModeUprightOnly, {0, 0, 0, 0}},
        {engine::kModeFirstFound, {0, 0, 0, 1}},
        {engine::kModeAllOrientations, {0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(init(engine::kMachineLookup, c.mode), 0);
        engine::detectFaces(recognizer(), picture.image);
        for (int32_t j = 0; j < 4; ++j)
            EXPECT_EQ(engine::getFaceNum(recognizer(), j), c.faces[j]) << "mode " << c.mode << " orientation " << j;
        if (c.faces[3]) {
            EXPECT_EQ(recognizer().foundOrientation, 3);
            int32_t rect[4];
            ASSERT_EQ(engine::getFaceRect(recognizer(), rect, 0, 3), 0);
            EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{59, 79, 80, 80}));
            // Eye 0 is searched on the larger-x side of the face turned
            // upright, which is the smaller-x side of this picture.
            float eyes[4], x, y;
            ASSERT_EQ(engine::getEyePoints(recognizer(), eyes, 0, 3), 0);
            centreOf(kEye0, 1, true, x, y);
            EXPECT_NEAR(eyes[0], x, 1.5f);
            EXPECT_NEAR(eyes[1], y, 1.5f);
            centreOf(kEye1, 1, true, x, y);
            EXPECT_NEAR(eyes[2], x, 1.5f);
            EXPECT_NEAR(eyes[3], y, 1.5f);
        }
        engine::releaseRecognizer(recognizer());
    }
}

TEST_F(PaintedFace, NoFaceWithoutTheEyeClassifierOrWithoutAFace)
{
    fixtures::GrayPicture face = paintFace(2, false);
    fixtures::GrayPicture blank(400, 400, 128);
    int32_t rect[4] = {-1, -1, -1, -1};
    float eyes[4];

    // Never initialised.
    engine::detectFaces(recognizer(), face.image);
    EXPECT_EQ(engine::getFaceNum(recognizer(), 0), 0);

    // The eye file is missing: the four face slots load, the eye slot stays
    // empty, and the recogniser finds nothing.
    EXPECT_EQ(init(engine::kMachineLookup, engine::kModeUprightOnly, false), 1);
    EXPECT_NE(m_initErrors.find(std::string("readMachine error ") + engine::boostParamPaths[3]), std::string::npos);
    EXPECT_NE(m_initErrors.find("initMachine error"), std::string::npos);
    engine::detectFaces(recognizer(), face.image);
    EXPECT_EQ(engine::getFaceNum(recognizer(), 0), 0);
    EXPECT_EQ(engine::getFaceRect(recognizer(), rect, 0, 0), 1);
    EXPECT_EQ(engine::getEyePoints(recognizer(), eyes, 0, 0), 1);
    EXPECT_EQ(rect[0], -1);
    engine::releaseRecognizer(recognizer());

    // A picture without a face, after one with a face.
    ASSERT_EQ(init(engine::kMachineLookup, engine::kModeUprightOnly), 0);
    engine::detectFaces(recognizer(), face.image);
    ASSERT_EQ(engine::getFaceNum(recognizer(), 0), 1);
    engine::detectFaces(recognizer(), blank.image);
    EXPECT_EQ(engine::getFaceNum(recognizer(), 0), 0);
    EXPECT_EQ(engine::getFaceRect(recognizer(), rect, 0, 0), 1);
    EXPECT_EQ(recognizer().found, 0);
}

TEST(FaceScan, WindowSizesFollowTheShortSide)
{
    auto r = std::make_unique<FaceRecognizer>();
    const struct {
        int32_t minWindow, shortSide;
        std::vector<int32_t> sizes;
    } cases[] = {
        {20, 200, {160, 140, 120, 100, 80, 70, 60, 50, 40, 30, 20}},
        {24, 200, {192, 168, 144, 120, 96, 84, 72, 60, 48, 36, 24}},
        {20, 400, {320, 280, 240, 200, 160, 140, 120, 100, 80, 60, 40, 30}},
    };
    for (const auto& c : cases) {
        r->classifiers[engine::kFaceUprightSlot].windowWidth = c.minWindow;
        const int32_t count = engine::setFaceScanSizes(*r, c.shortSide);
        std::vector<int32_t> sizes;
        for (int32_t i = 0; i < count; ++i)
            sizes.push_back(r->faceScanScales[i].scanWidth);
        EXPECT_EQ(sizes, c.sizes) << c.minWindow << " on " << c.shortSide;
        EXPECT_EQ(r->minWindow, c.minWindow);
    }
}

TEST(FaceScan, ResultsMapBackToTheInputImage)
{
    engine::CandidateList list;
    list.candidateCount = 1;
    const int32_t rect[4] = {70, 60, 50, 50};
    std::copy(rect, rect + 4, list.rects[0]);
    list.centres[0][0] = 95.0f;
    list.centres[0][1] = 85.0f;
    engine::mapListToInput(list, 512.0f / 200.0f);
    EXPECT_EQ(std::vector<int32_t>(list.rects[0], list.rects[0] + 4), (std::vector<int32_t>{179, 153, 128, 128}));
    EXPECT_FLOAT_EQ(list.centres[0][0], 243.2f);
    EXPECT_FLOAT_EQ(list.centres[0][1], 217.6f);
}

} // namespace
