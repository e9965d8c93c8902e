/*
 * Checks the colour segmentation against hand-worked pictures and against a second, plain
 * implementation of the same rules. Small helper types paint an input image from letters and hold
 * the outcome of one segmentation, releasing their memory when they leave scope. The comparisons
 * with other merges take their edges from one shared helper, whose order decides between edges of
 * equal weight. Where random draws are checked, the engine's sequence is seeded, recorded and
 * seeded again before the code under test runs, because the recording itself uses up draws.
 */
#include "engine/detect/segmentation.h"

#include "engine/detect/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace engine {
namespace {

using Rgb = std::array<uint8_t, 3>;

// An RGB grid image painted from rows of letters, one colour per letter.
struct Painted {
    GridImage image{};
    Painted(const std::vector<std::string>& rows, const std::map<char, Rgb>& colors)
    {
        // The width comes from the first row alone, so there must be at least one row and no later
        // row may be shorter. A letter missing from the colour map makes at() throw.
        initRgbGridImage(&image, static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()), 1);
        for (int32_t y = 0; y < image.height; ++y)
            for (int32_t x = 0; x < image.width; ++x)
                std::memcpy(rgbPixel(&image, x, y), colors.at(rows[y][x]).data(), 3);
    }
    ~Painted() { freeRgbGridImage(&image); }
};

// The result of one segmentRgbImage call, released as callers do.
struct Segmented {
    GridImage* painted = nullptr;
    SegmentForest* forest = nullptr;
    // No segmentation has -1 components, so a call that left the count unset would fail the
    // comparisons.
    int32_t count = -1;
    Segmented(const GridImage* image, float c, int32_t minSize)
    {
        painted = segmentRgbImage(image, 0.1f, c, minSize, &count, &forest);
    }
    ~Segmented()
    {
        freeRgbGridImage(painted);
        delete painted;
        destroySegmentForest(forest);
        delete forest;
    }
    Rgb color(int32_t x, int32_t y) const
    {
        const uint8_t* p = rgbPixel(painted, x, y);
        return {p[0], p[1], p[2]};
    }
    // Every element points directly at its root, and the roots' sizes add
    // up to the pixel count.
    void expectFlatForest(int32_t pixels) const
    {
        int32_t roots = 0;
        int32_t sizes = 0;
        for (int32_t i = 0; i < pixels; ++i) {
            const SegmentElement& e = forest->elements[i];
            // A root is its own parent, so this holds exactly when one step from i reaches the
            // root. With a chain 5 to 3 to 1 it fails at 5, because 3 still points on to 1.
            EXPECT_EQ(forest->elements[e.parent].parent, e.parent) << i;
            if (e.parent == i) {
                roots += 1;
                // Sizes are added at roots only; an element that lost a union keeps the size it
                // had then, and adding it would count its pixels twice.
                sizes += e.size;
            }
        }
        EXPECT_EQ(roots, count);
        EXPECT_EQ(sizes, pixels);
        EXPECT_EQ(forest->count, count);
    }
};

// The edges of the 8-connected pixel graph: each pixel in row-major order
// with its right, down, down-right and up-right neighbour where they exist,
// weighing the colour distance of the two pixels.
std::vector<GraphEdge> pixelGraphEdges(const GridImage& image)
{
    const int32_t w = image.width;
    const int32_t h = image.height;
    // Euclidean distance of two pixels given by index; it relies on the rows lying packed one
    // after the other. Colours (0, 0, 0) and (20, 40, 40) give the root of 400 + 1600 + 1600,
    // which is 60.
    const auto distance = [&](int32_t a, int32_t b) {
        const uint8_t* p = static_cast<const uint8_t*>(image.pixels) + 3 * a;
        const uint8_t* q = static_cast<const uint8_t*>(image.pixels) + 3 * b;
        float sum = 0.0f;
        for (int32_t k = 0; k < 3; ++k)
            sum += (float(p[k]) - float(q[k])) * (float(p[k]) - float(q[k]));
        return std::sqrt(sum);
    };
    std::vector<GraphEdge> edges;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const int32_t i = y * w + x;
            // Each pair of neighbours appears once, since the other four directions are listed
            // from the other pixel. In a 3 x 3 image pixel 4 yields 5, 7, 8 and 2, in that order.
            // The order matters to the callers: a stable sort keeps it among equal weights, and so
            // it settles which union comes first.
            for (int32_t j : {x < w - 1 ? i + 1 : -1, y < h - 1 ? i + w : -1, x < w - 1 && y < h - 1 ? i + w + 1 : -1,
                     x < w - 1 && y > 0 ? i - w + 1 : -1})
                if (j >= 0)
                    edges.push_back({distance(i, j), i, j});
        }
    }
    return edges;
}

