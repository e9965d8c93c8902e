/*
 * Checks seed classification, neighbour voting, region building and relabelling on pictures small
 * enough to work out by hand. Tests that need pixels spell a picture in letters, and Pattern turns
 * it into an image plus a forest, so the real segmentation never runs and the components are known
 * beforehand. Regions builds on a Pattern: it creates the region list and map, then labels the
 * regions through a trimap. The histogram and variance tests skip both and fill region records on
 * the stack. Many cases sit exactly on a threshold or one step past it, so changing a comparison
 * or a constant in the tested code shows up here.
 */
#include "engine/detect/trimap.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace engine {
namespace {

constexpr uint8_t B = kTrimapBackground;
constexpr uint8_t U = kTrimapUnknown;
constexpr uint8_t F = kTrimapForeground;

// A picture whose components are given by letters: every pixel joins the
// first pixel of its letter in a hand-made forest, and its colour is
// colorOf(letter). Regions built from it follow the letters' first
// appearance.
struct Pattern {
    // Declared before width and height because their initialisers read it: the letters parameter
    // has already been moved from by then. There must be at least one row, and all rows need the
    // length of the first.
    std::vector<std::string> rows;
    int32_t width, height;
    GridImage image{};
    SegmentForest forest{};

    explicit Pattern(std::vector<std::string> letters)
        : rows(std::move(letters))
        , width(static_cast<int32_t>(rows[0].size()))
        , height(static_cast<int32_t>(rows.size()))
    {
        initRgbGridImage(&image, width, height, 1);
        std::map<char, int32_t> roots;
        for (int32_t i = 0; i < width * height; ++i) {
            const char letter = at(i);
            // emplace keeps an existing entry, so each letter retains the index of its first pixel
            // in row-major order, the same index that rootOf finds.
            roots.emplace(letter, i);
            uint8_t* p = rgbPixel(&image, i % width, i / width);
            p[0] = static_cast<uint8_t>(letter);
            // Only this channel varies inside a letter, which gives regions a variance that can be
            // computed from their columns. The value fits a byte up to column 127.
            p[1] = static_cast<uint8_t>(2 * (i % width));
            p[2] = 7;
        }
        initSegmentForest(&forest, &image);
        // Joins by letter alone, so pixels of one letter form one component even when they do not
        // touch. Every parent points straight at the root. The size and count updates presume that
        // the forest starts with each pixel as its own component of size 1.
        for (int32_t i = 0; i < width * height; ++i) {
            const int32_t root = roots[at(i)];
            if (root == i)
                continue;
            forest.elements[i].parent = root;
            forest.elements[root].size += 1;
            forest.count -= 1;
        }
    }
    ~Pattern()
    {
        destroySegmentForest(&forest);
        freeRgbGridImage(&image);
    }
    char at(int32_t i) const { return rows[i / width][i % width]; }
    int32_t rootOf(char letter) const
    {
        for (int32_t i = 0; i < width * height; ++i)
            if (at(i) == letter)
                return i;
        return -1;
    }
};

// Regions of a pattern with the labels given per letter.
struct Regions {
    SegmentRegion** list = nullptr;
    int32_t count = 0;
    std::vector<int32_t> map;
    // Letters missing from labels stay unknown. Every pixel of a letter gets the same trimap
    // value, so the rule that a region's last pixel wins makes no difference here.
    Regions(Pattern& pattern, const std::map<char, uint8_t>& labels = {})
        : map(pattern.width * pattern.height, -1)
    {
        count = buildSegmentRegions(&pattern.image, &pattern.forest, &list, map.data(), pattern.width, pattern.height);
        std::vector<uint8_t> trimap(map.size(), U);
        for (size_t i = 0; i < trimap.size(); ++i)
            if (auto it = labels.find(pattern.at(int32_t(i))); it != labels.end())
                trimap[i] = it->second;
        setRegionLabels(pattern.width, pattern.height, trimap.data(), map.data(), list);
    }
    ~Regions() { freeSegmentRegions(&list, count); }
    int32_t label(int32_t k) const { return list[k]->label; }
};

TEST(Trimap, RegionsOfAPaintedPicture)
{
    Pattern pattern({"aaabbb", "aaabbb", "ccabbb", "ccabbb"});
    Regions regions(pattern);
    ASSERT_EQ(regions.count, 3);

    struct Expected {
        char letter;
        int32_t size;
        float meanX, meanY;
        float meanGreen, varianceGreen;
    };
    // Channel 1 is twice the column; channel 0 the letter, channel 2 constant.
    const Expected expected[] = {
        {'a', 8, 1.25f, 1.0f, 2.5f, 2.75f},
        {'b', 12, 4.0f, 1.5f, 8.0f, 8.0f / 3.0f},
        {'c', 4, 0.5f, 2.5f, 1.0f, 1.0f},
    };
    for (int32_t k = 0; k < 3; ++k) {
        const SegmentRegion* r = regions.list[k];
        const Expected& e = expected[k];
        EXPECT_EQ(r->component, pattern.rootOf(e.letter)) << e.letter;
        EXPECT_EQ(r->size, e.size) << e.letter;
        EXPECT_FLOAT_EQ(r->meanX, e.meanX) << e.letter;
        EXPECT_FLOAT_EQ(r->meanY, e.meanY) << e.letter;
        EXPECT_FLOAT_EQ(r->meanColor[0], float(e.letter)) << e.letter;
        EXPECT_FLOAT_EQ(r->meanColor[1], e.meanGreen) << e.letter;
        EXPECT_FLOAT_EQ(r->meanColor[2], 7.0f) << e.letter;
        EXPECT_NEAR(r->covariance[4], e.varianceGreen, 1e-5) << e.letter;
        // Channels 0 and 2 are constant within a letter, so every covariance entry except channel
        // 1 with itself must be exactly zero.
        for (int32_t j : {0, 1, 2, 3, 5, 6, 7, 8})
            EXPECT_EQ(r->covariance[j], 0.0f) << e.letter << j;
        for (int32_t p = 0; p < r->size; ++p) {
            EXPECT_EQ(pattern.rows[r->ys[p]][r->xs[p]], e.letter);
            EXPECT_EQ(r->c1[p], 2 * r->xs[p]);
            // With a picture width of 6, row * 6 + column is the pixel index; it must rise
            // strictly, which proves both the row-major order and that no pixel is listed twice.
            if (p > 0) {
                EXPECT_LT(r->ys[p - 1] * 6 + r->xs[p - 1], r->ys[p] * 6 + r->xs[p]);
            }
        }
    }
    for (int32_t i = 0; i < 24; ++i)
        EXPECT_EQ(regions.list[regions.map[i]]->component, pattern.rootOf(pattern.at(i)));
}

TEST(Trimap, RegionCovarianceIsSymmetric)
{
    Pattern pattern({"ab", "aa"});
    // Recolours the three pixels of 'a' before the regions are built. Channel 0 becomes 0, 20, 30,
    // channel 1 becomes 0, 12, 27 and channel 2 becomes 100, 98, 97, so the first two rise
    // together while the third falls. That fixes the signs checked below. The 3 * i offset needs
    // rows stored without padding.
    for (int32_t i : {0, 2, 3}) {
        uint8_t* p = static_cast<uint8_t*>(pattern.image.pixels) + 3 * i;
        p[0] = uint8_t(10 * i), p[1] = uint8_t(3 * i * i), p[2] = uint8_t(100 - i);
    }
    Regions regions(pattern);
    const float* c = regions.list[0]->covariance;
    EXPECT_EQ(c[1], c[3]);
    EXPECT_EQ(c[2], c[6]);
    EXPECT_EQ(c[5], c[7]);
    EXPECT_GT(c[1], 0.0f);
    EXPECT_LT(c[2], 0.0f);
}

TEST(Trimap, SeedsClassifyComponents)
{
    // One component per row; each row's seeds: f foreground, b background,
    // the rest unknown.
    struct Row {
        int32_t foreground, background;
        uint8_t label;
    };
    // The share is taken of the foreground seeds, not of all seeds: the limit for 10 of them is 3,
    // so 3 background seeds keep the component foreground and 4 turn it. Without foreground seeds,
    // any background seed is enough.
    const Row rows[] = {
        {10, 3, F}, // 3 / 10 is not above 0.3
        {10, 4, B},
        {0, 0, U},
        {0, 2, B},
        {1, 0, F},
    };
    Pattern pattern({"aaaaaaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbbbbbb", "cccccccccccccccccccc", "dddddddddddddddddddd",
        "eeeeeeeeeeeeeeeeeeee"});
    const int32_t w = pattern.width;
    // The fill values 77 and -7 are neither valid labels nor valid roots, so a pixel the function
    // failed to write would be noticed.
    std::vector<uint8_t> seeds(w * 5, U), out(w * 5, 77);
    std::vector<int32_t> componentMap(w * 5, -7);
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < rows[y].foreground; ++x)
            seeds[y * w + x] = F;
        // Background seeds are laid from the right end and foreground seeds from the left. At most
        // 14 of the 20 pixels are used, so they never overwrite each other.
        for (int32_t x = 0; x < rows[y].background; ++x)
            seeds[y * w + w - 1 - x] = B;
    }

    GridImage* result =
        classifySegmentsBySeeds(&pattern.image, seeds.data(), out.data(), componentMap.data(), &pattern.forest);
    for (int32_t y = 0; y < 5; ++y) {
        const int32_t root = y * w;
        EXPECT_EQ(pattern.forest.elements[root].seedCounts[kSegmentSlotForeground], rows[y].foreground) << y;
        EXPECT_EQ(pattern.forest.elements[root].seedCounts[kSegmentSlotBackground], rows[y].background) << y;
        for (int32_t x = 0; x < w; ++x) {
            EXPECT_EQ(componentMap[y * w + x], root);
            EXPECT_EQ(out[y * w + x], rows[y].label) << x << "," << y;
            const uint8_t* painted = rgbPixel(result, x, y);
            const uint8_t* source = rgbPixel(&pattern.image, x, y);
            // Unknown components keep their source colours just as foreground ones do; only
            // background is painted black.
            for (int32_t k = 0; k < 3; ++k)
                EXPECT_EQ(painted[k], rows[y].label == B ? 0 : source[k]);
        }
    }
    // The returned image is owned by the caller: its pixels are released first, then the object
    // itself.
    freeRgbGridImage(result);
    delete result;
}

