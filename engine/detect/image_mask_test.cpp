/*
 * Checks the 4-neighbour mask steps and the flood fill on small pictures drawn as text, then on
 * larger images built to reach the sixteen-lane code and the fill's limits. picture turns the
 * drawings into bytes, so inputs and expected results go through the same mapping. For wide images
 * the expected bytes come from applying each rule pixel by pixel to an untouched input.
 */
#include "engine/detect/image_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A small mask drawn as text: '#' is 255, '.' and 'o' are 0, digits are
// their value, '*' is the fill value 9 in expected pictures.
struct Picture {
    int width = 0;
    int height = 0;
    Bytes pixels;
};

// rows must not be empty, and each row must be as long as the first: the width is taken from
// there, while the characters of all rows are appended.
Picture picture(const std::vector<std::string>& rows)
{
    Picture p;
    p.height = static_cast<int>(rows.size());
    p.width = static_cast<int>(rows[0].size());
    for (const std::string& row : rows) {
        for (char c : row) {
            if (c == '#')
                p.pixels.push_back(255);
            else if (c == '*')
                p.pixels.push_back(9);
            else if (c >= '1' && c <= '9')
                p.pixels.push_back(static_cast<uint8_t>(c - '0'));
            else
                p.pixels.push_back(0);
        }
    }
    return p;
}

TEST(GrowLabels, TakesTheFirstNonzeroOfUpDownLeftRight)
{
    // In the first case the centre's neighbours are 1, 2, 3 and 4 in the order up, down, left,
    // right. In the wide case column 2 stays 0, because its left neighbour was still 0 before the
    // step.
    const struct {
        std::vector<std::string> in, out;
    } cases[] = {
        {{"010", "304", "020"}, {"010", "314", "020"}},             // up wins
        {{"000", "304", "020"}, {"000", "324", "020"}},             // then down
        {{"000", "304", "000"}, {"000", "334", "000"}},             // then left
        {{"000", "004", "000"}, {"000", "044", "000"}},             // then right
        {{"000", "050", "000"}, {"000", "050", "000"}},             // labels stay
        {{"70000", "70000", "70000"}, {"70000", "77000", "70000"}}, // one step only
    };
    for (const auto& c : cases) {
        Picture p = picture(c.in);
        engine::growLabels(p.pixels.data(), p.width, p.height);
        EXPECT_EQ(p.pixels, picture(c.out).pixels) << c.in[1];
    }
}

TEST(DilateAndErode, OneStepOverInteriorPixels)
{
    // Only interior pixels change: (1, 0) and (0, 1) stay 0, and the border
    // pixel (4, 3) spreads only inwards.
    Picture p = picture({".....", ".#...", ".....", "....#", "....."});
    engine::dilateMask(p.pixels.data(), p.width, p.height);
    EXPECT_EQ(p.pixels, picture({".....", ".##..", ".#...", "...##", "....."}).pixels);

    Bytes nearlyOn(5 * 5, 0);
    // 254 is nonzero but not 255, so it must not spread.
    nearlyOn[2 * 5 + 2] = 254;
    const Bytes before = nearlyOn;
    engine::dilateMask(nearlyOn.data(), 5, 5);
    EXPECT_EQ(nearlyOn, before);

    Picture e = picture({"#####", "#####", "##.##", "#####", "#####"});
    engine::erodeMask(e.pixels.data(), e.width, e.height);
    EXPECT_EQ(e.pixels, picture({"#####", "##.##", "#...#", "##.##", "#####"}).pixels);
}

TEST(NeighbourSteps, WideImagesFollowTheRuleAtEveryPixel)
{
    // Images wider than the runs of pixels a step takes at a time, with
    // labels, 0, 255 and values next to 255, against each rule applied
    // pixel by pixel to the image as it was.
    using Rule = uint8_t (*)(uint8_t c, uint8_t up, uint8_t down, uint8_t left, uint8_t right);
    const struct {
        const char* name;
        void (*step)(uint8_t*, int32_t, int32_t);
        Rule rule;
    } cases[] = {
        {"grow", engine::growLabels,
            [](uint8_t c, uint8_t up, uint8_t down, uint8_t left, uint8_t right) -> uint8_t {
                for (const uint8_t v : {c, up, down, left})
                    if (v != 0)
                        return v;
                return right;
            }},
        {"dilate", engine::dilateMask,
            [](uint8_t c, uint8_t up, uint8_t down, uint8_t left, uint8_t right) -> uint8_t {
                return up == 255 || down == 255 || left == 255 || right == 255 ? 255 : c;
            }},
        {"erode", engine::erodeMask,
            [](uint8_t c, uint8_t up, uint8_t down, uint8_t left, uint8_t right) -> uint8_t {
                return up == 0 || down == 0 || left == 0 || right == 0 ? 0 : c;
            }},
    };
    const uint8_t values[] = {0, 0, 0, 255, 255, 254, 1, 7};
    for (const auto& c : cases) {
        // With 16 pixels per batch and the two border columns left out, width 17 has 15 interior
        // pixels and runs singly, 18 makes one exact batch, 33 leaves 15 pixels after one batch,
        // and 50 makes three exact batches.
        for (const int width : {17, 18, 33, 50}) {
            const int height = 6;
            Bytes in(static_cast<size_t>(width * height));
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = values[(i * 7 + i / 5) % 8];
            Bytes expected = in;
            for (int y = 1; y < height - 1; ++y)
                for (int x = 1; x < width - 1; ++x) {
                    // Reads from in, not expected, so that neighbours changed in this step do not
                    // count.
                    const auto at = [&](int px, int py) { return in[static_cast<size_t>(py * width + px)]; };
                    expected[static_cast<size_t>(y * width + x)] =
                        c.rule(at(x, y), at(x, y - 1), at(x, y + 1), at(x - 1, y), at(x + 1, y));
                }
            Bytes out = in;
            c.step(out.data(), width, height);
            EXPECT_EQ(out, expected) << c.name << ", width " << width;
        }
    }
}

