/*
 * Tests the image operations on small images, partly against values worked out by hand and partly
 * against references built from simpler operations: row sampling against single samples, and
 * resizing by a factor against explicit halving and resampling. OwnedImage holds the pixels and
 * frees them, including buffers that the tested functions allocate into it. Results are compared
 * exactly, since truncation at each step is part of what is checked. Two tests change state
 * outside their images, the lane width limit and the random seed; the lane test sets its limit
 * back to 16 when it ends.
 */
#include "engine/detect/rgba_image.h"

#include "engine/detect/lanes.h"
#include "engine/detect/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace engine {

// Lives in namespace engine, as does the printing operator, so that argument-dependent lookup
// finds both from inside the EXPECT_EQ templates.
bool operator==(const RgbColor& a, const RgbColor& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

std::ostream& operator<<(std::ostream& os, const RgbColor& c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

} // namespace engine

namespace {

using engine::RgbaImage;
using engine::RgbColor;

// An image that owns its pixels for the test's lifetime.
struct OwnedImage {
    RgbaImage img;
    // Filled with opaque black unless told otherwise; tests that look for untouched pixels pass 0,
    // which no operation here writes, as its alpha is 0.
    explicit OwnedImage(int32_t w, int32_t h, uint32_t fill = 0xFF000000u)
    {
        img = {w, h, new uint32_t[static_cast<size_t>(w) * h]};
        std::fill(img.pixels, img.pixels + static_cast<size_t>(w) * h, fill);
    }
    // Leaves a 0 x 0 image with null pixels, for functions that allocate the destination
    // themselves; the destructor then frees their buffer.
    OwnedImage() = default;
    ~OwnedImage() { delete[] img.pixels; }
    // A copy would hold the same pointer, and both destructors would delete it.
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;
    uint32_t& at(int32_t x, int32_t y) { return img.pixels[static_cast<size_t>(y) * img.width + x]; }
    // Copies the pixels out, so that whole images can be compared with EXPECT_EQ. The sides are
    // read at the time of the call, after any halving.
    std::vector<uint32_t> pixels() const
    {
        return {img.pixels, img.pixels + static_cast<size_t>(img.width) * img.height};
    }
};

// Builds the expected pixels without packRgb, so a mistake there cannot cancel itself out. Nothing
// is masked: each channel must be 0 to 255.
uint32_t rgb(uint32_t r, uint32_t g, uint32_t b)
{
    return r | g << 8 | b << 16 | 0xFF000000u;
}

// A test pattern whose channels differ per pixel.
void fillPattern(OwnedImage& o)
{
    // The final mask clears the top bit and leaves alpha at 127, so an operation that passed the
    // source alpha through instead of setting 255 would show up.
    for (int32_t y = 0; y < o.img.height; ++y)
        for (int32_t x = 0; x < o.img.width; ++x)
            o.at(x, y) = rgb((x * 7 + y * 3) & 255, (x * 5 + y * 11) & 255, (x ^ y) & 255) & 0x7FFFFFFFu;
}

TEST(RgbaImage, PackRgbMasksRedAndGreenAndSetsAlpha)
{
    EXPECT_EQ(engine::packRgb({1, 2, 3}), 0xFF030201u);
    // 261 keeps its low byte 5, and -1 becomes 255 without disturbing its neighbours.
    EXPECT_EQ(engine::packRgb({256 + 5, -1, 255}), 0xFFFFFF05u);
}

TEST(RgbaImage, HalveImageAveragesBlocksInPlace)
{
    // Both sides are odd, so the last column and the last row have to be dropped.
    OwnedImage o(5, 3);
    fillPattern(o);
    const OwnedImage source(5, 3);
    // Halving overwrites the front of its own buffer, so the original pixels are saved first.
    std::copy(o.img.pixels, o.img.pixels + 15, source.img.pixels);
    engine::halveImage(o.img);
    ASSERT_EQ(o.img.width, 2);
    ASSERT_EQ(o.img.height, 1);
    for (int j = 0; j < 2; ++j) {
        uint32_t expected = 0xFF000000u;
        for (int shift : {0, 8, 16}) {
            uint32_t sum = 0;
            // With five pixels to a row, 5 + 2 * j is the pixel straight below 2 * j; the four
            // indices form one block.
            for (int k : {2 * j, 2 * j + 1, 5 + 2 * j, 5 + 2 * j + 1})
                sum += (source.img.pixels[k] >> shift) & 255;
            // Shifting the sum of four by 2 gives the truncated mean, channel by channel.
            expected |= (sum >> 2) << shift;
        }
        EXPECT_EQ(o.img.pixels[j], expected) << j;
    }

    // A single row has no full block: the height becomes 0 and no pixel is written.
    OwnedImage flat(4, 1);
    engine::halveImage(flat.img);
    EXPECT_EQ(flat.img.width, 2);
    EXPECT_EQ(flat.img.height, 0);
}

TEST(RgbaImage, SampleBilinear)
{
    OwnedImage o(4, 3);
    fillPattern(o);
    OwnedImage flat(4, 3, rgb(100, 150, 200));
    // At (0.5, 0) the upper two pixels weigh one half each. Red goes 5, then 15.5 cut to 15; blue
    // goes 2.5 cut to 2, then 6.5 cut to 6. The lower two weigh 0.
    OwnedImage pair(2, 2, rgb(0, 0, 0));
    pair.at(0, 0) = rgb(10, 100, 5);
    pair.at(1, 0) = rgb(21, 100, 9);
    const auto channels = [](uint32_t p) {
        return RgbColor{int32_t(p & 255), int32_t(p >> 8 & 255), int32_t(p >> 16 & 255)};
    };
    // Two traces on the flat 4 x 3 image. At (3.5, 2.5) only pixel (3, 2) is inside, with weight
    // 0.25, so green is 37.5 cut to 37 and then 37 * 4 = 148. At row -1.5, truncation gives row -1
    // and fraction -0.5; row 0 gets weight -0.5, red sums to -50, and dividing by -0.5 restores
    // 100.
    const struct {
        const char* name;
        const RgbaImage& img;
        float x, y;
        RgbColor expected;
    } cases[] = {
        {"integer point", o.img, 2.0f, 1.0f, channels(o.at(2, 1))},
        {"last column", o.img, 3.0f, 2.0f, channels(o.at(3, 2))},
        {"half past the edge is not darkened", flat.img, 3.5f, 1.0f, {100, 150, 200}},
        {"corner past both edges, truncated before the division", flat.img, 3.5f, 2.5f, {100, 148, 200}},
        {"between two pixels, truncated per term", pair.img, 0.5f, 0.0f, {15, 100, 6}},
        {"row -1.5 extrapolates from row 0", flat.img, 1.0f, -1.5f, {100, 150, 200}},
        {"row -2 and above: no neighbour", flat.img, 1.0f, -2.0f, {0, 0, 0}},
        {"wholly outside", flat.img, 10.0f, 10.0f, {0, 0, 0}},
        {"exactly one pixel outside: zero weight", flat.img, -1.0f, 1.0f, {0, 0, 0}},
        {"NaN", flat.img, NAN, 1.0f, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Starts from a colour no case expects, so a result left unwritten would be noticed.
        RgbColor out{9, 9, 9};
        engine::sampleBilinear(out, c.x, c.y, c.img);
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(RgbaImage, SampleBilinearRowGivesTheSinglePixels)
{
    // Random colours and positions, most of them inside and the rest on the
    // edges, outside, far outside or not a number; rows end part-way
    // through a group of lanes.
    std::mt19937 random(3);
    OwnedImage o(37, 29);
    for (int32_t y = 0; y < 29; ++y)
        for (int32_t x = 0; x < 37; ++x)
            o.at(x, y) = static_cast<uint32_t>(random());
    std::uniform_real_distribution<float> across(-0.5f, 37.5f), down(-0.5f, 29.5f);
    // 36 and 28 are the last column and row, whose next neighbour falls outside; 2e9 exceeds the
    // magnitude that bilinear converts to int.
    const float odd[] = {-1.0f, 36.0f, 28.0f, 35.99f, -3.0f, 2e9f, NAN, 0.0f};
    std::vector<float> xs, ys;
    // 203 leaves three pixels over after groups of eight or of four, so the single-pixel tail runs
    // too.
    for (int32_t k = 0; k < 203; ++k) {
        // Every seventh position takes its coordinates from the odd list, with y three entries
        // further on than x so that different kinds meet.
        const bool plain = k % 7 != 0;
        xs.push_back(plain ? across(random) : odd[k % 8]);
        ys.push_back(plain ? down(random) : odd[(k + 3) % 8]);
    }
    // Every lane width the processor has.
    for (int32_t widest : {16, 8, 4}) {
        // The limit outlasts this call and steers the next sampleBilinearRow, which takes no width
        // of its own.
        engine::limitLaneWidth(widest);
        std::vector<uint32_t> row(xs.size());
        engine::sampleBilinearRow(o.img, xs.data(), ys.data(), static_cast<int32_t>(xs.size()), row.data());
        for (size_t k = 0; k < xs.size(); ++k) {
            // The single sample is the reference, and the match must be exact, not merely close.
            RgbColor one;
            engine::sampleBilinear(one, xs[k], ys[k], o.img);
            EXPECT_EQ(row[k], engine::packRgb(one)) << xs[k] << "," << ys[k] << " on " << widest << " lanes";
        }
    }
    // Puts the widest setting back for the tests that follow.
    engine::limitLaneWidth(16);
}

TEST(RgbaImage, ResizeBilinear)
{
    OwnedImage src(2, 2);
    src.at(0, 0) = rgb(0, 0, 0);
    src.at(1, 0) = rgb(100, 0, 0);
    src.at(0, 1) = rgb(0, 100, 0);
    src.at(1, 1) = rgb(100, 100, 200);
    // Filled with 0, so a pixel the resize missed would lack its alpha.
    OwnedImage dst(3, 3, 0);
    engine::resizeBilinear(src.img, dst.img);
    EXPECT_EQ(dst.at(0, 0), rgb(0, 0, 0));
    EXPECT_EQ(dst.at(2, 2), rgb(100, 100, 200));
    // Destination column 1 of 3 samples x = 0.5, halfway between red 0 and red 100.
    EXPECT_EQ(dst.at(1, 0), rgb(50, 0, 0));
    // The centre weighs all four pixels by 0.25: red gets 25 + 25, green 25 + 25, and blue 50 from
    // the last pixel alone.
    EXPECT_EQ(dst.at(1, 1), rgb(50, 50, 50));

    // A destination side of 1 samples the first source column.
    OwnedImage column(1, 3, 0);
    // Three rows over two source rows put the last one at y = 1, and the single column at x = 0,
    // so pixel (0, 1) comes back.
    engine::resizeBilinear(src.img, column.img);
    EXPECT_EQ(column.at(0, 2), rgb(0, 100, 0));
}

TEST(RgbaImage, ResizeByFactor)
{
    OwnedImage src(512, 512);
    fillPattern(src);
    OwnedImage halved(512, 512);
    // halveImage works in place, so the reference is made from a copy and src stays whole.
    std::copy(src.img.pixels, src.img.pixels + 512 * 512, halved.img.pixels);
    engine::halveImage(halved.img);

    OwnedImage byTwo;
    // One halving reaches the target exactly, so the result must be the halved image itself, with
    // no resampling.
    engine::resizeByFactor(src.img, byTwo.img, 2.0f);
    ASSERT_EQ(byTwo.img.width, 256);
    ASSERT_EQ(byTwo.img.height, 256);
    EXPECT_EQ(byTwo.pixels(), std::vector<uint32_t>(halved.img.pixels, halved.img.pixels + 256 * 256));

    OwnedImage detection;
    // The target 200 is at most 256 but more than 128, so there is one halving and then a bilinear
    // resize from 256 to 200.
    engine::resizeByFactor(src.img, detection.img, 2.56f);
    ASSERT_EQ(detection.img.width, 200);
    ASSERT_EQ(detection.img.height, 200);
    OwnedImage expected(200, 200);
    engine::resizeBilinear(halved.img, expected.img);
    EXPECT_EQ(detection.pixels(), expected.pixels());

    // By 5: halved twice (to 128), then resampled to 102.
    OwnedImage quarter(256, 256);
    std::copy(halved.img.pixels, halved.img.pixels + 256 * 256, quarter.img.pixels);
    engine::halveImage(quarter.img);
    OwnedImage byFive;
    engine::resizeByFactor(src.img, byFive.img, 5.0f);
    ASSERT_EQ(byFive.img.width, 102);
    OwnedImage expectedByFive(102, 102);
    engine::resizeBilinear(quarter.img, expectedByFive.img);
    EXPECT_EQ(byFive.pixels(), expectedByFive.pixels());

    OwnedImage larger;
    // The target is wider than the source: no halving takes place and the resize reads src
    // directly.
    engine::resizeByFactor(src.img, larger.img, 0.5f);
    EXPECT_EQ(larger.img.width, 1024);
    EXPECT_EQ(larger.img.height, 1024);

    // The source is read, never written.
    OwnedImage original(512, 512);
    fillPattern(original);
    EXPECT_EQ(src.pixels(), original.pixels());
}

TEST(RgbaImage, ResizeByFactorStaysInsideItsBuffers)
{
    // 3 x 8 by 1.6: the width halves to the target 1 while the height (4)
    // falls short of the target 5, so the result is resampled, not copied.
    OwnedImage src(3, 8);
    fillPattern(src);
    OwnedImage dst;
    engine::resizeByFactor(src.img, dst.img, 1.6f);
    // The halved image holds 1 x 4 pixels, and copying the five of the target would run past its
    // end.
    EXPECT_EQ(dst.img.width, 1);
    EXPECT_EQ(dst.img.height, 5);

    // The huge factor makes targets that truncate to 0. Zero, negative and NaN fail the test for a
    // positive factor, and the tiny one gives sides beyond the int limit.
    const struct {
        const char* name;
        float factor;
    } empty[] = {{"huge", 1e9f}, {"zero", 0.0f}, {"negative", -2.0f}, {"NaN", NAN}, {"tiny", 1e-30f}};
    for (const auto& c : empty) {
        OwnedImage out;
        engine::resizeByFactor(src.img, out.img, c.factor);
        EXPECT_EQ(out.img.width, 0) << c.name;
        EXPECT_EQ(out.img.height, 0) << c.name;
    }
}

TEST(RgbaImage, GrayPlaneRotationMinMax)
{
    OwnedImage o(4, 1);
    o.at(0, 0) = rgb(100, 0, 0);
    o.at(1, 0) = rgb(0, 100, 0);
    o.at(2, 0) = rgb(0, 0, 100);
    o.at(3, 0) = rgb(255, 255, 255);
    int32_t plane[4];
    engine::toGrayPlane(o.img, plane);
    // 29.9, 58.7 and 11.4 are cut, not rounded, while the weights add up to 1 so that white stays
    // 255.
    EXPECT_EQ(std::vector<int32_t>(plane, plane + 4), (std::vector<int32_t>{29, 58, 11, 255}));

    float points[] = {2, 1, 1, 1, 5, 5};
    // The count is 2, so the third pair (5, 5) has to stay as it is; the second is the centre and
    // maps to itself.
    engine::rotatePoints(points, 2, 0.0f, 1.0f, 1.0f, 1.0f); // 90 degrees about (1, 1)
    EXPECT_EQ(std::vector<float>(points, points + 6), (std::vector<float>{1, 2, 1, 1, 5, 5}));
    engine::rotatePoints(points, 0, 0.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(points[0], 1.0f);

    const float values[] = {3, -2, 7, 0};
    float range[2];
    engine::minMaxOf(values, 4, range);
    EXPECT_EQ(range[0], -2.0f);
    EXPECT_EQ(range[1], 7.0f);
}

TEST(RgbaImage, DrawSquareMarker)
{
    // Painted counts by size: 0.4 still paints one pixel, and 2 covers one pixel before the centre
    // plus the centre on each axis, so four. Size 5 at the corner (0, 0) keeps 3 x 3, and size 3
    // at the far corner (8, 8) keeps 2 x 2.
    const struct {
        float size;
        int x, y;
        int painted;
    } cases[] = {{1.0f, 4, 4, 1}, {0.4f, 4, 4, 1}, {2.0f, 4, 4, 4}, {5.0f, 4, 4, 25}, {5.0f, 0, 0, 9}, {3.0f, 8, 8, 4},
        {3.0f, 20, 20, 0}};
    for (const auto& c : cases) {
        OwnedImage o(9, 9, 0);
        engine::drawSquareMarker(c.x, c.y, o.img, c.size, {1, 2, 3});
        const auto px = o.pixels();
        EXPECT_EQ(std::count(px.begin(), px.end(), rgb(1, 2, 3)), c.painted) << c.size << " at " << c.x;
        if (c.painted > 0) {
            EXPECT_EQ(o.at(c.x, c.y), rgb(1, 2, 3));
        }
    }
    OwnedImage o(9, 9, 0);
    engine::drawSquareMarker(4, 4, o.img, 5.0f, {1, 2, 3});
    EXPECT_EQ(o.at(2, 2), rgb(1, 2, 3));
    EXPECT_EQ(o.at(6, 6), rgb(1, 2, 3));
    // Size 5 around column 4 covers columns 2 to 6, so column 7 is the first one left alone.
    EXPECT_EQ(o.at(7, 6), 0u);
}

TEST(RgbaImage, RoundToInt)
{
    const struct {
        // Exact halves stay down (0.5 and 2.5), and negative values lose their fraction whatever
        // its size.
        float v;
        int32_t expected;
    } cases[] = {{0.5f, 0}, {0.51f, 1}, {-0.9f, 0}, {2.5f, 2}, {2.6f, 3}, {-1.7f, -1}, {7.0f, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(engine::roundToInt(c.v), c.expected) << c.v;
}

TEST(RgbaImage, SortDescendingIsStable)
{
    // The two equal keys carry b and c, which must come out in that order.
    float keys[] = {1, 3, 3, 2};
    int32_t values[] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(engine::sortDescending(4, keys, values), 0);
    EXPECT_EQ(std::vector<float>(keys, keys + 4), (std::vector<float>{3, 3, 2, 1}));
    EXPECT_EQ(std::vector<int32_t>(values, values + 4), (std::vector<int32_t>{'b', 'c', 'd', 'a'}));

    float one[] = {5};
    int32_t oneValue[] = {9};
    EXPECT_EQ(engine::sortDescending(1, one, oneValue), 0);
    // Null arrays are allowed here because nothing is read when n is 0.
    EXPECT_EQ(engine::sortDescending(0, nullptr, nullptr), 0);
}

TEST(RgbaImage, CopyImageAndCopybmp)
{
    OwnedImage src(3, 2);
    fillPattern(src);
    OwnedImage fresh;
    // copyImage sets the size and allocates; the destructor of fresh releases that buffer.
    EXPECT_EQ(engine::copyImage(src.img, fresh.img, 0), 0);
    EXPECT_EQ(fresh.img.width, 3);
    EXPECT_EQ(fresh.pixels(), src.pixels());

    OwnedImage kept(3, 2, 0);
    EXPECT_EQ(engine::copyImage(src.img, kept.img, 1), 0);
    EXPECT_EQ(kept.pixels(), src.pixels());

    // 2 x 3 holds as many pixels as 3 x 2, so the refusal has to come from comparing the sides,
    // not the pixel count.
    OwnedImage other(2, 3, 0);
    EXPECT_EQ(engine::copyImage(src.img, other.img, 1), 1);
    EXPECT_EQ(other.pixels(), std::vector<uint32_t>(6, 0));

    testing::internal::CaptureStdout();
    EXPECT_EQ(engine::copybmp(other.img, src.img), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "copybmp w, h mismatch\n");
    // A refused copy must leave the earlier zeros in place.
    EXPECT_EQ(other.pixels(), std::vector<uint32_t>(6, 0));
    OwnedImage same(3, 2, 0);
    EXPECT_EQ(engine::copybmp(same.img, src.img), 0);
    EXPECT_EQ(same.pixels(), src.pixels());
}

std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    // Binary mode, so that no byte is translated on the way in.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    // The top byte is cast to unsigned before its shift; as an int it could reach the sign bit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(RgbaImage, WritebmpWritesPaddedBottomUpRows)
{
    const auto dir = std::filesystem::path(testing::TempDir()) / "writebmp";
    std::filesystem::create_directories(dir);
    const auto path = dir / "five_by_two.bmp";
    // Five pixels take 15 bytes, so each row needs one byte of padding.
    OwnedImage o(5, 2, rgb(10, 20, 30));
    o.at(0, 0) = rgb(250, 1, 2);
    o.at(4, 1) = rgb(7, 8, 9);
    ASSERT_EQ(engine::writebmp(path.c_str(), o.img, 10), 0);
    const std::vector<uint8_t> b = readFile(path);
    // 54 bytes of header and two rows of 16.
    ASSERT_EQ(b.size(), 86u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(le32(b, 2), 86u);
    EXPECT_EQ(le32(b, 10), 54u);
    EXPECT_EQ(le32(b, 14), 40u);
    EXPECT_EQ(le32(b, 18), 5u);
    EXPECT_EQ(le32(b, 22), 2u);
    EXPECT_EQ(b[26] | b[27] << 8, 1);
    EXPECT_EQ(b[28] | b[29] << 8, 24);
    EXPECT_EQ(le32(b, 30), 0u);
    EXPECT_EQ(le32(b, 38), 1u);
    EXPECT_EQ(le32(b, 42), 1u);
    // First image row first: blue, green, red raised by 10 and limited.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 54, b.begin() + 60), (std::vector<uint8_t>{12, 11, 255, 40, 30, 20}));
    // The last byte of the first row, just after its 15 colour bytes.
    EXPECT_EQ(b[54 + 15], 0) << "row padding";
    // The second row starts at 54 + 16 = 70 and its fifth pixel 12 bytes on: 9, 8 and 7 raised by
    // 10, then the padding.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 70 + 12, b.begin() + 86), (std::vector<uint8_t>{19, 18, 17, 0}));

    testing::internal::CaptureStderr();
    // fopen creates a file but not its directory, so opening this path fails.
    const std::string missing = (dir / "no_such_dir" / "x.bmp").string();
    EXPECT_EQ(engine::writebmp(missing.c_str(), o.img, 0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "writebmp: file open error " + missing + "\n");
    std::filesystem::remove_all(dir);
}

TEST(RgbaImage, WritebmpReportsAFailedWrite)
{
    // A Linux device that can be opened but refuses writes for lack of space; other systems skip
    // the test.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    OwnedImage o(5, 2);
    testing::internal::CaptureStderr();
    // So few bytes may sit in the stream buffer until fclose, so its result has to count as a
    // write error too.
    EXPECT_EQ(engine::writebmp("/dev/full", o.img, 0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "writebmp: file write error /dev/full\n");
}

TEST(RgbaImage, BoxAverage)
{
    OwnedImage geometry(4, 4, 0);
    int32_t plane[16];
    // Each cell holds its own index, row * 4 + column, so expected sums can be read off the grid.
    for (int i = 0; i < 16; ++i)
        plane[i] = i;
    OwnedImage canvas(4, 4, 0);
    // Size 3 at the corner: only the 2 x 2 cells inside count.
    EXPECT_EQ(engine::boxAverage(0, 0.0f, 0.0f, geometry.img, canvas.img, plane, 3.0f), (0 + 1 + 4 + 5) / 4);
    // The centre rounds to column 2, row 1, and the window covers columns 1 to 3 and rows 0 to 2:
    // the sum 54 over nine cells is 6.
    EXPECT_EQ(engine::boxAverage(0, 1.6f, 1.4f, geometry.img, canvas.img, plane, 3.0f),
        (1 + 2 + 3 + 5 + 6 + 7 + 9 + 10 + 11) / 9);
    // Size 0 reads the centre cell alone: row 3, column 2, index 14.
    EXPECT_EQ(engine::boxAverage(0, 2.0f, 3.0f, geometry.img, canvas.img, plane, 0.0f), 14);
    // With mark 0 the calls so far must not have painted anything.
    EXPECT_EQ(canvas.pixels(), std::vector<uint32_t>(16, 0));
    EXPECT_EQ(engine::boxAverage(0, 40.0f, 40.0f, geometry.img, canvas.img, plane, 3.0f), 0) << "nothing inside";

    engine::engineSeed(5);
    const int32_t g = engine::engineRand() % 200 + 56;
    // Seeding again replays the sequence, so boxAverage draws the same number that g was made
    // from.
    engine::engineSeed(5);
    engine::boxAverage(1, 3.0f, 3.0f, geometry.img, canvas.img, plane, 3.0f);
    const uint32_t gray = rgb(g, g, g);
    EXPECT_EQ(canvas.at(2, 2), gray);
    EXPECT_EQ(canvas.at(3, 3), gray);
    // Size 3 around (3, 3) starts at column 2 and row 2, so (1, 1) and (3, 1) lie outside the
    // window and keep their 0.
    EXPECT_EQ(canvas.at(1, 1), 0u);
    EXPECT_EQ(canvas.at(3, 1), 0u);
}

} // namespace
