/*
 * Checks turning, size limits, copying and alpha filling of RgbaPhoto. The turning and alpha tests
 * start from a small photo whose pixels carry their own coordinates, so a result pixel tells which
 * source pixel it came from. The turning test reads those labels back and compares them with a
 * formula per case, while the size test looks at emptiness, sides and byte counts.
 */
#include "engine/detect/rgba_photo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace engine {
namespace {

// A 3 x 2 photo whose pixel (column, row) holds the bytes (column, row, 7, 9).
RgbaPhoto labelledPhoto()
{
    RgbaPhoto photo(3, 2);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            uint8_t* pixel = photo.data() + (row * 3 + column) * 4;
            pixel[0] = static_cast<uint8_t>(column);
            pixel[1] = static_cast<uint8_t>(row);
            // The constant last two bytes let sourceOf notice a pixel copied with its channels
            // shifted or mixed.
            pixel[2] = 7;
            pixel[3] = 9;
        }
    }
    return photo;
}

struct Pixel {
    int column;
    int row;
    bool operator==(const Pixel&) const = default;
};

// Reads the label back using the photo's own width, so it also works on results whose sides were
// exchanged. The two channel checks report a failure but still return the label.
Pixel sourceOf(const RgbaPhoto& photo, int x, int y)
{
    const uint8_t* pixel = photo.data() + (y * photo.width() + x) * 4;
    EXPECT_EQ(pixel[2], 7);
    EXPECT_EQ(pixel[3], 9);
    return {pixel[0], pixel[1]};
}

TEST(RgbaPhoto, TurnsByQuarterTurns)
{
    const RgbaPhoto source = labelledPhoto();
    struct Case {
        int32_t quarterTurns;
        int width, height;
        Pixel (*expected)(int x, int y); // the source pixel of result pixel (x, y)
    };
    // The sides follow the turn: 3 x 2 becomes 2 x 3 for 1 and 3 and stays for 2. The values 0, 7
    // and -1 must give an unturned copy; 7 is not reduced modulo 4 to 3.
    const Case cases[] = {
        {1, 2, 3,
            [](int x, int y) {
                return Pixel{y, 1 - x};
            }},
        {2, 3, 2,
            [](int x, int y) {
                return Pixel{2 - x, 1 - y};
            }},
        {3, 2, 3,
            [](int x, int y) {
                return Pixel{2 - y, x};
            }},
        {0, 3, 2,
            [](int x, int y) {
                return Pixel{x, y};
            }},
        {7, 3, 2,
            [](int x, int y) {
                return Pixel{x, y};
            }},
        {-1, 3, 2,
            [](int x, int y) {
                return Pixel{x, y};
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quarterTurns);
        const RgbaPhoto rotated = source.rotated(c.quarterTurns);
        // Stops the test here, since the loops below would otherwise read pixels that do not
        // exist.
        ASSERT_FALSE(rotated.empty());
        // Even an unturned result must have its own buffer.
        EXPECT_NE(rotated.data(), source.data());
        EXPECT_EQ(rotated.byteCount(), 24u);
        EXPECT_EQ(rotated.width(), c.width);
        EXPECT_EQ(rotated.height(), c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(sourceOf(rotated, x, y), c.expected(x, y)) << "result pixel " << x << "," << y;
        }
    }
    // Corners written out as literals, independent of the formulas above: result pixel (0, 0)
    // comes from the bottom left, the top right and the bottom right of the source.
    EXPECT_EQ(sourceOf(source.rotated(1), 0, 0), (Pixel{0, 1}));
    EXPECT_EQ(sourceOf(source.rotated(3), 0, 0), (Pixel{2, 0}));
    EXPECT_EQ(sourceOf(source.rotated(2), 0, 0), (Pixel{2, 1}));
    EXPECT_TRUE(RgbaPhoto().rotated(1).empty());
}

TEST(RgbaPhoto, SizesWithoutPixelsOrTooManyBytesGiveEmptyPhotos)
{
    const std::vector<uint8_t> bytes(64, 5);
    const RgbaPhoto copy = RgbaPhoto::copyOf(bytes.data(), 2, 2);
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(copy.byteCount(), 16u);
    // Index 15 is the last of 2 x 2 x 4 bytes, so the copy reached its end.
    EXPECT_EQ(copy.data()[15], 5);
    EXPECT_TRUE(RgbaPhoto::copyOf(nullptr, 2, 2).empty());

    struct Case {
        int32_t width, height;
    } cases[] = {
        {0, 2}, {3, -2}, {-1, -1}, {16384, 32768}, // 2^31 bytes: more than an int32 counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const RgbaPhoto photo(c.width, c.height);
        EXPECT_TRUE(photo.empty());
        EXPECT_EQ(photo.width(), 0);
        EXPECT_EQ(photo.height(), 0);
        // The buffer has only 64 bytes, so this also relies on copyOf refusing the size before it
        // reads any pixels.
        EXPECT_TRUE(RgbaPhoto::copyOf(bytes.data(), c.width, c.height).empty());
    }
}

TEST(RgbaPhoto, MakingOpaqueSetsOnlyAlpha)
{
    RgbaPhoto photo = labelledPhoto();
    photo.makeOpaque();
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            // The first three bytes must keep their labels; only the 9 becomes 255.
            const uint8_t* pixel = photo.data() + (y * 3 + x) * 4;
            EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2], pixel[3]}), (std::vector<int>{x, y, 7, 255}));
        }
    }
}

} // namespace
} // namespace engine