TEST(Segmentation, UniformImageIsOneComponentInItsColour)
{
    Painted uniform({"aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa"}, {{'a', {10, 20, 30}}});
    // With c = 0 the thresholds start at 0 and stay there, yet the edges here weigh 0 and the
    // comparison includes equality, so the whole image still merges.
    for (float c : {0.0f, 200.0f}) {
        Segmented s(&uniform.image, c, 2);
        EXPECT_EQ(s.count, 1) << c;
        s.expectFlatForest(40);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 8; ++x)
                EXPECT_EQ(s.color(x, y), (Rgb{10, 20, 30}));
    }
}

TEST(Segmentation, PaintedBlocksBecomeTheirOwnComponents)
{
    const Rgb red{200, 0, 0}, green{0, 200, 0}, blue{0, 0, 200};
    Painted blocks({"rrrbbb", "rrrbbb", "ggrbbb", "ggrbbb"}, {{'r', red}, {'g', green}, {'b', blue}});
    // Two different colours lie about 283 apart (the root of 200 squared twice). Inside a block
    // the weights are 0, so a threshold is at most 35 and no edge between blocks passes. The
    // smallest block has 4 pixels, so the last pass finds nothing to join.
    Segmented s(&blocks.image, 35.0f, 2);
    EXPECT_EQ(s.count, 3);
    s.expectFlatForest(24);
    const std::vector<std::string> rows = {"rrrbbb", "rrrbbb", "ggrbbb", "ggrbbb"};
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
            char letter = rows[y][x];
            EXPECT_EQ(s.color(x, y), letter == 'r' ? red : letter == 'g' ? green : blue) << x << "," << y;
        }
    }
    // Pixels 0, 3 and 12 are the first ones of the red, blue and green blocks; index 12 is row 2,
    // column 0 of the six-wide image.
    EXPECT_EQ(s.forest->elements[s.forest->elements[0].parent].size, 8);
    EXPECT_EQ(s.forest->elements[s.forest->elements[3].parent].size, 12);
    EXPECT_EQ(s.forest->elements[s.forest->elements[12].parent].size, 4);
}

