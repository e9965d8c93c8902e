/*
 * Checks the byte-image filters in two ways: on small inputs with results worked out by hand, and
 * on generated images against slow references that compute each pixel from the definition.
 * randomBytes feeds the box mean, while sparseMask and filledMask feed the sine blur. The results
 * must match byte for byte, so the references also pin down the rounding and the order of the
 * passes. Fixed generator seeds make a failing image come back on the next run.
 */
#include "engine/detect/image_filter.h"

#include "engine/detect/image_helpers.h"
#include "engine/detect/lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ContrastStretch, AboveLevel)
{
    // The part above the level is spread over 0 to 255 and truncated: 177 gives 77 * 255 / 155 =
    // 126.67, so 126. Bytes at or below the level become 0.
    Bytes bytes = {0, 99, 100, 101, 177, 254, 255};
    engine::stretchAboveLevel(100, bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(bytes, (Bytes{0, 0, 0, 1, 126, 253, 255}));

    // With level 255 the divisor 255 - level would be 0; the bytes are expected back untouched,
    // not cleared.
    Bytes same = {0, 17, 255};
    engine::stretchAboveLevel(255, same.data(), 3);
    EXPECT_EQ(same, (Bytes{0, 17, 255}));
}

TEST(ContrastStretch, OverTheBytesOwnRange)
{
    // For 20 between 10 and 30 the result is 10 * 255 / 20 = 127.5, truncated to 127. Equal bytes
    // have no range to divide by and are expected to become 0, a single byte included.
    const struct {
        Bytes in, out;
    } cases[] = {
        {{10, 20, 30}, {0, 127, 255}},
        {{42, 42, 42}, {0, 0, 0}},
        {{255, 0}, {255, 0}},
        {{7}, {0}},
    };
    for (const auto& c : cases) {
        Bytes b = c.in;
        engine::stretchContrast(b.data(), static_cast<int32_t>(b.size()));
        EXPECT_EQ(b, c.out);
    }
}

TEST(MaxBytes, KeepsTheLargerByte)
{
    const Bytes source = {1, 50, 200};
    Bytes destination = {9, 40, 255};
    engine::maxBytes(source.data(), destination.data(), 3);
    EXPECT_EQ(destination, (Bytes{9, 50, 255}));
}

// The box mean computed window by window.
Bytes referenceBoxMean(const Bytes& src, int r, int w, int h)
{
    Bytes out(src.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // count takes in only pixels inside the image, so a corner with r = 1 divides by 4,
            // not 9. The division truncates, which the filter must match exactly.
            int sum = 0, count = 0;
            for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy)
                for (int xx = std::max(0, x - r); xx <= std::min(w - 1, x + r); ++xx, ++count)
                    sum += src[yy * w + xx];
            out[y * w + x] = static_cast<uint8_t>(sum / count);
        }
    }
    return out;
}

// Takes the low eight bits of each mt19937 output. The standard fixes that generator's sequence,
// so a seed gives the same bytes on every platform.
Bytes randomBytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    Bytes b(n);
    for (uint8_t& v : b)
        v = static_cast<uint8_t>(gen());
    return b;
}

TEST(BoxBlurGray, ThreeByThreeWithRadiusOne)
{
    const Bytes src = {10, 20, 30, //
        40, 50, 60,                //
        70, 80, 91};
    Bytes dst(9);
    engine::boxBlurGray(src.data(), dst.data(), 1, 3, 3);
    EXPECT_EQ(dst[0], (10 + 20 + 40 + 50) / 4);
    EXPECT_EQ(dst[2], (20 + 30 + 50 + 60) / 4);
    EXPECT_EQ(dst[6], (40 + 50 + 70 + 80) / 4);
    EXPECT_EQ(dst[8], (50 + 60 + 80 + 91) / 4);
    EXPECT_EQ(dst[4], 451 / 9);
}

TEST(BoxBlurGray, MatchesWindowMeansForAnyRadius)
{
    // With 13 rows and 17 columns, radius 12 already spans the full height from each row, and
    // radius 20 covers the whole image from each pixel, so all its outputs are the same mean.
    const int w = 17, h = 13;
    const Bytes src = randomBytes(w * h, 3);
    // Radii from 0 up to windows larger than the image in both directions.
    for (int r : {0, 1, 2, 5, 6, 8, 12, 20}) {
        Bytes dst(src.size());
        engine::boxBlurGray(src.data(), dst.data(), r, w, h);
        EXPECT_EQ(dst, referenceBoxMean(src, r, w, h)) << "radius " << r;
    }
}

