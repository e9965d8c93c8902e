/*
 * Checks the pixel samplers, crop, gray conversion and halving against values worked out by hand,
 * or against a simpler function of the same module. The samplers use three weight scales: 8.8
 * weights sum to 65025 and lose a little brightness, while the Q4 and normalised weights sum to an
 * exact power of two and the float ones to 1. The lane and row forms are held to exact equality
 * with their single-sample counterparts, so a change to a scalar sampler has to be matched in its
 * vector form. The expected numbers come from truncating shifts and divisions, so a switch to
 * rounding would break many of them.
 */
#include "engine/detect/image_sample.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(GraySamplers, WhiteTwoByTwo)
{
    // All four samples fall halfway between pixels. In 8.8 the weights per axis are 127 and 128,
    // so white gives 255 * 65025 >> 16 = 253; the Q4 and normalised forms use equal halves and
    // keep 255.
    const Bytes white(4, 255);
    EXPECT_EQ(engine::sampleGrayBilinear(white.data(), 0.5f, 0.5f, 2, 2), 253);
    EXPECT_EQ(engine::sampleGrayNorm(0.25f, 0.25f, white.data(), 2, 2), 255);
    EXPECT_EQ(engine::sampleGrayQ4(white.data(), 8, 8, 2, 2), 255);
    EXPECT_EQ(engine::sampleGrayF(white.data(), 0.5f, 0.5f, 2, 2), 255.0f);
}

TEST(GraySamplers, InterpolateAndClampTheirCells)
{
    // One row 0, 160 repeated on two rows.
    const Bytes ramp = {0, 160, 0, 160};
    // Both rows are equal, so y has no influence beyond its weight sum. The three 8.8 cases share
    // the fraction 128: 5.5 * 256 = 1408 and -0.5 * 256 = -128 both leave 128 under the mask 255,
    // and both cells clamp to column 0, giving 79. In Q4, 40 >> 4 = 2 clamps to column 1 for both
    // neighbours, so the fraction no longer matters.
    const struct {
        const char* name;
        int32_t got, expected;
    } ints[] = {
        {"8.8 halfway: weights 127 and 128", engine::sampleGrayBilinear(ramp.data(), 0.5f, 0.0f, 2, 2),
            (160 * 128 * 255) >> 16},
        {"8.8 past the right edge keeps its fraction", engine::sampleGrayBilinear(ramp.data(), 5.5f, 0.0f, 2, 2),
            (160 * 128 * 255) >> 16},
        {"8.8 left of the image uses the first cell", engine::sampleGrayBilinear(ramp.data(), -0.5f, 0.0f, 2, 2),
            (160 * 128 * 255) >> 16},
        {"Q4 halfway", engine::sampleGrayQ4(ramp.data(), 8, 0, 2, 2), 80},
        {"Q4 past the edge repeats the last column", engine::sampleGrayQ4(ramp.data(), 40, 0, 2, 2), 160},
        {"Norm halfway between pixel 0 and 1", engine::sampleGrayNorm(0.25f, 0.0f, ramp.data(), 2, 2), 80},
        {"Norm negative gives column 0", engine::sampleGrayNorm(-3.0f, 0.0f, ramp.data(), 2, 2), 0},
        {"Norm far right", engine::sampleGrayNorm(1e12f, 0.0f, ramp.data(), 2, 2), 160},
        {"Norm NaN", engine::sampleGrayNorm(NAN, 0.0f, ramp.data(), 2, 2), 0},
    };
    for (const auto& c : ints)
        EXPECT_EQ(c.got, c.expected) << c.name;

    // A quarter of 160 is exact in float, so equality is a fair test here.
    EXPECT_EQ(engine::sampleGrayF(ramp.data(), 0.25f, 0.0f, 2, 2), 40.0f);
    // The fraction is clamped too: x0 = 1 and 5 - 1 = 4 becomes 1, with both neighbours on column
    // 1.
    EXPECT_EQ(engine::sampleGrayF(ramp.data(), 5.0f, 1.0f, 2, 2), 160.0f);
    EXPECT_EQ(engine::sampleGrayF(ramp.data(), -4.0f, 0.0f, 2, 2), 0.0f);
    // NaN fails the lower-limit comparison and saturates to the negative limit, which lands on
    // column 0.
    EXPECT_EQ(engine::sampleGrayF(ramp.data(), NAN, 0.0f, 2, 2), 0.0f);
}