TEST(Trimap, NeighborVote)
{
    // Row 1 is one unknown component 'u' of ten pixels; rows 0 and 2 give
    // its twenty counted up and down neighbours: F and B labelled, u unknown
    // of the same component (not counted), o unknown of another one.
    struct Case {
        const char* top;
        const char* bottom;
        uint8_t decided;
    };
    // In the fifth case the six lower 'u' pixels belong to the voting component and bring in
    // neighbours of their own. The middle row counts 10 F above, then 2 F and 2 B below; the lower
    // run adds the F at its left end and the B at its right end. That makes 13 F of 16, about 81
    // %.
    const Case cases[] = {
        {"FFFFFFFFFF", "FFFFBBBBBB", U}, // exactly 70 % foreground
        {"FFFFFFFFFF", "FFFFFBBBBB", F}, // 75 %
        {"BBBBBBBBBB", "BBBBBFFFFF", B},
        {"FFFFFFFFFF", "FFooooooBB", U}, // 60 %: unknown neighbours of another component count
        {"FFFFFFFFFF", "FFuuuuuuBB", F}, // 13 of 16: the component's own unknown pixels do not
        {"oooooooooo", "oooooooooo", U},
    };
    for (const Case& c : cases) {
        const std::string rows[3] = {c.top, "uuuuuuuuuu", c.bottom};
        std::vector<uint8_t> in(30), out(30);
        std::vector<int32_t> map(30);
        for (int32_t i = 0; i < 30; ++i) {
            const char letter = rows[i / 10][i % 10];
            in[i] = letter == 'F' ? F : letter == 'B' ? B : U;
            // Index 10 is the first pixel of the middle row and serves as root for every 'u'. Any
            // other pixel is its own root, so each 'o' is an unknown pixel of a different
            // component. The vote takes its components from this map; the forest's parents are not
            // joined.
            map[i] = letter == 'u' ? 10 : i;
        }
        GridImage image{};
        initRgbGridImage(&image, 10, 3, 1);
        SegmentForest forest{};
        initSegmentForest(&forest, &image);

        EXPECT_EQ(voteUnknownByNeighbors(10, 3, in.data(), out.data(), map.data(), &forest), 0);
        for (int32_t i = 0; i < 30; ++i)
            EXPECT_EQ(out[i], map[i] == 10 ? c.decided : in[i]) << c.bottom << " " << i;

        destroySegmentForest(&forest);
        freeRgbGridImage(&image);
    }
}