TEST(SubtractLocalMean, KeepsOnlyWhatIsBrighterThanItsSurroundings)
{
    Bytes flat(8 * 8, 77);
    Bytes out(flat.size(), 1);
    engine::subtractLocalMean(flat.data(), out.data(), 8, 8, 2);
    EXPECT_EQ(out, Bytes(flat.size(), 0));

    Bytes spot(7 * 7, 10);
    spot[3 * 7 + 3] = 100;
    engine::subtractLocalMean(spot.data(), spot.data(), 7, 7, 1); // in place
    EXPECT_EQ(spot[3 * 7 + 3], 100 - 20);                         // mean of the 3x3 window: 180 / 9
    // This pixel's window also holds the spot, so its mean is 20 as well; 10 - 20 is held at 0
    // instead of wrapping to 246.
    EXPECT_EQ(spot[3 * 7 + 2], 0);
}

// The raised-cosine blur done literally: column by column in place, each
// pixel summed over the whole kernel with edge positions clamped.
void referenceSineBlur(int r, Bytes& img, int w, int h)
{
    if (r <= 0)
        return;
    // The weight falls from 1 at the centre to 0 at distance r, so the outermost taps add nothing
    // and the blur reaches r - 1 pixels. For r = 4 the weights are 1, 0.854, 0.5, 0.146 and 0, and
    // norm is 1 + 2 * 1.5 = 4.
    std::vector<float> kernel(2 * r + 1);
    float norm = 1.0f;
    kernel[r] = 1.0f;
    for (int d = 1; d <= r; ++d) {
        kernel[r + d] = kernel[r - d] = engine::sineEase(1.0f - static_cast<float>(d) / static_cast<float>(r));
        norm += 2.0f * kernel[r + d];
    }
    int rmin = h, rmax = -1, cmin = w, cmax = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (img[y * w + x]) {
                rmin = std::min(rmin, y), rmax = std::max(rmax, y);
                cmin = std::min(cmin, x), cmax = std::max(cmax, x);
            }
    if (rmax < 0)
        return;
    // Blurs each line from a float copy, so pixels already written do not feed later ones. Results
    // return to bytes between the passes, which makes their order matter: along the rows first,
    // then along the columns.
    auto pass = [&](int lines, int length, auto index) {
        std::vector<float> line(length);
        for (int l = 0; l < lines; ++l) {
            // A line of zeros keeps first = length and last = -1; the write loop is then empty or,
            // for a large r, stores zeros again. Elsewhere, pixels more than r outside the nonzero
            // range see only zeros and are skipped.
            int first = length, last = -1;
            for (int i = 0; i < length; ++i) {
                line[i] = img[index(l, i)];
                if (line[i] != 0)
                    first = std::min(first, i), last = i;
            }
            for (int i = std::max(0, first - r); i <= std::min(length - 1, last + r); ++i) {
                float s = 0.0f;
                for (int k = -r; k <= r; ++k)
                    s += kernel[r + k] * line[std::clamp(i + k, 0, length - 1)];
                // norm stays that of the full kernel at the borders, because clamping repeats the
                // edge pixel instead of dropping taps. Adding 0.5 before the cast rounds to
                // nearest.
                img[index(l, i)] = static_cast<uint8_t>(static_cast<double>(s / norm) + 0.5);
            }
        }
    };
    pass(h, w, [w](int y, int x) { return y * w + x; });
    pass(w, h, [w](int x, int y) { return y * w + x; });
}

// Sparse test mask: a few filled discs and single points, some at the edges.
Bytes sparseMask(int w, int h, unsigned seed)
{
    std::mt19937 gen(seed);
    Bytes m(static_cast<size_t>(w) * h, 0);
    for (int blob = 0; blob < 4; ++blob) {
        const int cx = static_cast<int>(gen() % w), cy = static_cast<int>(gen() % h);
        const int rad = static_cast<int>(gen() % 6);
        const uint8_t v = static_cast<uint8_t>(128 + gen() % 128);
        for (int y = std::max(0, cy - rad); y <= std::min(h - 1, cy + rad); ++y)
            for (int x = std::max(0, cx - rad); x <= std::min(w - 1, cx + rad); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad)
                    m[y * w + x] = v;
    }
    m[0] = 255;
    return m;
}

// Mask-like test image: large overlapping discs, most of them 255, one
// touching the bottom edge, so that many windows hold one value throughout.
Bytes filledMask(int w, int h, unsigned seed)
{
    std::mt19937 gen(seed);
    Bytes m(static_cast<size_t>(w) * h, 0);
    const int largest = std::max(w, h) / 3 + 1;
    for (int blob = 0; blob < 5; ++blob) {
        const int cx = static_cast<int>(gen() % w);
        const int cy = blob == 0 ? h - 1 : static_cast<int>(gen() % h);
        const int rad = largest / 2 + static_cast<int>(gen() % largest);
        const uint8_t v = blob % 3 == 2 ? static_cast<uint8_t>(100 + gen() % 100) : 255;
        for (int y = std::max(0, cy - rad); y <= std::min(h - 1, cy + rad); ++y)
            for (int x = std::max(0, cx - rad); x <= std::min(w - 1, cx + rad); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad)
                    m[y * w + x] = v;
    }
    return m;
}

