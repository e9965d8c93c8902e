// The detection run of the synthesis controller on the test photo with the
// bundle's trained classifiers: the rotation that shows the face upright
// becomes the picked image and the engine input, and the points the
// delegate gets are the face's.
#include "engine/detect/engine_input.h"
#include "os/data/TemporaryHome.h"
#include "tests/support/test_data.h"
#include "tools/facegen/facegen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The reference points of astronaut.landmarks.txt in work-normalised
// coordinates (eye 0, eye 1, mouth) and the tolerance of the trained engine.
constexpr float kReferencePoints[6] = {0.4803f, 0.7963f, 0.3977f, 0.8004f, 0.4350f, 0.7162f};
constexpr float kTolerance = 0.1f * 42.3f / 512.0f;

// A C-heap copy of the photo's top `rows` rows (the controller takes it over).
PickedImage topRows(const facegen::Photo& photo, int32_t rows)
{
    PickedImage image;
    image.length = photo.width * rows * 4;
    image.size = {static_cast<float>(photo.width), static_cast<float>(rows)};
    image.bytes = static_cast<char*>(std::malloc(static_cast<size_t>(image.length)));
    std::memcpy(image.bytes, photo.rgba.data(), static_cast<size_t>(image.length));
    return image;
}

TEST(DetectionRun, FindsTheFaceInTheRotationThatShowsItUpright)
{
    os::TemporaryHome home;
    facegen::Photo photo;
    std::string error;
    ASSERT_TRUE(facegen::loadPhoto(test_support::testDataPath("astronaut.png"), photo, error)) << error;
    // The photo as it is (found at the first attempt), and its top 300 rows
    // turned a quarter (found at the third attempt, angle 3, which turns it
    // back: the picked image then is 512 wide and 300 high again).
    struct Case {
        const char* name;
        int32_t rows;
        int32_t turn;
    };
    for (const Case& c : {Case{"upright", 512, 0}, Case{"turned", 300, 1}}) {
        SCOPED_TRACE(c.name);
        facegen::RunReporter reporter;
        auto synthesis = facegen::makeSynthesis(reporter, error);
        ASSERT_TRUE(synthesis) << error;
        const PickedImage upright = topRows(photo, c.rows);
        const PickedImage input = LocalSynthesis::rotatePickedImage(upright, c.turn);
        synthesis->startDetectWithData(
            input.bytes, static_cast<int32_t>(input.size.width), static_cast<int32_t>(input.size.height));
        reporter.waitForEnd(synthesis);

        const std::vector<std::string> events = reporter.events();
        ASSERT_EQ(events.size(), 4u);
        EXPECT_EQ(events[0], "progress 0");
        EXPECT_EQ(events[1], "progress 1");
        EXPECT_EQ(events[2], "progress 2");
        EXPECT_EQ(events[3].rfind("detected ", 0), 0u) << events[3];

        const PickedImage& picked = synthesis->pickedImage();
        ASSERT_NE(picked.bytes, nullptr);
        EXPECT_EQ(picked.size.width, 512);
        EXPECT_EQ(picked.size.height, c.rows);
        EXPECT_EQ(std::memcmp(picked.bytes, upright.bytes, static_cast<size_t>(upright.length)), 0);
        EXPECT_EQ(engine::engineInputImage.pixels, reinterpret_cast<uint8_t*>(picked.bytes));
        EXPECT_EQ(engine::engineInputImage.width, 512);
        EXPECT_EQ(engine::engineInputImage.height, c.rows);
        int32_t size[2];
        EXPECT_NE(synthesis->getImageAfterDetection(size), nullptr);
        if (c.rows == 512) {
            const auto points = reporter.detectedPoints();
            ASSERT_TRUE(points);
            for (int k = 0; k < 6; k += 2) {
                EXPECT_LT(std::hypot((*points)[k] - kReferencePoints[k], (*points)[k + 1] - kReferencePoints[k + 1]),
                    kTolerance)
                    << "point " << k / 2;
            }
        }
        synthesis->cancelProcessAt2();
        EXPECT_EQ(synthesis->getImageAfterDetection(size), nullptr);
        std::free(upright.bytes);
    }
}

} // namespace