TEST(Trimap, LastPixelOfARegionGivesItsLabel)
{
    // Calls the functions directly instead of using Regions, which would give each letter a
    // uniform label. Here the pixels of 'a' carry F, B, U and those of 'b' carry U, F, B, so
    // taking the first pixel or a majority would give other results.
    Pattern pattern({"aab", "abb"});
    std::vector<int32_t> map(6);
    SegmentRegion** list = nullptr;
    const int32_t count = buildSegmentRegions(&pattern.image, &pattern.forest, &list, map.data(), 3, 2);
    const uint8_t trimap[6] = {F, B, U, U, F, B};
    setRegionLabels(3, 2, trimap, map.data(), list);
    EXPECT_EQ(list[0]->label, U); // a's last pixel is (0, 1)
    EXPECT_EQ(list[1]->label, B);
    freeSegmentRegions(&list, count);
    EXPECT_EQ(list, nullptr);
}

TEST(Trimap, HistogramRelabelling)
{
    auto region = [](uint8_t label, float c0, float c1, float c2, float meanY) {
        SegmentRegion r{};
        r.label = label;
        r.meanColor[0] = c0, r.meanColor[1] = c1, r.meanColor[2] = c2;
        r.meanY = meanY;
        return r;
    };
    struct Case {
        const char* name;
        bool neighborhood;
        int32_t mode;
        SegmentRegion unknown;
        uint8_t label;
    };
    // The foreground region: colour levels (5, 5, 5), row 10.
    const SegmentRegion foreground = region(F, 80, 95, 88, 10.5f);
    // A level is the truncated mean divided by 16: 80, 95 and 88 all give 5, while 96 gives 6 and
    // 79 gives 4. The last case has levels (6, 6, 5), one step away in two channels at once; the
    // widened histogram moves along one channel at a time, so that bin stays empty.
    const Case cases[] = {
        {"same bin, mode >= 0", false, 0, region(U, 90, 84, 81, 20), F},
        {"same bin, mode < 0", false, -1, region(U, 90, 84, 81, 20), U},
        {"other bin, mode < 0", false, -1, region(U, 96, 84, 81, 20), B},
        {"other bin, mode >= 0", false, 1, region(U, 96, 84, 81, 20), U},
        {"unknown row outside its range", false, -1, region(U, 96, 84, 81, 40), U},
        {"labelled regions stay", false, -1, region(F, 0, 0, 0, 20), F},
        {"next level of channel 0 with the widened histogram", true, 0, region(U, 96, 84, 81, 20), F},
        {"previous level of channel 2", true, 0, region(U, 90, 84, 79, 20), F},
        {"two levels away", true, 0, region(U, 96, 96, 81, 20), U},
    };
    for (const Case& c : cases) {
        // Fresh copies for each case, because relabelling writes into the records. They live on
        // the stack and must not go to freeSegmentRegions.
        SegmentRegion regions[2] = {foreground, c.unknown};
        SegmentRegion* list[2] = {&regions[0], &regions[1]};
        if (c.neighborhood)
            relabelByColorNeighborhood(c.mode, 0, 15, 16, 31, 2, list);
        else
            relabelByColorHistogram(c.mode, 0, 15, 16, 31, 2, list);
        EXPECT_EQ(regions[1].label, c.label) << c.name;
        EXPECT_EQ(regions[0].label, F) << c.name;
    }

    // Foreground regions outside their row range fill no bin.
    SegmentRegion regions[2] = {region(F, 80, 95, 88, 16.0f), region(U, 90, 84, 81, 20)};
    SegmentRegion* list[2] = {&regions[0], &regions[1]};
    relabelByColorHistogram(-1, 0, 15, 16, 31, 2, list);
    EXPECT_EQ(regions[1].label, B);
}

