#include "engine/recognize/likely_face.h"

#include "engine/recognize/recognition_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace engine {
namespace {

constexpr uint32_t kBlueWall = 0xFFB06030u;  // packed: red in the low byte
constexpr uint32_t kSkinTone = 0xFF7A9AD8u;  // r 216, g 154, b 122
constexpr uint32_t kLeafGreen = 0xFF328C3Cu; // r 60, g 140, b 50
constexpr uint32_t kGreyWall = 0xFF808080u;
constexpr uint32_t kLightGrey = 0xFFC8C8C8u;

// A work image (row 0 the bottom) of one colour with an ellipse of another
// centred at (cx, cy), radii rx, ry, all work-normalised.
struct Painting {
    uint32_t background;
    uint32_t ellipse;
    float cx, cy, rx, ry;

    std::vector<uint32_t> paint() const
    {
        std::vector<uint32_t> image(static_cast<size_t>(kWorkPixelCount), background);
        for (int32_t y = 0; y < kWorkSide; ++y) {
            for (int32_t x = 0; x < kWorkSide; ++x) {
                const float dx = (static_cast<float>(x) + 0.5f) / kWorkSide - cx;
                const float dy = (static_cast<float>(y) + 0.5f) / kWorkSide - cy;
                if (rx > 0 && (dx * dx) / (rx * rx) + (dy * dy) / (ry * ry) <= 1)
                    image[static_cast<size_t>(y * kWorkSide + x)] = ellipse;
            }
        }
        return image;
    }
};

FaceCandidate candidate(float x, float y, float side)
{
    // Eyes a third of the side apart, 0.6 of it up the rectangle.
    return {{x, y, side, side}, {x + side * 2 / 3, y + side * 0.6f, x + side / 3, y + side * 0.6f}};
}

// Where the editor starts when the detection found no face: on an
// unconfirmed face that is skin-coloured (in a grey picture on the largest
// one), else on a face-shaped skin patch, else on the upper middle.
TEST(LikelyFace, StartsOnTheMostFaceLikeThingThePictureShows)
{
    const Painting faceOnBlue{kBlueWall, kSkinTone, 0.3f, 0.45f, 0.1f, 0.13f};
    const FaceCandidate onFace = candidate(0.2f, 0.37f, 0.2f);
    const FaceCandidate onBlue = candidate(0.6f, 0.6f, 0.25f);
    const FaceCandidate small = candidate(0.6f, 0.2f, 0.1f);
    struct Case {
        const char* name;
        Painting painting;
        std::vector<FaceCandidate> candidates;
        float eyeX, eyeY, gap; // expected eye midpoint and eye distance
        float tolerance;
    };
    const Case cases[] = {
        // A skin patch: eyes 0.42 of its width apart and below its top.
        {"skin patch", faceOnBlue, {}, 0.3f, 0.58f - 0.42f * 0.2f, 0.42f * 0.2f, 0.03f},
        {"skin patch beside a candidate on blue", faceOnBlue, {onBlue}, 0.3f, 0.496f, 0.084f, 0.03f},
        {"candidate on the skin patch", faceOnBlue, {onBlue, onFace}, 0.3f, 0.49f, 0.0667f, 0.002f},
        {"green leaves are no skin", {kBlueWall, kLeafGreen, 0.3f, 0.45f, 0.1f, 0.13f}, {}, 0.5f, 0.62f, 0.14f, 0.002f},
        {"a skin-coloured wall is no face", {kSkinTone, kBlueWall, 0.5f, 0.5f, 0.05f, 0.05f}, {}, 0.5f, 0.62f, 0.14f,
            0.002f},
        {"grey without candidates", {kGreyWall, kLightGrey, 0.3f, 0.45f, 0.1f, 0.13f}, {}, 0.5f, 0.62f, 0.14f, 0.002f},
        {"grey: the largest candidate", {kGreyWall, kLightGrey, 0.3f, 0.45f, 0.1f, 0.13f}, {small, onBlue}, 0.725f,
            0.75f, 0.0833f, 0.002f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> image = c.painting.paint();
        const EyeMouthPoints p = likelyFacePoints(image.data(), c.candidates);
        EXPECT_GT(p.eye0.x, p.eye1.x) << "eye 0 is the one with the larger x";
        EXPECT_NEAR((p.eye0.x + p.eye1.x) / 2, c.eyeX, c.tolerance);
        EXPECT_NEAR((p.eye0.y + p.eye1.y) / 2, c.eyeY, c.tolerance);
        const float gap = std::hypot(p.eye0.x - p.eye1.x, p.eye0.y - p.eye1.y);
        EXPECT_NEAR(gap, c.gap, c.tolerance);
        // The mouth one eye distance below the eyes' midpoint.
        EXPECT_NEAR(p.mouth.x, (p.eye0.x + p.eye1.x) / 2, 1e-4f);
        EXPECT_NEAR(p.mouth.y, (p.eye0.y + p.eye1.y) / 2 - gap, 1e-4f);
    }
}

} // namespace
} // namespace engine