TEST(GraySamplers, FourLanesGiveTheScalarSamples)
{
    // The 1 x 1 case below reads just the first byte, 10, of this same buffer.
    const Bytes image = {10, 200, 37, 255, 0, 91};                               // 3 x 2
    // xs and ys are paired by index, and NaN and 1e12 sit at different indices on the two axes, so
    // an out-of-range lane on one axis meets an ordinary one on the other.
    const float xs[] = {0.25f, 1.75f, 2.0f, 2.5f, -0.5f, 1e12f, NAN, 0.999999f}; // inside, edges, outside
    const float ys[] = {0.5f, 0.0f, 1.0f, 7.0f, NAN, -1e12f, 0.125f, 0.999f};
    for (int32_t first = 0; first < 8; first += engine::kLaneCount) {
        const engine::Floats4 x = engine::loadFloats4(xs + first), y = engine::loadFloats4(ys + first);
        for (const auto& [w, h] : {std::pair{3, 2}, std::pair{1, 1}}) {
            // The float results are compared exactly, so the lanes must form and add the four
            // products in the scalar order.
            const engine::Floats4 lanes = engine::sampleGrayF4(image.data(), x, y, w, h);
            for (int32_t k = 0; k < engine::kLaneCount; ++k)
                EXPECT_EQ(lanes[k], engine::sampleGrayF(image.data(), x[k], y[k], w, h)) << first + k << " " << w;
        }
    }
}

TEST(GraySamplers, SinglePixelImagesStayInside)
{
    // With size 1 the 8.8 cell would be size - 2 = -1 and is raised to 0, so all four weights fall
    // on the one pixel: 200 * 65025 >> 16 = 198.
    const Bytes one = {200};
    EXPECT_EQ(engine::sampleGrayBilinear(one.data(), 0.5f, 0.5f, 1, 1), (200 * 65025) >> 16);
    EXPECT_EQ(engine::sampleGrayQ4(one.data(), 100, 100, 1, 1), 200);
    EXPECT_EQ(engine::sampleGrayNorm(0.9f, 0.9f, one.data(), 1, 1), 200);
    EXPECT_EQ(engine::sampleGrayF(one.data(), 0.5f, 0.5f, 1, 1), 200.0f);
}

std::vector<uint32_t> rgbaImage(int w, int h, uint32_t fill)
{
    // The width is widened before the multiplication, so the product is not formed in int.
    return std::vector<uint32_t>(static_cast<size_t>(w) * h, fill);
}

TEST(RgbaSamplers, EdgeFadeScalesAlphaByCoverage)
{
    const std::vector<uint32_t> white = rgbaImage(20, 20, 0xFFFFFFFFu);
    const auto* bytes = reinterpret_cast<const uint8_t*>(white.data());
    // Alpha is 253 before fading. Coverage 128 gives 253 * 128 >> 8 = 126 and coverage 64 gives
    // 63, which the truncating divisions reproduce. -1.5 has the integer part -2, one beyond the
    // border column -1.
    const struct {
        float x, y;
        int alpha;
    } cases[] = {
        {3.25f, 4.5f, 253},      // inside
        {-0.5f, 10.0f, 253 / 2}, // x on the border
        {19.5f, 10.0f, 253 / 2}, // x on the far border
        {-0.5f, -0.5f, 253 / 4}, // a corner
        {-1.5f, 10.0f, 0},       // outside
        {20.0f, 10.0f, 0},       // outside on the right
        {10.0f, 1e20f, 0},       // far outside
    };
    for (const auto& c : cases) {
        // Starting from 1 makes an expected alpha of 0 prove that the byte was written.
        uint8_t out[4] = {1, 1, 1, 1};
        engine::sampleRgbaEdgeFade(bytes, c.x, c.y, 20, 20, out);
        EXPECT_EQ(out[3], c.alpha) << c.x << ", " << c.y;
        EXPECT_EQ(out[0], 253) << "the colour is sampled from the clamped cell";
    }
}

