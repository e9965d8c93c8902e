/*
 * Feeds one answer object a found face, then several runs without one, and checks the points and
 * image it gives the editor after each. Reusing the object also shows that an earlier outcome does
 * not leak into a later one.
 */
#include "app/shell/DetectionAnswer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The pixels of an editor image, 2 x 2.
std::vector<uint32_t> pixelsOf(const engine::RgbaPhoto& photo)
{
    // Four pixels of four bytes make the 16 copied, so the photo must be 2 x 2.
    std::vector<uint32_t> pixels(4);
    std::memcpy(pixels.data(), photo.data(), 16);
    return pixels;
}

// A work image of 2 x 2 pixels A B / C D: the editor shows a found face's
// image upside down and a faceless one mirrored, from a copy.
TEST(DetectionAnswer, TheEditorsImageIsACopyTurnedOrMirroredByTheOutcome)
{
    const uint32_t a = 0x11111111, b = 0x22222222, c = 0x33333333, d = 0x44444444;
    const std::vector<uint32_t> work = {a, b, c, d};
    const app::FacePoints points{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};

    DetectionAnswer answer;
    answer.setFound(work, 2, 2, points);
    const engine::RgbaPhoto found = answer.editorImage();
    ASSERT_FALSE(found.empty());
    // The rows change places and each keeps its order: A B / C D becomes C D / A B.
    EXPECT_EQ(pixelsOf(found), (std::vector<uint32_t>{c, d, a, b}));
    EXPECT_EQ(pixelsOf(answer.editorImage()), (std::vector<uint32_t>{c, d, a, b})) << "the kept image was changed";
    ASSERT_TRUE(answer.editorPoints());
    EXPECT_EQ(*answer.editorPoints(), (std::array<float, 6>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}));
    EXPECT_TRUE(answer.found());

    answer.setNotFound(work, 2, 2);
    const engine::RgbaPhoto notFound = answer.editorImage();
    ASSERT_FALSE(notFound.empty());
    // Each row is reversed in place: A B / C D becomes B A / D C.
    EXPECT_EQ(pixelsOf(notFound), (std::vector<uint32_t>{b, a, d, c}));
    EXPECT_FALSE(answer.found());
    // The points of the face found earlier must not come back here.
    EXPECT_FALSE(answer.editorPoints());
    answer.setNotFound(work, 2, 2, app::FacePoints{0.7f, 0.8f, 0.5f, 0.8f, 0.6f, 0.6f});
    ASSERT_TRUE(answer.editorPoints()) << "the likely face is where the editor starts";
    EXPECT_EQ(*answer.editorPoints(), (std::array<float, 6>{0.7f, 0.8f, 0.5f, 0.8f, 0.6f, 0.6f}));
    EXPECT_FALSE(answer.found());

    // No pixels against 512 x 512 = 262144.
    answer.setNotFound({}, 512, 512);
    EXPECT_TRUE(answer.editorImage().empty()) << "a run without an image gives no picture";
    // Four pixels against 4 x 4 = 16.
    answer.setNotFound(work, 4, 4);
    EXPECT_TRUE(answer.editorImage().empty()) << "an image smaller than its size gives no picture";
}

}