TEST(Segmentation, ThresholdAndSmallComponentCases)
{
    // One row: only right-hand edges. Channel 0 carries the values.
    struct Case {
        const char* name;
        std::vector<uint8_t> values;
        float c;
        int32_t minSize;
        int32_t count;
        // Expected channel 0 of each output pixel, one value per input value.
        std::vector<uint8_t> painted;
    };
    // In the case of 0, 30, 60, 90 with c = 40, the first edge of 30 gives a pair with threshold
    // 30 + 40 / 2 = 50. The next edge still passes, as 30 is within both 50 and the single pixel's
    // 40, and leaves 30 + 40 / 3, about 43. The last edge passes too, and the mean is 180 / 4 =
    // 45.
    const std::vector<Case> cases = {
        {"mean colour is truncated", {10, 11}, 10.0f, 2, 1, {10, 10}},
        {"c = 0 joins only equal pixels", {0, 0, 40, 100, 100}, 0.0f, 1, 3, {0, 0, 40, 100, 100}},
        {"a single pixel joins across its lightest edge", {0, 0, 40, 100, 100}, 0.0f, 2, 2, {13, 13, 13, 100, 100}},
        {"components of minimum size stay apart", {0, 0, 200, 200}, 0.0f, 2, 2, {0, 0, 200, 200}},
        {"threshold grows with c / size", {0, 30, 60, 90}, 40.0f, 1, 1, {45, 45, 45, 45}},
        // Pixel 1 lies 50 from both sides: the earlier edge wins the tie, and
        // then nothing is small any more.
        {"equal weights join in edge order", {0, 50, 100, 100}, 0.0f, 2, 2, {25, 25, 100, 100}},
        {"two small components joined stay small and join on", {0, 10, 200, 200, 200}, 0.0f, 3, 1,
            {122, 122, 122, 122, 122}},
    };
    for (const Case& c : cases) {
        GridImage row{};
        initRgbGridImage(&row, static_cast<int32_t>(c.values.size()), 1, 1);
        // The other two channels keep the zeros of the fill, so an edge's weight is simply the
        // difference of the two values.
        for (size_t x = 0; x < c.values.size(); ++x)
            rgbPixel(&row, int32_t(x), 0)[0] = c.values[x];
        {
            // The last pass looks at sizes afresh for each edge. In the final case the three 200s
            // are one component, 0 and 10 join across weight 10, and the pair is still below 3, so
            // it also crosses the edge of 190: 610 / 5 = 122. In the case before it, the pair 0
            // and 50 has reached the minimum of 2 and stops there.
            Segmented s(&row, c.c, c.minSize);
            EXPECT_EQ(s.count, c.count) << c.name;
            for (size_t x = 0; x < c.values.size(); ++x)
                EXPECT_EQ(s.color(int32_t(x), 0)[0], c.painted[x]) << c.name;
        }
        freeRgbGridImage(&row);
    }
}

TEST(Segmentation, ForestDrawsThreeRandomValuesPerPixel)
{
    Painted image({"abab", "baba", "abab"}, {{'a', {1, 2, 3}}, {'b', {90, 80, 70}}});
    std::vector<int32_t> sequence;
    engineSeed(5);
    // One value beyond the 36 that 12 pixels need. The first draw after the segmentation must
    // equal it, which fails if the code took too many or too few.
    for (int i = 0; i < 3 * 12 + 1; ++i)
        sequence.push_back(engineRand());

    engineSeed(5);
    Segmented s(&image.image, 10.0f, 2);
    EXPECT_EQ(engineRand(), sequence.back());
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(s.forest->elements[0].randomColor[k], uint8_t(sequence[k])) << k;
    // Pixel 11 owns draws 33 to 35, so its third byte comes from the last draw of the image.
    EXPECT_EQ(s.forest->elements[11].randomColor[2], uint8_t(sequence[35]));
    EXPECT_EQ(s.forest->elements[0].votes[0], -1);
    EXPECT_EQ(s.forest->elements[0].seedCounts[7], 0);

    // A picture of more pixels than one run of draws: every pixel's colour
    // is its own three draws, and no more are taken.
    GridImage large;
    initRgbGridImage(&large, 41, 29, 1);
    const int32_t n = 41 * 29;
    engineSeed(9);
    sequence.clear();
    for (int i = 0; i < 3 * n + 1; ++i)
        sequence.push_back(engineRand());
    engineSeed(9);
    auto* forest = new SegmentForest;
    initSegmentForest(forest, &large);
    EXPECT_EQ(engineRand(), sequence.back());
    // Segmenting for the roots alone draws as many.
    engineSeed(9);
    // Drawing the same number here matters to code that runs later: whichever of the two
    // segmentation calls was used, the sequence continues from the same place.
    std::vector<int32_t> roots(static_cast<size_t>(n));
    segmentRgbRoots(&large, 10.0f, 2, roots.data());
    EXPECT_EQ(engineRand(), sequence.back());
    for (int32_t i = 0; i < n; ++i)
        for (int32_t k = 0; k < 3; ++k)
            ASSERT_EQ(forest->elements[i].randomColor[k], uint8_t(sequence[size_t(3 * i + k)])) << i << " " << k;
    destroySegmentForest(forest);
    delete forest;
    freeRgbGridImage(&large);
}

