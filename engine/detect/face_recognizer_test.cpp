/*
 * Runs the recogniser from classifier files to mapped results and compares what the getters return
 * with faces painted at known places. The fixture tests share one recogniser per test, which has
 * to be constructed, initialised and only then asked to detect; where a test initialises it again,
 * it is released in between. The remaining tests call single steps, the window sizes and the
 * mapping back to the photo, on state they fill in by hand, so they need no classifier files.
 */
#include "engine/detect/face_recognizer.h"

#include "engine/detect/engine_paths.h"
#include "engine/detect/painted_face_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::FaceRecognizer;
using fixtures::centreOf;
using fixtures::kEye0;
using fixtures::kEye1;
using fixtures::paintFace;

// A recogniser initialised with the face and eye classifiers written into a
// temporary bundle (the four files of boostParamPaths).
class PaintedFace : public testing::Test {
protected:
    void SetUp() override { engine::constructRecognizer(*m_recognizer); }
    // Runs even when a fatal assertion ends the test body early, so classifiers and lists are
    // freed although the body's own release was skipped.
    void TearDown() override { engine::destroyRecognizer(*m_recognizer); }

    // Level 0 keeps the part and attribute stage out, so only face and eye classifiers are needed.
    // Returns initRecognizer's code unchecked, because one test expects a failure.
    int32_t init(int32_t faceType, int32_t mode, bool withEye = true)
    {
        fixtures::installFaceClassifiers(m_dir, faceType, withEye);
        // Only one stderr capture may be open at a time, so it is closed again before returning;
        // its text serves as a failure message and is searched by the missing-file case.
        testing::internal::CaptureStderr();
        const int32_t code = engine::initRecognizer(recognizer(), mode, 0, "./");
        m_initErrors = testing::internal::GetCapturedStderr();
        return code;
    }

    FaceRecognizer& recognizer() { return *m_recognizer; }

    fixtures::ScratchDirectory m_dir;
    std::unique_ptr<FaceRecognizer> m_recognizer = std::make_unique<FaceRecognizer>();
    std::string m_initErrors;
};

TEST_F(PaintedFace, IsFoundAtTheWindowItFillsWithBothEyes)
{
    // Both classifier types go through different scanners but must give the same rectangle and
    // eyes.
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
        // Painted at scale 2, so the expected centre is in photo pixels, the frame getEyePoints
        // reports in.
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
        // Returns the recogniser to its constructed state, so the next type does not load over the
        // previous classifiers or see its results.
        engine::releaseRecognizer(recognizer());
    }
}

// Only orientation 3 can match this picture. The first-found mode therefore has to pass 0, 1 and 2
// without keeping a face, and ends with the same counts as the mode that scans all four.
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
            // This value adds 180 degrees to the face's tilt when its texture is cut, which is
            // what turns the eyes upright for their search.
            EXPECT_EQ(recognizer().foundOrientation, 3);
            int32_t rect[4];
            ASSERT_EQ(engine::getFaceRect(recognizer(), rect, 0, 3), 0);
            // The upright window (61, 41, 80, 80) turned by 180 degrees in a 200-pixel picture:
            // 200 - 61 - 80 = 59 and 200 - 41 - 80 = 79. At scale 1 the mapping factor is 1.
            EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{59, 79, 80, 80}));
            // Eye 0 is searched on the larger-x side of the face turned
            // upright, which is the smaller-x side of this picture.
            float eyes[4], x, y;
            ASSERT_EQ(engine::getEyePoints(recognizer(), eyes, 0, 3), 0);
            centreOf(kEye0, 1, true, x, y);
            // Half the tolerance of the scale 2 test, as the face is painted half as large.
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
    // The -1 values show whether a failing getFaceRect wrote to its output.
    int32_t rect[4] = {-1, -1, -1, -1};
    float eyes[4];

    // Never initialised.
    engine::detectFaces(recognizer(), face.image);
    EXPECT_EQ(engine::getFaceNum(recognizer(), 0), 0);

    // The eye file is missing: the four face slots load, the eye slot stays
    // empty, and the recogniser finds nothing.
    EXPECT_EQ(init(engine::kMachineLookup, engine::kModeUprightOnly, false), 1);
    // Two messages are expected: one naming the file that did not load, then the summary for the
    // whole initialisation.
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
    // Must hold first: without a kept face here, the zero count after the blank picture would not
    // show that old results are replaced.
    ASSERT_EQ(engine::getFaceNum(recognizer(), 0), 1);
    engine::detectFaces(recognizer(), blank.image);
    EXPECT_EQ(engine::getFaceNum(recognizer(), 0), 0);
    EXPECT_EQ(engine::getFaceRect(recognizer(), rect, 0, 0), 1);
    EXPECT_EQ(recognizer().found, 0);
}

// Covers both ends of the size table. With window 20 on a short side of 200 the twelfth factor,
// 0.075, gives 15, which is below 20, so eleven sizes remain; on 400 it gives 30 and all twelve
// stay. Window 24 scales the factors by 1.2, so the first size is 200 * 0.8 * 1.2 = 192.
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
        // The upright slot's window width is the only classifier value set here, so no classifier
        // has to be loaded.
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
    // The factor is 2.56, as for a photo with a short side of 512. Rectangle values are truncated,
    // not rounded: 60 * 2.56 = 153.6 becomes 153. Centres keep their fraction: 95 * 2.56 = 243.2.
    engine::mapListToInput(list, 512.0f / 200.0f);
    EXPECT_EQ(std::vector<int32_t>(list.rects[0], list.rects[0] + 4), (std::vector<int32_t>{179, 153, 128, 128}));
    EXPECT_FLOAT_EQ(list.centres[0][0], 243.2f);
    EXPECT_FLOAT_EQ(list.centres[0][1], 217.6f);
}

} // namespace
