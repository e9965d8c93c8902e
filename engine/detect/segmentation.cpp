#include "engine/detect/segmentation.h"

#include "engine/detect/pixel_ops.h"
#include "engine/detect/random.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace engine {

namespace {

// Most edges a pixel contributes: right, down, down-right, up-right.
constexpr int32_t kEdgesPerPixel = 4;

// The random colours' draws are taken a run of elements at a time (one lock
// a run), in the order of one draw per channel and element.
constexpr int32_t kRunElements = 512;

int32_t pixelCount(const GridImage* image)
{
    return image->width * image->height;
}

template<typename Pixel>
void initGridImage(GridImage* image, int32_t width, int32_t height, int32_t zeroFill, int32_t perPixel)
{
    image->width = width > 0 ? width : 0;
    image->height = height > 0 ? height : 0;
    size_t rowLength = static_cast<size_t>(image->width) * perPixel;
    auto* pixels = zeroFill ? new Pixel[rowLength * image->height]() : new Pixel[rowLength * image->height];
    auto** rows = new void*[image->height];
    for (int32_t y = 0; y < image->height; ++y)
        rows[y] = pixels + rowLength * y;
    image->pixels = pixels;
    image->rows = rows;
}

template<typename Pixel>
void freeGridImage(GridImage* image)
{
    delete[] static_cast<Pixel*>(image->pixels);
    delete[] image->rows;
    image->pixels = nullptr;
    image->rows = nullptr;
}

uint32_t squaredColorDistance(const uint8_t* p, const uint8_t* q)
{
    const int32_t d0 = p[0] - q[0];
    const int32_t d1 = p[1] - q[1];
    const int32_t d2 = p[2] - q[2];
    return static_cast<uint32_t>(d0 * d0 + d1 * d1 + d2 * d2);
}

// The pixel graph's edges, each packed in 64 bits: in the low word the
// edge's number 4 i + d, of pixel i (fewer than 2^30 pixels) and direction
// d (0 right, 1 down, 2 down-right, 3 up-right neighbour); in the high word
// the squared colour distance of the two pixels (an integer below 2^18)
// while the edges are sorted, its square root's bits (the weight) after.
class PixelGraph {
public:
    explicit PixelGraph(const GridImage* image)
        : m_steps{1, image->width, image->width + 1, 1 - image->width}
        , m_edges(new uint64_t[static_cast<size_t>(kEdgesPerPixel) * pixelCount(image)])
    {
        build(image);
        sort();
    }

    int32_t count() const { return m_count; }

    // The k-th lightest edge.
    GraphEdge at(int32_t k) const
    {
        const uint64_t edge = m_edges[k];
        const auto number = static_cast<uint32_t>(edge);
        const auto a = static_cast<int32_t>(number >> 2);
        return {std::bit_cast<float>(static_cast<uint32_t>(edge >> 32)), a, a + m_steps[number & 3]};
    }

private:
    static constexpr int32_t kRadixBits = 9;
    static constexpr int32_t kBuckets = 1 << kRadixBits;
    static constexpr uint32_t kMask = kBuckets - 1;

    static uint64_t pack(uint32_t key, int32_t i, uint32_t direction)
    {
        return static_cast<uint64_t>(key) << 32 | (static_cast<uint32_t>(i) << 2 | direction);
    }

