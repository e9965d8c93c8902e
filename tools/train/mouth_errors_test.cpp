// Where the bundle's nets put the mouths of the labelled test photos.

#include "tools/train/mouth_errors.h"

#include "engine/synthesis/data_paths.h"
#include "tests/support/test_data.h"
#include "tools/train/evaluation.h"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

namespace train {
namespace {

// The labelled test photos (an open mouth among them), as the face set
// labels them.
std::vector<LabelledPhoto> labelledTestPhotos()
{
    std::vector<LabelledPhoto> photos;
    for (const char* name : {"astronaut", "example_left", "ximgproc_05"}) {
        LabelledPhoto photo;
        std::string error;
        EXPECT_TRUE(readLandmarkFile(test_support::testDataPath(std::string(name) + ".landmarks.txt"), photo, error))
            << error;
        photo.path = test_support::testDataPath(std::string(name) + ".png");
        photo.kind = "real";
        photos.push_back(photo);
    }
    return photos;
}

// From the reference eyes and from the eyes the detection finds in the
// application's view, stage 1's mouth and the middle of the mouth line lie
// between the photo's lips: the open mouth and its teeth are drawn there.
// The line's ends lie within a quarter eye distance of the lips' corners
// (the smile's stop 0.15 to 0.2 short of them: the dark line between its
// lips ends before the light teeth do), and the line lies along the line
// between the corners.
TEST(MouthPlacement, BundleNetsPutTheTestPhotosMouthsBetweenTheirLips)
{
    const std::string bundle = test_support::bundleDirectory();
    std::string error;
    ASSERT_EQ(engine::makeNeuDataPath(bundle, error), 0) << error;
    const std::unique_ptr<Detector> detector = Detector::create(bundle, error);
    ASSERT_TRUE(detector) << error;
    const std::vector<LabelledPhoto> photos = labelledTestPhotos();
    for (Detector* eyes : {static_cast<Detector*>(nullptr), detector.get()}) {
        SCOPED_TRACE(eyes ? "detected eyes" : "reference eyes");
        std::vector<MouthPlacement> found;
        {
            QuietStdout quiet;
            found = measureMouthPlacements(photos, eyes);
        }
        // The turned head of example_left is not frontal enough to count.
        ASSERT_EQ(found.size(), 2u);
        for (const MouthPlacement& m : found) {
            SCOPED_TRACE(m.path);
            ASSERT_TRUE(m.hasLips);
            EXPECT_TRUE(m.stage1OnLips) << m.stage1Error;
            EXPECT_TRUE(m.lineFound);
            EXPECT_TRUE(m.lineOnLips) << m.lineError;
            ASSERT_TRUE(m.hasCorners);
            for (int k = 0; k < 2; ++k)
                EXPECT_LT(m.cornerErrors[k], 0.25f) << "the line's end " << k << " against its lip corner";
            EXPECT_LT(std::fabs(m.tiltDifference), 5.0f) << "degrees between the line and the lip corners' line";
        }
    }
}

// Photos whose mouth the gray nets put below the lips, 0.2 eye distances
// off, and the lips' colour brings back within 0.1. A small bearded face, a
// little turned: the nets alone put the mouth on the beard, from either
// kind of eyes; the red lips bring it back (its labelled shape is left out,
// as the frontal check would skip the turned face). A broad smile with pale
// lips and no red band: from the eyes the detection finds, the nets put the
// mouth on the lower lip below the teeth; the teeth, less red than the lips
// around them, bring it back.
TEST(MouthPlacement, TheLipColourTakesMouthsOffTheChin)
{
    struct Case {
        const char* photo;
        const char* landmarks;
        bool fromReferenceEyes;
    };
    const Case cases[] = {
        {"bloch.jpg", "bloch.landmarks.txt", true},
        {"salley_smile.jpg", "salley_smile.landmarks.txt", false},
    };
    const std::string bundle = test_support::bundleDirectory();
    std::string error;
    ASSERT_EQ(engine::makeNeuDataPath(bundle, error), 0) << error;
    const std::unique_ptr<Detector> detector = Detector::create(bundle, error);
    ASSERT_TRUE(detector) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.photo);
        LabelledPhoto photo;
        ASSERT_TRUE(readLandmarkFile(test_support::testDataPath(c.landmarks), photo, error)) << error;
        photo.path = test_support::testDataPath(c.photo);
        photo.kind = "real";
        ASSERT_EQ(photo.faces.size(), 1u);
        photo.faces[0].shape.clear();
        for (Detector* eyes : {static_cast<Detector*>(nullptr), detector.get()}) {
            if (!eyes && !c.fromReferenceEyes)
                continue;
            SCOPED_TRACE(eyes ? "detected eyes" : "reference eyes");
            std::vector<MouthPlacement> found;
            {
                QuietStdout quiet;
                found = measureMouthPlacements({photo}, eyes);
            }
            ASSERT_EQ(found.size(), 1u);
            EXPECT_LT(found[0].stage1Error, 0.1f)
                << "depth " << found[0].stage1Depth << ", labelled " << found[0].labelledDepth;
        }
    }
}

} // namespace
} // namespace train