TEST(Segmentation, ThresholdMergingSortsTheEdges)
{
    // Weights spread over every bit pass of the sort, with repeats.
    Painted image({"aaaa", "aaaa"}, {{'a', {0, 0, 0}}});
    std::vector<GraphEdge> edges;
    // A fixed start value and unsigned arithmetic, which wraps by definition, give the same
    // weights on each run.
    uint32_t state = 7;
    for (int32_t k = 0; k < 500; ++k) {
        state = state * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly, so the weights run from 0 to just
        // under 256 without rounding. Every seventh edge weighs 3 to supply repeats.
        const float weight = k % 7 == 0 ? 3.0f : static_cast<float>(state >> 8) / 65536.0f;
        // The end points need not be neighbours in the picture; the merge only requires indices of
        // its 8 pixels.
        edges.push_back({weight, k % 8, (k + 1) % 8});
    }
    std::vector<float> expected;
    for (const GraphEdge& e : edges)
        expected.push_back(e.weight);
    std::sort(expected.begin(), expected.end());

    // The call sorts the caller's array in place, which is what the loop below reads. With c = 0
    // the thresholds are 0, so a positive weight joins nothing.
    SegmentForest* forest = mergeEdgesByThreshold(&image.image, int32_t(edges.size()), edges.data(), 0.0f);
    for (size_t k = 0; k < edges.size(); ++k)
        ASSERT_EQ(edges[k].weight, expected[k]) << k;
    EXPECT_EQ(forest->count, 8); // no weight is 0
    destroySegmentForest(forest);
    delete forest;
}

TEST(Segmentation, PixelGraphMergesAsTheSortedEdgesDo)
{
    // A picture of few grey levels has many equal weights; with minimum size
    // 1 the segmentation is the threshold merging of the pixel graph's edges
    // (right, down, down-right and up-right of each pixel in row-major order).
    constexpr int32_t kWidth = 23, kHeight = 17;
    GridImage image{};
    initRgbGridImage(&image, kWidth, kHeight, 1);
    uint32_t state = 11;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            state = state * 1664525u + 1013904223u;
            uint8_t* p = rgbPixel(&image, x, y);
            // Each channel takes two different bits of the state and becomes 0, 20, 40 or 60.
            for (int32_t k = 0; k < 3; ++k)
                p[k] = static_cast<uint8_t>(((state >> (8 + 4 * k)) % 4) * 20);
        }
    }
    std::vector<GraphEdge> edges = pixelGraphEdges(image);
    for (float c : {0.0f, 30.0f, 150.0f}) {
        // The first call leaves the edges sorted, so the later values of c start from that list.
        // Equal weights must keep their relative order for the results to go on matching.
        SegmentForest* expected = mergeEdgesByThreshold(&image, int32_t(edges.size()), edges.data(), c);
        Segmented s(&image, c, 1);
        ASSERT_EQ(s.count, expected->count) << c;
        for (int32_t i = 0; i < kWidth * kHeight; ++i) {
            // The threshold merge may leave chains of parents, so the root has to be searched for;
            // the forest of the full segmentation is flat and one step is enough.
            const SegmentElement& want = expected->elements[findSegmentRoot(expected, i)];
            const SegmentElement& got = s.forest->elements[s.forest->elements[i].parent];
            ASSERT_EQ(got.size, want.size) << c << " " << i;
            ASSERT_EQ(got.rank, want.rank) << c << " " << i;
            for (int32_t k = 0; k < 3; ++k)
                ASSERT_EQ(got.colorSum[k], want.colorSum[k]) << c << " " << i;
        }
        destroySegmentForest(expected);
        delete expected;
    }
    freeRgbGridImage(&image);
}

// The segmentation as the header states it, written plainly: the pixel
// graph's edges stably sorted by weight, merged within both thresholds by a
// union by rank that walks the parents, then every component smaller than
// the minimum size joined across its lightest remaining edge.
struct PlainSegmentation {
    std::vector<int32_t> parent, rank, size;
    std::vector<std::array<float, 3>> sums;
    int32_t count = 0;