    // Writes the edges of the 8-connected pixel graph, each pixel in
    // row-major order with its right, down, down-right and up-right
    // neighbour where they exist, so that their numbers ascend, and counts
    // the keys' two 9-bit digits.
    void build(const GridImage* image)
    {
        const int32_t w = image->width;
        const int32_t h = image->height;
        uint64_t* edges = m_edges.get();
        int32_t count = 0;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const int32_t i = y * w + x;
                const uint8_t* p = rgbPixel(image, x, y);
                if (x < w - 1)
                    edges[count++] = pack(squaredColorDistance(p, rgbPixel(image, x + 1, y)), i, 0);
                if (y < h - 1)
                    edges[count++] = pack(squaredColorDistance(p, rgbPixel(image, x, y + 1)), i, 1);
                if (x < w - 1 && y < h - 1)
                    edges[count++] = pack(squaredColorDistance(p, rgbPixel(image, x + 1, y + 1)), i, 2);
                if (x < w - 1 && y > 0)
                    edges[count++] = pack(squaredColorDistance(p, rgbPixel(image, x + 1, y - 1)), i, 3);
            }
        }
        m_count = count;
        for (int32_t k = 0; k < count; ++k) {
            const auto key = static_cast<uint32_t>(edges[k] >> 32);
            m_low[key & kMask] += 1;
            m_high[key >> kRadixBits] += 1;
        }
    }

    // Sorts the edges by ascending weight, as sortEdgesByWeight orders them,
    // and puts the weight sqrt(key) in place of the key: the single-
    // precision colour distance of the two pixels, whose sum of squares is
    // exact. Distinct keys below 2^18 have distinct, increasing square
    // roots, so a stable sort of the keys (an LSD radix sort in two passes
    // of 9 bits) keeps equal weights in the order sortEdgesByWeight keeps
    // them.
    void sort()
    {
        int32_t lowStart = 0;
        int32_t highStart = 0;
        for (int32_t b = 0; b < kBuckets; ++b) {
            const int32_t lowSize = m_low[b];
            const int32_t highSize = m_high[b];
            m_low[b] = lowStart;
            m_high[b] = highStart;
            lowStart += lowSize;
            highStart += highSize;
        }
        const std::unique_ptr<uint64_t[]> byLow(new uint64_t[static_cast<size_t>(m_count)]);
        for (int32_t k = 0; k < m_count; ++k)
            byLow[m_low[(m_edges[k] >> 32) & kMask]++] = m_edges[k];
        for (int32_t k = 0; k < m_count; ++k) {
            const uint64_t edge = byLow[k];
            const auto key = static_cast<uint32_t>(edge >> 32);
            const uint64_t weight = std::bit_cast<uint32_t>(std::sqrt(static_cast<float>(key)));
            m_edges[m_high[key >> kRadixBits]++] = weight << 32 | static_cast<uint32_t>(edge);
        }
    }

    int32_t m_steps[kEdgesPerPixel]; // from pixel a to b, by direction
    std::unique_ptr<uint64_t[]> m_edges;
    int32_t m_count = 0;
    int32_t m_low[kBuckets] = {};
    int32_t m_high[kBuckets] = {};
};

// Sorts the edges by ascending weight: an LSD radix sort on the bits of the
// weights (non-negative floats order like their bit patterns), in passes of
// kRadixBits. Passes in which every edge falls into one bucket are skipped.
void sortEdgesByWeight(GraphEdge* edges, int32_t count)
{
    constexpr int32_t kRadixBits = 11;
    constexpr int32_t kBuckets = 1 << kRadixBits;
    constexpr int32_t kPasses = (32 + kRadixBits - 1) / kRadixBits;
    constexpr uint32_t kMask = kBuckets - 1;
    if (count < 2)
        return;

    int32_t histogram[kPasses][kBuckets] = {};
    for (int32_t k = 0; k < count; ++k) {
        const uint32_t key = std::bit_cast<uint32_t>(edges[k].weight);
        for (int32_t pass = 0; pass < kPasses; ++pass)
            histogram[pass][(key >> (pass * kRadixBits)) & kMask] += 1;
    }

    auto* scratch = new GraphEdge[count];
    GraphEdge* from = edges;
    GraphEdge* to = scratch;
    for (int32_t pass = 0; pass < kPasses; ++pass) {
        const int32_t shift = pass * kRadixBits;
        int32_t* slots = histogram[pass];
        if (slots[(std::bit_cast<uint32_t>(from[0].weight) >> shift) & kMask] == count)
            continue;
        int32_t start = 0;
        for (int32_t b = 0; b < kBuckets; ++b) {
            const int32_t size = slots[b];
            slots[b] = start;
            start += size;
        }
        for (int32_t k = 0; k < count; ++k)
            to[slots[(std::bit_cast<uint32_t>(from[k].weight) >> shift) & kMask]++] = from[k];
        std::swap(from, to);
    }
    if (from != edges)
        std::memcpy(edges, from, sizeof(GraphEdge) * static_cast<size_t>(count));
    delete[] scratch;
}

