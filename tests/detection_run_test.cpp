// The detection run of the synthesis controller on the test photo with the
// bundle's trained classifiers: the answer names the rotation that shows
// the face upright, and its points are the face's.
#include "os/data/TemporaryHome.h"
#include "tests/photo_face_fixture.h"
#include "tests/support/test_data.h"
#include "tools/facegen/facegen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The reference points of astronaut.landmarks.txt in work-normalised
// coordinates (eye 0, eye 1, mouth) and the tolerance of the trained engine.
constexpr float kReferencePoints[6] = {0.4803f, 0.7963f, 0.3977f, 0.8004f, 0.4350f, 0.7162f};
constexpr float kTolerance = 0.1f * 42.3f / 512.0f;

// The photo's top `rows` rows.
engine::RgbaPhoto topRows(const facegen::Photo& photo, int32_t rows)
{
    return engine::RgbaPhoto::copyOf(photo.rgba.data(), photo.width, rows);
}

TEST(DetectionRun, FindsTheFaceInTheRotationThatShowsItUpright)
{
    os::TemporaryHome home;
    facegen::Photo photo;
    std::string error;
    ASSERT_TRUE(facegen::loadPhoto(test_support::testDataPath("astronaut.png"), photo, error)) << error;
    // The photo as it is (found at the first attempt), and its top 300 rows
    // turned a quarter (found at the third attempt, 3 quarters, which turn it
    // back to 512 wide and 300 high).
    struct Case {
        const char* name;
        int32_t rows;
        int32_t turn;
        int32_t found;
    };
    for (const Case& c : {Case{"upright", 512, 0, 0}, Case{"turned", 300, 1, 3}}) {
        SCOPED_TRACE(c.name);
        facegen::RunReporter reporter;
        auto synthesis = facegen::makeSynthesis(reporter, error);
        ASSERT_TRUE(synthesis) << error;
        const engine::RgbaPhoto upright = topRows(photo, c.rows);
        const engine::RgbaPhoto input = upright.rotated(c.turn);
        synthesis->detect(input, reporter.detected());
        reporter.waitForEnd(synthesis);

        const std::vector<std::string> events = reporter.events();
        ASSERT_EQ(events.size(), 4u);
        EXPECT_EQ(events[0], "progress 0");
        EXPECT_EQ(events[1], "progress 1");
        EXPECT_EQ(events[2], "progress 2");
        EXPECT_EQ(events[3].rfind("detected ", 0), 0u) << events[3];

        const std::optional<DetectionResult> result = reporter.detection();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->quarterTurns, c.found);
        const engine::RgbaPhoto shown = input.rotated(result->quarterTurns);
        ASSERT_EQ(shown.width(), 512);
        ASSERT_EQ(shown.height(), c.rows);
        EXPECT_EQ(std::memcmp(shown.data(), upright.data(), upright.byteCount()), 0);
        EXPECT_EQ(result->workImage.size(), size_t(512 * 512));
        if (c.rows == 512) {
            const auto points = reporter.detectedPoints();
            ASSERT_TRUE(points);
            for (int k = 0; k < 6; k += 2) {
                EXPECT_LT(std::hypot((*points)[k] - kReferencePoints[k], (*points)[k + 1] - kReferencePoints[k + 1]),
                    kTolerance)
                    << "point " << k / 2;
            }
        }
        synthesis->releaseDetection();
    }
}