    PlainSegmentation(const GridImage& image, float c, int32_t minSize)
    {
        const int32_t n = image.width * image.height;
        const auto* pixels = static_cast<const uint8_t*>(image.pixels);
        for (int32_t i = 0; i < n; ++i) {
            parent.push_back(i);
            rank.push_back(0);
            size.push_back(1);
            sums.push_back({float(pixels[3 * i]), float(pixels[3 * i + 1]), float(pixels[3 * i + 2])});
        }
        count = n;
        std::vector<GraphEdge> edges = pixelGraphEdges(image);
        std::stable_sort(
            edges.begin(), edges.end(), [](const GraphEdge& p, const GraphEdge& q) { return p.weight < q.weight; });
        // Indexed by root. The entry of an element that lost a union goes stale, which does no
        // harm because lookups go through root().
        std::vector<float> threshold(static_cast<size_t>(n), c);
        for (const GraphEdge& e : edges) {
            const int32_t a = root(e.a), b = root(e.b);
            if (a != b && e.weight <= threshold[a] && e.weight <= threshold[b]) {
                // join() has already added the sizes, so c is divided by the size of the merged
                // component. Weight 10, c = 30 and a merged size of 3 give a threshold of 20.
                const int32_t r = join(a, b);
                threshold[r] = e.weight + c / float(size[r]);
            }
        }
        // Walks the same sorted list again. Edges inside a component are skipped because both ends
        // have one root, so the first edge that leaves a small component is its lightest.
        for (const GraphEdge& e : edges) {
            const int32_t a = root(e.a), b = root(e.b);
            if (a != b && (size[a] < minSize || size[b] < minSize))
                join(a, b);
        }
    }
    int32_t root(int32_t x) const
    {
        while (parent[x] != x)
            x = parent[x];
        return x;
    }
    int32_t join(int32_t a, int32_t b)
    {
        // After the swap b has the higher or equal rank and becomes the root; on a tie the second
        // argument wins. The order of the arguments therefore matters for matching parents.
        if (rank[a] > rank[b])
            std::swap(a, b);
        parent[a] = b;
        size[b] += size[a];
        for (int32_t k = 0; k < 3; ++k)
            sums[b][k] += sums[a][k];
        // A tree grows deeper only when two of equal rank meet. The loser's rank, size and sums
        // stay as they were, and the test compares those leftovers too.
        if (rank[a] == rank[b])
            rank[b] += 1;
        count -= 1;
        return b;
    }
};