// engine::SineBlurredRows over mask gives the rows of expected, asked
// from the bottom every third row and then every row, and leaves the mask
// as it was.
void expectBlurredRows(int r, const Bytes& mask, const Bytes& expected, int w, int h)
{
    const Bytes before = mask;
    // The 0xAB filling makes a row read from scratch before it was written show up as a mismatch.
    Bytes scratch(2 * mask.size(), 0xAB);
    engine::SineBlurredRows rows(r, mask.data(), w, h, scratch.data());
    std::vector<int> order;
    for (int y = h - 1; y >= 0; y -= 3)
        order.push_back(y);
    for (int y = 0; y < h; ++y)
        order.push_back(y);
    for (const int y : order) {
        const uint8_t* row = rows.row(y);
        ASSERT_EQ(Bytes(row, row + w), Bytes(expected.begin() + y * w, expected.begin() + (y + 1) * w))
            << w << "x" << h << " r " << r << " row " << y;
    }
    EXPECT_EQ(mask, before);
}

TEST(BlurMaskSine, SinglePixelWithRadiusFour)
{
    const int w = 15, h = 15;
    Bytes img(w * h, 0);
    img[7 * w + 7] = 255;
    engine::blurMaskSine(4, img.data(), w, h);
    // norm is 4 for this radius: the row pass gives 255 / 4 + 0.5 = 64.25, stored as 64, and the
    // column pass then gives 64 / 4 = 16.
    EXPECT_EQ(img[7 * w + 7], 16);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t v = img[y * w + x];
            EXPECT_EQ(v, img[(14 - y) * w + x]);
            EXPECT_EQ(v, img[y * w + (14 - x)]);
            EXPECT_EQ(v, img[x * w + y]);
            if (std::abs(x - 7) > 3 || std::abs(y - 7) > 3) {
                EXPECT_EQ(v, 0) << x << "," << y;
            }
        }
    }
    // At distance 3 a little is left: 255 * 0.146 / 4 rounds to 9, then 9 / 4 rounds to 2.
    EXPECT_GT(img[7 * w + 10], 0);
}

TEST(BlurMaskSine, LeavesImageUnchangedForRadiusOneAndZeroImages)
{
    // By the definition in referenceSineBlur, radius 1 has the weights 0, 1, 0 and a norm of 1, so
    // each byte maps to itself; smaller radii do no work.
    const Bytes mask = sparseMask(20, 10, 1);
    for (int r : {-3, 0, 1}) {
        Bytes img = mask;
        engine::blurMaskSine(r, img.data(), 20, 10);
        EXPECT_EQ(img, mask) << "radius " << r;
        expectBlurredRows(r, mask, mask, 20, 10);
    }
    Bytes zero(20 * 10, 0);
    engine::blurMaskSine(8, zero.data(), 20, 10);
    EXPECT_EQ(zero, Bytes(20 * 10, 0));
    expectBlurredRows(8, zero, zero, 20, 10);
}

TEST(BlurMaskSine, MatchesTheLiteralSeparableBlur)
{
    const struct {
        int w, h, r;
    } cases[] = {{40, 30, 2}, {40, 30, 4}, {64, 48, 7}, {64, 48, 16}, {31, 57, 31}, {8, 5, 6},
        {600, 24, 12}, // wider than the stack scratch
        {90, 80, 70}}; // radius beyond the stack kernel
    for (const auto& c : cases) {
        // Sparse points and small discs, then large filled areas.
        for (unsigned seed = 0; seed < 6; ++seed) {
            const Bytes mask = seed < 3 ? sparseMask(c.w, c.h, seed) : filledMask(c.w, c.h, seed);
            Bytes expected = mask;
            referenceSineBlur(c.r, expected, c.w, c.h);
            // Every lane width the processor has.
            for (const int32_t widest : {16, 8, 4}) {
                engine::limitLaneWidth(widest);
                Bytes img = mask;
                engine::blurMaskSine(c.r, img.data(), c.w, c.h);
                ASSERT_EQ(img, expected) << c.w << "x" << c.h << " r " << c.r << " seed " << seed << " lanes "
                                         << widest;

                Bytes viaCopy = mask;
                Bytes copy(mask.size(), 0);
                engine::blurMaskSineCopy(c.r, viaCopy.data(), copy.data(), c.w, c.h);
                EXPECT_EQ(copy, mask);
                EXPECT_EQ(viaCopy, expected);

                // Rows one at a time, in no order: from the bottom every
                // third row, then every row (those already made are asked
                // again).
                expectBlurredRows(c.r, mask, expected, c.w, c.h);
            }
            // Lifts the cap of 4 left by the loop, so that later tests do not run with narrow
            // lanes.
            engine::limitLaneWidth(16);
        }
    }
}

} // namespace