TEST(RgbaSamplers, EdgeFadeAndBilinearRowsGiveTheSingleSamples)
{
    // Random colours; rows inside, on the borders, outside and far away,
    // columns from before the image to past it, first at every whole pixel
    // (groups of samples with no fraction), one image of a single column;
    // rows of samples end part-way through a group of four.
    std::mt19937 random(5);
    std::vector<uint32_t> pixels(23 * 17);
    for (uint32_t& p : pixels)
        p = static_cast<uint32_t>(random());
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels.data());
    std::uniform_real_distribution<float> across(-2.0f, 25.0f);
    std::vector<float> xs;
    // These 28 whole positions fill the first three groups of eight. Together with a y that has no
    // fraction they take the shortcut that reads one pixel per sample; with y = 5.7 the same
    // columns go through the weighted path.
    for (int32_t x = -2; x <= 25; ++x)
        xs.push_back(static_cast<float>(x));
    // 39 more bring the row to 67 samples: eight groups of eight and three left for the
    // one-at-a-time loop. k = 9 and 27 give NaN; 0, 18 and 36 give 3e9, which saturates.
    for (int32_t k = 0; k < 39; ++k)
        xs.push_back(k % 9 == 0 ? (k % 2 ? NAN : 3e9f) : across(random));
    // The one-column image reads the first 17 pixels of the same buffer; there both x = -1 and x =
    // 0 count as border columns.
    for (const auto& [width, height] : {std::pair{23, 17}, std::pair{1, 17}})
        for (float y : {0.0f, 5.7f, -0.5f, -1.0f, -1.5f, 16.0f, 16.75f, 17.0f, -4e9f, NAN}) {
            std::vector<uint8_t> row(4 * xs.size());
            engine::sampleRgbaEdgeFadeRow(
                bytes, width, height, xs.data(), static_cast<int32_t>(xs.size()), y, row.data());
            std::vector<uint32_t> plain(xs.size());
            engine::sampleRgbaBilinearRow(
                pixels.data(), width, height, xs.data(), static_cast<int32_t>(xs.size()), y, plain.data());
            for (size_t k = 0; k < xs.size(); ++k) {
                uint8_t one[4];
                engine::sampleRgbaEdgeFade(bytes, xs[k], y, width, height, one);
                EXPECT_EQ(std::vector<uint8_t>(row.begin() + 4 * k, row.begin() + 4 * k + 4),
                    std::vector<uint8_t>(one, one + 4))
                    << xs[k] << "," << y << " in " << width;
                EXPECT_EQ(plain[k], engine::sampleRgbaBilinear(pixels.data(), xs[k], y, width, height))
                    << xs[k] << "," << y << " in " << width;
            }
        }
}

TEST(RgbaSamplers, BilinearMixesChannelsSeparately)
{
    // Columns alternate two colours whose channels differ.
    const int w = 4, h = 2;
    // Column 3 holds 0x80FF0010 and columns 0 to 2 hold 0x00102030, so only a cell starting at
    // column 2 mixes the two.
    std::vector<uint32_t> img(w * h);
    for (int i = 0; i < w * h; ++i)
        img[i] = (i % w == w - 1) ? 0x80FF0010u : 0x00102030u;
    // Repeats the 8.8 arithmetic for a y without fraction, where the upper row has weight 255 and
    // the lower 0. For the top byte at 127 and 128: 0x80 * 128 * 255 >> 16 = 63.
    const auto mix = [](uint32_t a, uint32_t b, int wa, int wb) {
        uint32_t out = 0;
        for (int c = 0; c < 4; ++c) {
            const int32_t sum = (int32_t(a >> 8 * c & 255) * wa + int32_t(b >> 8 * c & 255) * wb) * 255;
            out |= uint32_t(sum >> 16) << 8 * c;
        }
        return out;
    };
    // Past the right edge the cell is width - 2 and the fraction stays 128.
    EXPECT_EQ(engine::sampleRgbaBilinear(img.data(), w + 3.5f, 0.0f, w, h), mix(0x00102030u, 0x80FF0010u, 127, 128));
    // y = 1 is the last row, so the cell moves up to row 0 with fraction 0; the rows are equal, so
    // the result is the same.
    EXPECT_EQ(engine::sampleRgbaBilinear(img.data(), 2.0f, 1.0f, w, h), mix(0x00102030u, 0x80FF0010u, 255, 0));

    uint8_t out[4];
    // Cell (2, 0) lies inside the 4 x 2 image, so coverage is 256 and alpha stays as sampled.
    engine::sampleRgbaEdgeFade(reinterpret_cast<const uint8_t*>(img.data()), 2.5f, 0.0f, w, h, out);
    const uint32_t expected = mix(0x00102030u, 0x80FF0010u, 127, 128);
    EXPECT_EQ(out[0], expected & 255);
    EXPECT_EQ(out[1], expected >> 8 & 255);
    EXPECT_EQ(out[2], expected >> 16 & 255);
    EXPECT_EQ(out[3], expected >> 24);
}

TEST(CropRgba, RepeatsEdgesOutsideTheSource)
{
    // 3 x 2 source; pixel value = 10 * row + column in every byte.
    std::vector<uint32_t> src(6);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            src[y * 3 + x] = 0x01010101u * static_cast<uint32_t>(10 * y + x);
    // The fill differs from the source values, so a pixel left unwritten would show.
    std::vector<uint32_t> dst(7 * 3, 0xDEADBEEFu);
    // Columns -2 to 4 split into two repeats of column 0, three copied pixels and two repeats of
    // column 2. Rows 1, 2 and 3 all clamp to source row 1.
    engine::cropRgba(
        reinterpret_cast<const uint8_t*>(src.data()), reinterpret_cast<uint8_t*>(dst.data()), 3, 2, -2, 1, 7, 3);
    const auto v = [](int n) { return 0x01010101u * static_cast<uint32_t>(n); };
    const std::vector<uint32_t> row1 = {v(10), v(10), v(10), v(11), v(12), v(12), v(12)};
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(std::vector<uint32_t>(dst.begin() + 7 * r, dst.begin() + 7 * r + 7), row1) << "row " << r;

    std::vector<uint32_t> inner(2);
    // A window wholly inside the source has no repeated runs, just the copy.
    engine::cropRgba(
        reinterpret_cast<const uint8_t*>(src.data()), reinterpret_cast<uint8_t*>(inner.data()), 3, 2, 1, 0, 2, 1);
    EXPECT_EQ(inner, (std::vector<uint32_t>{v(1), v(2)}));
}