// The point editor's markers on hard photos lie on the face's own eyes and
// mouth. A face the whole photo shows too small for the detection's scan
// (eye distance 15 work pixels in a large photo), and a turned face behind
// sunglasses shown only in part: neither was found, and the point editor
// put its markers on the laptop and the plant; the zoomed views find both.
// Dark brows over made-up eyes: the eye classifier scored one brow far
// above the eye under it, and the eye's marker sat on the brow, 0.29 eye
// distances up (the drawn eye lay over the brow, the photo's eye stayed
// open below it when the face blinked).
TEST(DetectionRun, PutsTheMarkersOnTheFacesOwnEyesAndMouth)
{
    os::TemporaryHome home;
    struct Case {
        const char* photo;
        const char* landmarks;
        double eyes;  // how far each eye may lie from the reference, in eye distances
        double mouth; // the mouth
    };
    for (const Case& c : {Case{"small_face.jpg", "small_face.landmarks.txt", 0.15, 0.2},
             Case{"sunglasses_turned.jpg", "sunglasses_turned.landmarks.txt", 0.25, 0.35},
             Case{"dark_brows.jpg", "dark_brows.landmarks.txt", 0.1, 0.1}}) {
        SCOPED_TRACE(c.photo);
        facegen::Photo photo;
        std::string error;
        ASSERT_TRUE(facegen::loadPhoto(test_support::testDataPath(c.photo), photo, error)) << error;
        facegen::RunReporter reporter;
        facegen::Detection detection;
        auto synthesis = facegen::makeSynthesis(reporter, error);
        ASSERT_TRUE(synthesis) << error;
        ASSERT_TRUE(facegen::detect(synthesis, reporter, photo, detection, error)) << error;
        ASSERT_TRUE(detection.found) << "no face found";
        facegen::PhotoPoint key[3];
        ASSERT_TRUE(e2e::readKeyPoints(c.landmarks, key));
        const double eyeDistance = std::hypot(key[0].x - key[1].x, key[0].y - key[1].y);
        const auto off = [eyeDistance](facegen::PhotoPoint a, facegen::PhotoPoint b) {
            return std::hypot(a.x - b.x, a.y - b.y) / eyeDistance;
        };
        EXPECT_LE(off(detection.eye0, key[0]), c.eyes);
        EXPECT_LE(off(detection.eye1, key[1]), c.eyes);
        EXPECT_LE(off(detection.mouth, key[2]), c.mouth);
    }
}

// A picture without a face: the answer tells where the point editor should
// start, in the photo's pixels (y down). A skin-coloured oval on blue (the
// eyes go into its upper part), and an even grey picture (the eyes go where
// a portrait has them, a third down the middle).
TEST(DetectionRun, WithoutAFaceTellsWhereOneMostLikelyIs)
{
    os::TemporaryHome home;
    struct Case {
        const char* name;
        uint32_t background, oval; // R, G, B bytes from the low one
        float eyeX, eyeY;          // the eyes' midpoint, photo pixels
        float tolerance;
    };
    // Oval centre (200, 140) in a 400 x 400 photo, 80 wide and 104 high.
    for (const Case& c : {Case{"skin oval", 0x00B06030u, 0x007A9AD8u, 200, 88 + 0.42f * 80, 12},
             Case{"grey", 0x00808080u, 0x00808080u, 200, 400 * (1 - 0.62f), 4}}) {
        SCOPED_TRACE(c.name);
        facegen::Photo photo;
        photo.width = photo.height = 400;
        photo.rgba.resize(400 * 400 * 4);
        for (int32_t y = 0; y < 400; ++y) {
            for (int32_t x = 0; x < 400; ++x) {
                const float dx = (x - 200.0f) / 40, dy = (y - 140.0f) / 52;
                const uint32_t colour = dx * dx + dy * dy <= 1 ? c.oval : c.background;
                uint8_t* p = &photo.rgba[static_cast<size_t>(y * 400 + x) * 4];
                p[0] = colour & 0xFF;
                p[1] = colour >> 8 & 0xFF;
                p[2] = colour >> 16 & 0xFF;
                p[3] = 0xFF;
            }
        }
        facegen::RunReporter reporter;
        facegen::Detection detection;
        std::string error;
        auto synthesis = facegen::makeSynthesis(reporter, error);
        ASSERT_TRUE(synthesis) << error;
        ASSERT_TRUE(facegen::detect(synthesis, reporter, photo, detection, error)) << error;
        ASSERT_FALSE(detection.found);
        EXPECT_NEAR((detection.eye0.x + detection.eye1.x) / 2, c.eyeX, c.tolerance);
        EXPECT_NEAR((detection.eye0.y + detection.eye1.y) / 2, c.eyeY, c.tolerance);
        EXPECT_GT(detection.eye0.x, detection.eye1.x + 20) << "the eyes are apart, eye 0 to the right";
        EXPECT_GT(detection.mouth.y, detection.eye0.y + 20) << "the mouth is below the eyes";
    }
}

} // namespace