TEST(Trimap, LabelColorVariance)
{
    SegmentRegion regions[4]{};
    const float colors[4][3] = {{0, 0, 0}, {10, 20, 0}, {200, 200, 200}, {50, 50, 50}};
    const float meanY[4] = {32.0f, 40.0f, 63.0f, 31.9f};
    const uint8_t labels[4] = {B, B, F, B};
    SegmentRegion* list[4];
    for (int k = 0; k < 4; ++k) {
        for (int c = 0; c < 3; ++c)
            regions[k].meanColor[c] = colors[k][c];
        regions[k].meanY = meanY[k];
        regions[k].label = labels[k];
        list[k] = &regions[k];
    }
    // Regions 0 and 1 count, row 32 being included. Their channel means are 5, 10 and 0, giving
    // variances of 25, 100 and 0.
    EXPECT_FLOAT_EQ(labelColorVariance(B, 4, list, 64), 25.0f + 100.0f); // region 3 lies above row 32
    EXPECT_FLOAT_EQ(labelColorVariance(F, 4, list, 64), 0.0f);           // a single region
    EXPECT_FLOAT_EQ(labelColorVariance(U, 4, list, 64), 0.0f);           // none
    EXPECT_FLOAT_EQ(labelColorVariance(B, 0, list, 64), 0.0f);
    // The halving is an integer division. A limit of 32.5 would drop region 0 and leave a single
    // region with variance 0.
    EXPECT_FLOAT_EQ(labelColorVariance(B, 4, list, 65), 25.0f + 100.0f); // 65 / 2 = 32
}