struct FloodCase {
    const char* name;
    int x, y, lastRow;
    std::vector<std::string> in, out;
};

TEST(FloodFillZero, FillsTheSeedsRegion)
{
    // The arms at columns 3-4 and 7-8 meet only in row 3, so filling one from the other means
    // going down and back up. The columns of o are also 0 but cut off, and must stay.
    const std::vector<std::string> u = {"############", //
        "#o#..##..#o#",                                 //
        "#o#..##..#o#",                                 //
        "#o#......#o#",                                 //
        "############"};
    const std::vector<std::string> uFilled = {"############", //
        "#o#**##**#o#",                                       //
        "#o#**##**#o#",                                       //
        "#o#******#o#",                                       //
        "############"};
    // Seed (5, 2) is tried at (5, 1) and then at (4, 1), which is 0; seed (0, 0) has no row above
    // and fills nothing. In the column 0 case, row 2 is entered at column 4 and scanned left only
    // to column 1, so its column 0 stays 0.
    const FloodCase cases[] = {
        {"U from the left arm", 3, 1, 4, u, uFilled},
        {"U from the right arm", 8, 2, 4, u, uFilled},
        {"U with rows after 1 closed", 3, 1, 1, u,
            {"############", "#o#**##..#o#", "#o#..##..#o#", "#o#......#o#", "############"}},
        {"last row beyond the image", 3, 1, 99, u, uFilled},
        {"nonzero seed moves up", 4, 4, 4, u,
            {"############", "#o#**##**#o#", "#o#**##**#o#", "#o#******#o#", "############"}},
        {"nonzero seed moves up and left", 5, 2, 4, u,
            {"############", "#o#**##**#o#", "#o#**##**#o#", "#o#******#o#", "############"}},
        {"nonzero seed in row 0", 0, 0, 4, u, u},
        {"seed outside", 12, 1, 4, u, u},
        {"run from column 0 entered elsewhere", 2, 1, 3, {"######", "#....#", ".....#", "######"},
            {"######", "#****#", ".****#", "######"}},
        {"run entered at column 0", 0, 2, 3, {"######", "#....#", ".....#", "######"},
            {"######", "#****#", "*****#", "######"}},
    };
    for (const FloodCase& c : cases) {
        Picture p = picture(c.in);
        engine::floodFillZero(c.x, c.y, 9, p.pixels.data(), c.lastRow, p.width, p.height);
        EXPECT_EQ(p.pixels, picture(c.out).pixels) << c.name;
    }
}

TEST(FloodFillZero, ValueZeroChangesNothing)
{
    Picture p = picture({"#####", "#...#", "#####"});
    const Bytes before = p.pixels;
    engine::floodFillZero(2, 1, 0, p.pixels.data(), 2, p.width, p.height);
    EXPECT_EQ(p.pixels, before);
}

TEST(FloodFillZero, EndsInsideItsStackWhenOneSpanPushesTooMany)
{
    // Row 1 is one long span; rows 0 and 2 hold a separate 0 run at every
    // other column, so the span pushes more runs than the stack holds.
    const int w = 8200, h = 3;
    // Each even column from 2 on pushes one run above and one below, so the 4096 places are used
    // up at column 4096. Column 4098 is set before its push finds the stack full, and the fill
    // ends there.
    Bytes img(static_cast<size_t>(w) * h, 0);
    for (int x = 1; x < w; x += 2) {
        img[x] = 255;
        img[2 * w + x] = 255;
    }
    engine::floodFillZero(4000, 1, 9, img.data(), h - 1, w, h);
    EXPECT_EQ(img[w + 1], 9);
    EXPECT_EQ(img[w + w - 1], 0) << "the fill gave up before the end of the span";
    // Equal counts mean that no pixel in rows 0 and 2 was set: the fill ended before popping one
    // of the pushed runs.
    EXPECT_EQ(std::count(img.begin(), img.end(), 9), std::count(img.begin() + w, img.begin() + 2 * w, 9));
}

TEST(FloodFillZero, EndsAfterItsPixelBudget)
{
    // 1100 x 1000 is 1,100,000 pixels, above the limit of 1 << 20 = 1,048,576. The count is tested
    // after the pixel is set, so one more than the limit is filled.
    const int w = 1100, h = 1000;
    Bytes img(static_cast<size_t>(w) * h, 0);
    engine::floodFillZero(500, 500, 9, img.data(), h - 1, w, h);
    EXPECT_EQ(std::count(img.begin(), img.end(), 9), engine::kFloodMaxPixels + 1);
}

} // namespace