// The disjoint sets while edges merge. Every operation on the elements'
// rank, size and colour sums is the one the element functions below do. The
// members of a set are kept in a list and each carries its set's number, so
// that the lookups, which run for every edge, are one load each without a
// walk of varying length; the forest's elements, every one pointing at its
// root, are written once at the end. When two sets join, the members of the
// smaller one take the other's number (no element is renumbered more than
// log2 of the pixel count times).
class MergeSets {
public:
    explicit MergeSets(const GridImage* image)
        : m_set(static_cast<size_t>(pixelCount(image)))
        , m_next(m_set.size(), -1)
        , m_root(m_set.size())
        , m_last(m_set.size())
        , m_threshold(m_set.size())
        , m_nodes(m_set.size())
        , m_count(pixelCount(image))
    {
        const auto* pixels = static_cast<const uint8_t*>(image->pixels);
        for (int32_t i = 0; i < m_count; ++i) {
            m_set[i] = i;
            m_root[i] = i;
            m_last[i] = i;
            Node& node = m_nodes[i];
            node.rank = 0;
            node.size = 1;
            for (int32_t k = 0; k < kRgbBytes; ++k)
                node.colorSum[k] = static_cast<float>(pixels[kRgbBytes * i + k]);
        }
    }

    // The root of x, as findSegmentRoot finds it.
    int32_t root(int32_t x) const { return m_root[m_set[x]]; }

    // Merges the edges (sorted by weight; edges.at(k) gives weight, a and b)
    // whose weight is within both of their components' thresholds; a
    // threshold starts at c and becomes weight + c / size after each union.
    template<typename Edges>
    void mergeByThreshold(const Edges& edges, float c)
    {
        std::fill(m_threshold.begin(), m_threshold.end(), c);
        for (int32_t k = 0; k < edges.count(); ++k) {
            const GraphEdge edge = edges.at(k);
            const int32_t sa = m_set[edge.a];
            const int32_t sb = m_set[edge.b];
            // One branch instead of three: most edges join nothing, in no
            // order a predictor could learn.
            const int32_t joins = static_cast<int32_t>(sa != sb) &
                static_cast<int32_t>(edge.weight <= m_threshold[sa]) &
                static_cast<int32_t>(edge.weight <= m_threshold[sb]);
            if (joins != 0) {
                const int32_t s = unite(sa, sb);
                m_threshold[s] = edge.weight + c / static_cast<float>(m_nodes[m_root[s]].size);
            }
        }
    }

    // Lets every component smaller than minSize join the neighbour across
    // its lightest remaining edge (edges sorted by weight). Components only
    // grow, so the edges after the last small component has joined change
    // nothing and are not visited, and neither do edges between two pixels
    // whose components were not small to begin with.
    template<typename Edges>
    void absorbSmall(const Edges& edges, int32_t minSize)
    {
        const int32_t n = static_cast<int32_t>(m_set.size());
        std::vector<uint8_t> smallAtStart(static_cast<size_t>(n));
        int32_t small = 0;
        for (int32_t i = 0; i < n; ++i) {
            smallAtStart[i] = m_nodes[root(i)].size < minSize ? 1 : 0;
            small += root(i) == i ? smallAtStart[i] : 0;
        }
        for (int32_t k = 0; k < edges.count() && small > 0; ++k) {
            const GraphEdge edge = edges.at(k);
            if ((smallAtStart[edge.a] | smallAtStart[edge.b]) == 0)
                continue;
            const int32_t sa = m_set[edge.a];
            const int32_t sb = m_set[edge.b];
            const int32_t smallParts =
                (m_nodes[m_root[sa]].size < minSize ? 1 : 0) + (m_nodes[m_root[sb]].size < minSize ? 1 : 0);
            if (sa != sb && smallParts > 0)
                small -= smallParts - (m_nodes[m_root[unite(sa, sb)]].size < minSize ? 1 : 0);
        }
    }