TEST(RgbaToGray, WeightsSumTo256)
{
    // After white, each pixel carries 100 in one channel: red, green, then blue. The results 30,
    // 58 and 10 tie each weight to its byte.
    const std::vector<uint32_t> src = {0xFFFFFFFFu, 0x00000064u, 0x00006400u, 0x00640000u};
    Bytes gray(4);
    engine::rgbaToGray(src.data(), gray.data(), 4);
    EXPECT_EQ(gray, (Bytes{255, 77 * 100 >> 8, 151 * 100 >> 8, 28 * 100 >> 8}));
}

TEST(Halving, AveragesTwoByTwoBlocks)
{
    // Side 5 gives a 2 x 2 result, while source rows still advance by 5; the last row and column
    // take no part. The largest value, 240, fits a byte.
    Bytes five(25);
    for (int i = 0; i < 25; ++i)
        five[i] = static_cast<uint8_t>(i * 10);
    Bytes half(4, 0);
    engine::halveGrayImage(five.data(), half.data(), 5);
    EXPECT_EQ(half,
        (Bytes{(0 + 10 + 50 + 60) / 4, (20 + 30 + 70 + 80) / 4, (100 + 110 + 150 + 160) / 4,
            (120 + 130 + 170 + 180) / 4}));
    Bytes half2(4, 0);
    engine::halveGrayImage2(five.data(), half2.data(), 5);
    EXPECT_EQ(half2, half);
    // Side 1 returns before writing.
    Bytes untouched = {7};
    engine::halveGrayImage(five.data(), untouched.data(), 1);
    EXPECT_EQ(untouched, Bytes{7});

    // Channels never carry into each other.
    const std::vector<uint32_t> rgba = {0xFFFFFFFFu, 0xFF01FF01u, 0x01FF01FFu, 0x03030303u};
    std::vector<uint32_t> out(1);
    // Each channel sums to 255 + 255 + 1 + 3 = 514, which needs more than 8 bits and leaves a
    // remainder of 2, so both carries and rounding would show. The mean is 128.
    engine::halveRgbaImage(rgba.data(), out.data(), 2);
    uint32_t expected = 0;
    for (int c = 0; c < 4; ++c) {
        uint32_t sum = 0;
        for (uint32_t p : rgba)
            sum += p >> 8 * c & 255;
        expected |= (sum >> 2) << 8 * c;
    }
    EXPECT_EQ(out[0], expected);
}

TEST(Halving, ShrinkGrayImage)
{
    const int side = 512;
    Bytes src(side * side);
    for (int i = 0; i < side * side; ++i)
        src[i] = static_cast<uint8_t>((i * 31) ^ (i >> 9));

    Bytes expected(side * side);
    engine::halveGrayImage(src.data(), expected.data(), side);
    // Halving in place works because writes never overtake the pixels still to be read; the packed
    // 128 x 128 result ends up at the front of the buffer.
    engine::halveGrayImage(expected.data(), expected.data(), side / 2);
    expected.resize(128 * 128);

    // The 16 extra bytes are a guard behind the result.
    Bytes dst(128 * 128 + 16, 0xAB);
    engine::shrinkGrayImage(2, src.data(), dst.data(), side);
    EXPECT_EQ(Bytes(dst.begin(), dst.begin() + 128 * 128), expected);
    EXPECT_EQ(dst[128 * 128], 0xAB) << "nothing written past the result";

    // A count below 1 copies the full side * side bytes, so the destination must be as large as
    // the source.
    Bytes copy(side * side, 0);
    engine::shrinkGrayImage(0, src.data(), copy.data(), side);
    EXPECT_EQ(copy, src);

    // The side reaches 1 after nine halvings and 0 after the tenth, which ends the loop long
    // before 40 and leaves zero bytes to copy.
    Bytes tiny = {0xAB};
    engine::shrinkGrayImage(40, src.data(), tiny.data(), side);
    EXPECT_EQ(tiny[0], 0xAB) << "a zero-sided result writes nothing";
}

} // namespace