TEST(Trimap, NeighborMajorityRelabelling)
{
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::map<char, uint8_t> labels;
        int32_t mode;
        std::map<char, uint8_t> expected;
    };
    // In the first case the four 'u' pixels have 10 outside neighbours: 4 F above, 3 F and 1 B
    // below, A on the left and F on the right, so 8 of 10. In the third, 'u' turns first with 3 of
    // 4; only then does 'v' also reach 3 of 4, having had 2 before.
    const std::vector<Case> cases = {
        {"80 % foreground around", {"FFFFFF", "AuuuuF", "FFBFFF"}, {{'F', F}, {'A', B}, {'B', B}}, 1, {{'u', F}}},
        {"exactly 70 % is not enough", {"FFFFFF", "AuuuuF", "FFBBFF"}, {{'F', F}, {'A', B}, {'B', B}}, 1, {{'u', U}}},
        {"later regions see earlier changes", {"FFFF", "FuvF", "FFBF"}, {{'F', F}, {'B', B}}, 1, {{'u', F}, {'v', F}}},
        {"background by mode 0", {"BBBB", "BuvB", "BBFB"}, {{'F', F}, {'B', B}}, 0, {{'u', B}, {'v', B}}},
        {"mode 1 leaves foreground alone", {"BBB", "BFB", "BBB"}, {{'F', F}, {'B', B}}, 1, {{'F', F}}},
        {"mode 0 turns foreground into background", {"BBB", "BFB", "BBB"}, {{'F', F}, {'B', B}}, 0, {{'F', B}}},
    };
    for (const Case& c : cases) {
        Pattern pattern(c.rows);
        Regions regions(pattern, c.labels);
        relabelByNeighborMajority(
            c.mode, regions.count, regions.list, regions.map.data(), pattern.width, pattern.height);
        // Looks only at the letters listed in expected, as other regions may change too. With mode
        // 1 and a lone F inside B, the B region itself turns foreground, since all its outside
        // neighbours are F.
        for (auto [letter, label] : c.expected)
            EXPECT_EQ(regions.label(regions.map[pattern.rootOf(letter)]), label) << c.name << ": " << letter;
    }
}

} // namespace
} // namespace engine