    // Paints every pixel of `result` with its component's mean colour.
    void paintMeans(GridImage* result) const
    {
        const int32_t w = result->width;
        for (int32_t y = 0; y < result->height; ++y) {
            uint8_t* row = static_cast<uint8_t*>(result->rows[y]);
            for (int32_t x = 0; x < w; ++x) {
                const Node& r = m_nodes[root(y * w + x)];
                const float size = static_cast<float>(r.size);
                for (int32_t k = 0; k < kRgbBytes; ++k)
                    row[kRgbBytes * x + k] = truncToByte(r.colorSum[k] / size);
            }
        }
    }

    // roots[i] = the root of element i.
    void writeRoots(int32_t* roots) const
    {
        for (int32_t i = 0; i < static_cast<int32_t>(m_set.size()); ++i)
            roots[i] = root(i);
    }

    // A new forest holding the sets, every element pointing at its root,
    // with initSegmentForest's random colours, seed counts and votes.
    SegmentForest* toForest() const
    {
        const int32_t n = static_cast<int32_t>(m_set.size());
        auto* forest = new SegmentForest;
        forest->elements = new SegmentElement[n];
        forest->count = m_count;
        int32_t draws[kRunElements * kRgbBytes];
        for (int32_t i = 0; i < n; ++i) {
            const int32_t inRun = i % kRunElements;
            if (inRun == 0)
                engineRandFill(draws, static_cast<size_t>(std::min(kRunElements, n - i)) * kRgbBytes);
            SegmentElement& e = forest->elements[i];
            const Node& node = m_nodes[i];
            e.rank = node.rank;
            e.parent = root(i);
            e.size = node.size;
            for (int32_t k = 0; k < kRgbBytes; ++k)
                e.colorSum[k] = node.colorSum[k];
            for (int32_t k = 0; k < kRgbBytes; ++k)
                e.randomColor[k] = static_cast<uint8_t>(draws[kRgbBytes * inRun + k]);
            for (int32_t s = 0; s < kSegmentSlotCount; ++s) {
                e.seedCounts[s] = 0;
                e.votes[s] = -1;
            }
        }
        return forest;
    }

private:
    struct Node {
        int32_t rank;
        int32_t size;
        float colorSum[3];
    };

    // As joinSegments on the roots a and b; returns the root that remains.
    int32_t join(int32_t a, int32_t b)
    {
        if (m_nodes[a].rank > m_nodes[b].rank)
            std::swap(a, b);
        Node& from = m_nodes[a];
        Node& to = m_nodes[b];
        to.size += from.size;
        for (int32_t k = 0; k < kRgbBytes; ++k)
            to.colorSum[k] += from.colorSum[k];
        if (from.rank == to.rank)
            to.rank += 1;
        m_count -= 1;
        return b;
    }

    // Joins the distinct sets sa and sb; returns the number of the set that
    // remains, whose root join chose.
    int32_t unite(int32_t sa, int32_t sb)
    {
        const int32_t ra = m_root[sa];
        const int32_t rb = m_root[sb];
        const bool keepA = m_nodes[ra].size >= m_nodes[rb].size;
        const int32_t kept = keepA ? sa : sb;
        const int32_t gone = keepA ? sb : sa;
        for (int32_t x = gone; x >= 0; x = m_next[x])
            m_set[x] = kept;
        m_next[m_last[kept]] = gone;
        m_last[kept] = m_last[gone];
        m_root[kept] = join(ra, rb);
        return kept;
    }

    std::vector<int32_t> m_set;  // the set number of each element
    std::vector<int32_t> m_next; // the next member of the element's set, -1 after the last
    // By set number: its root, its last member and its threshold. A set's
    // first member is the element of its number.
    std::vector<int32_t> m_root;
    std::vector<int32_t> m_last;
    std::vector<float> m_threshold;
    std::vector<Node> m_nodes;
    int32_t m_count;
};