TEST(Segmentation, MatchesThePlainMergingElementForElement)
{
    // Pictures with many equal weights (few levels), with large flat parts
    // and slow ramps (long runs of merges into big components), and noise
    // (many small components left for the last pass).
    struct Picture {
        const char* name;
        int32_t width, height;
        uint8_t (*value)(int32_t x, int32_t y, int32_t k, uint32_t noise);
    };
    const Picture pictures[] = {
        {"few levels", 23, 17, [](int32_t, int32_t, int32_t, uint32_t noise) { return uint8_t(noise % 4 * 20); }},
        {"flat block on ramps", 40, 31,
            [](int32_t x, int32_t y, int32_t k, uint32_t noise) {
                if (x > 8 && x < 30 && y > 5 && y < 20)
                    return uint8_t(k == 2 ? 250 : 10);
                // The largest value is 117 + 60 + 40 + 8 = 225, so the ramps never wrap around at
                // 256.
                return uint8_t(3 * x + 2 * y + k * 20 + noise % 9);
            }},
        {"noise", 33, 29, [](int32_t, int32_t, int32_t, uint32_t noise) { return uint8_t(noise); }},
    };
    struct Parameters {
        float c;
        int32_t minSize;
    };
    const Parameters parameters[] = {{0.0f, 1}, {0.0f, 2}, {35.0f, 2}, {70.0f, 5}, {200.0f, 2}, {1000.0f, 3}};
    for (const Picture& picture : pictures) {
        GridImage image{};
        initRgbGridImage(&image, picture.width, picture.height, 1);
        uint32_t state = 17;
        for (int32_t y = 0; y < picture.height; ++y) {
            for (int32_t x = 0; x < picture.width; ++x) {
                for (int32_t k = 0; k < 3; ++k) {
                    // The state advances once per channel, and its top byte serves as the noise,
                    // so the three channels differ.
                    state = state * 1664525u + 1013904223u;
                    rgbPixel(&image, x, y)[k] = picture.value(x, y, k, state >> 24);
                }
            }
        }
        for (const Parameters& p : parameters) {
            const PlainSegmentation want(image, p.c, p.minSize);
            Segmented got(&image, p.c, p.minSize);
            std::vector<int32_t> roots(static_cast<size_t>(picture.width * picture.height), -1);
            segmentRgbRoots(&image, p.c, p.minSize, roots.data());
            const std::string name =
                std::string(picture.name) + " c " + std::to_string(p.c) + " minimum size " + std::to_string(p.minSize);
            ASSERT_EQ(got.count, want.count) << name;
            for (int32_t i = 0; i < picture.width * picture.height; ++i) {
                const SegmentElement& e = got.forest->elements[i];
                const int32_t r = want.root(i);
                // Comparing parents checks which element became the root, not just how the pixels
                // are grouped. It would show a different order of unions even where the components
                // agree.
                ASSERT_EQ(e.parent, r) << name << " pixel " << i;
                ASSERT_EQ(roots[i], r) << name << " pixel " << i;
                ASSERT_EQ(e.rank, want.rank[i]) << name << " pixel " << i;
                ASSERT_EQ(e.size, want.size[i]) << name << " pixel " << i;
                for (int32_t k = 0; k < 3; ++k) {
                    // Exact comparison of floats works because the sums are whole numbers: the
                    // largest picture has 1240 pixels, so a sum is at most 316200, far below the
                    // 2^24 up to which floats hold each integer.
                    ASSERT_EQ(e.colorSum[k], want.sums[i][k]) << name << " pixel " << i;
                    const auto mean = static_cast<uint8_t>(want.sums[r][k] / float(want.size[r]));
                    ASSERT_EQ(got.color(i % picture.width, i / picture.width)[k], mean) << name << " pixel " << i;
                }
            }
        }
        freeRgbGridImage(&image);
    }
}

TEST(Segmentation, DegenerateShapes)
{
    struct Case {
        int32_t width, height, count;
    };
    // The zero-filled pixels are equal, so a line of five merges through its edges of weight 0. A
    // single pixel is below the minimum size of 2 but has no edge to join across, and the empty
    // image has no component.
    for (Case c : {Case{0, 0, 0}, Case{1, 1, 1}, Case{1, 5, 1}, Case{5, 1, 1}}) {
        GridImage image{};
        initRgbGridImage(&image, c.width, c.height, 1);
        {
            Segmented s(&image, 1.0f, 2);
            EXPECT_EQ(s.count, c.count) << c.width << "x" << c.height;
            EXPECT_EQ(s.painted->width, c.width);
            EXPECT_EQ(s.painted->height, c.height);
        }
        freeRgbGridImage(&image);
    }
}

TEST(Segmentation, FloatGridImageCopy)
{
    GridImage image{};
    initFloatGridImage(&image, 3, 2, 1);
    EXPECT_EQ(*floatPixel(&image, 2, 1), 0.0f);
    *floatPixel(&image, 2, 1) = 7.5f;
    GridImage* copy = copyFloatGridImage(&image);
    EXPECT_EQ(copy->width, 3);
    EXPECT_EQ(*floatPixel(copy, 2, 1), 7.5f);
    // Separate pixel blocks are needed because both images are released below.
    EXPECT_NE(copy->pixels, image.pixels);
    freeFloatGridImage(copy);
    delete copy;
    freeFloatGridImage(&image);
}

} // namespace
} // namespace engine