// The edges of an array, in its order.
struct EdgeArray {
    const GraphEdge* edges;
    int32_t edgeCount;
    int32_t count() const { return edgeCount; }
    GraphEdge at(int32_t k) const { return edges[k]; }
};

// The sets of the pixel graph's edges merged by threshold c, and then the
// components smaller than minSize absorbed. The edge weights are taken on
// the unsmoothed channels.
MergeSets segmentSets(const GridImage* image, float c, int32_t minSize)
{
    const PixelGraph graph(image);
    MergeSets sets(image);
    sets.mergeByThreshold(graph, c);
    sets.absorbSmall(graph, minSize);
    return sets;
}

} // namespace

void initRgbGridImage(GridImage* image, int32_t width, int32_t height, int32_t zeroFill)
{
    initGridImage<uint8_t>(image, width, height, zeroFill, kRgbBytes);
}

void initFloatGridImage(GridImage* image, int32_t width, int32_t height, int32_t zeroFill)
{
    initGridImage<float>(image, width, height, zeroFill, 1);
}

void freeRgbGridImage(GridImage* image)
{
    freeGridImage<uint8_t>(image);
}

void freeFloatGridImage(GridImage* image)
{
    freeGridImage<float>(image);
}

GridImage* copyFloatGridImage(const GridImage* image)
{
    auto* copy = new GridImage;
    initFloatGridImage(copy, image->width, image->height, 0);
    std::memcpy(copy->pixels, image->pixels, sizeof(float) * static_cast<size_t>(pixelCount(image)));
    return copy;
}

int32_t findSegmentRoot(SegmentForest* forest, int32_t x)
{
    SegmentElement* e = forest->elements;
    int32_t r = x;
    while (e[r].parent != r)
        r = e[r].parent;
    e[x].parent = r;
    return r;
}

void initSegmentForest(SegmentForest* forest, const GridImage* image)
{
    SegmentForest* fresh = MergeSets(image).toForest();
    *forest = *fresh;
    delete fresh;
}

void joinSegments(SegmentForest* forest, int32_t a, int32_t b)
{
    SegmentElement* e = forest->elements;
    if (e[a].rank > e[b].rank)
        std::swap(a, b);
    // b is now the root of at least equal rank: a joins it.
    e[a].parent = b;
    e[b].size += e[a].size;
    for (int32_t k = 0; k < kRgbBytes; ++k)
        e[b].colorSum[k] += e[a].colorSum[k];
    if (e[a].rank == e[b].rank)
        e[b].rank += 1;
    forest->count -= 1;
}

SegmentForest* mergeEdgesByThreshold(const GridImage* image, int32_t edgeCount, GraphEdge* edges, float c)
{
    sortEdgesByWeight(edges, edgeCount);
    MergeSets sets(image);
    sets.mergeByThreshold(EdgeArray{edges, edgeCount}, c);
    return sets.toForest();
}

GridImage* segmentRgbImage(
    const GridImage* image, float /*smoothing*/, float c, int32_t minSize, int32_t* count, SegmentForest** forest)
{
    const MergeSets sets = segmentSets(image, c, minSize);
    auto* result = new GridImage;
    initRgbGridImage(result, image->width, image->height, 1);
    sets.paintMeans(result);
    *forest = sets.toForest();
    *count = (*forest)->count;
    return result;
}

void segmentRgbRoots(const GridImage* image, float c, int32_t minSize, int32_t* roots)
{
    segmentSets(image, c, minSize).writeRoots(roots);
    // The draws of the random colours that the forest would hold.
    int32_t draws[kRunElements * kRgbBytes];
    for (int32_t left = kRgbBytes * pixelCount(image); left > 0; left -= kRunElements * kRgbBytes)
        engineRandFill(draws, static_cast<size_t>(std::min(left, kRunElements * kRgbBytes)));
}

void destroySegmentForest(SegmentForest* forest)
{
    delete[] forest->elements;
    forest->elements = nullptr;
}

} // namespace engine
