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

// An edge of the pixel graph keyed by the squared colour distance of its
// pixels, an integer below 2^18; its weight is the key's square root.
struct KeyedEdge {
    uint32_t key;
    int32_t a;
    int32_t b;
};

uint32_t squaredColorDistance(const uint8_t* p, const uint8_t* q)
{
    const int32_t d0 = p[0] - q[0];
    const int32_t d1 = p[1] - q[1];
    const int32_t d2 = p[2] - q[2];
    return static_cast<uint32_t>(d0 * d0 + d1 * d1 + d2 * d2);
}

// Writes the edges of the 8-connected pixel graph, each pixel in row-major
// order with its right, down, down-right and up-right neighbour where they
// exist. Returns the edge count.
int32_t buildPixelGraph(const GridImage* image, KeyedEdge* edges)
{
    const int32_t w = image->width;
    const int32_t h = image->height;
    int32_t count = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const int32_t i = y * w + x;
            const uint8_t* p = rgbPixel(image, x, y);
            if (x < w - 1)
                edges[count++] = {squaredColorDistance(p, rgbPixel(image, x + 1, y)), i, i + 1};
            if (y < h - 1)
                edges[count++] = {squaredColorDistance(p, rgbPixel(image, x, y + 1)), i, i + w};
            if (x < w - 1 && y < h - 1)
                edges[count++] = {squaredColorDistance(p, rgbPixel(image, x + 1, y + 1)), i, i + w + 1};
            if (x < w - 1 && y > 0)
                edges[count++] = {squaredColorDistance(p, rgbPixel(image, x + 1, y - 1)), i, i - w + 1};
        }
    }
    return count;
}

// The pixel graph's edges in ascending order of weight, as sortEdgesByWeight
// orders them, with weight sqrt(key): the single-precision colour distance
// of the two pixels, whose sum of squares is exact. Distinct keys below
// 2^18 have distinct, increasing square roots, so a stable sort of the keys
// (an LSD radix sort in two passes of 9 bits) keeps equal weights in the
// order sortEdgesByWeight keeps them.
void sortPixelGraph(const KeyedEdge* edges, int32_t count, GraphEdge* sorted)
{
    constexpr int32_t kRadixBits = 9;
    constexpr int32_t kBuckets = 1 << kRadixBits;
    constexpr uint32_t kMask = kBuckets - 1;
    int32_t low[kBuckets] = {};
    int32_t high[kBuckets] = {};
    for (int32_t k = 0; k < count; ++k) {
        low[edges[k].key & kMask] += 1;
        high[edges[k].key >> kRadixBits] += 1;
    }
    int32_t lowStart = 0;
    int32_t highStart = 0;
    for (int32_t b = 0; b < kBuckets; ++b) {
        const int32_t lowSize = low[b];
        const int32_t highSize = high[b];
        low[b] = lowStart;
        high[b] = highStart;
        lowStart += lowSize;
        highStart += highSize;
    }
    const std::unique_ptr<KeyedEdge[]> byLow(new KeyedEdge[static_cast<size_t>(count)]);
    for (int32_t k = 0; k < count; ++k)
        byLow[low[edges[k].key & kMask]++] = edges[k];
    for (int32_t k = 0; k < count; ++k) {
        const KeyedEdge& e = byLow[k];
        sorted[high[e.key >> kRadixBits]++] = {std::sqrt(static_cast<float>(e.key)), e.a, e.b};
    }
}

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

// The disjoint sets while edges merge. The parents lie apart from the rest,
// so that the root searches, which run for every edge, walk a small array;
// the forest's elements are written once at the end. Every operation is the
// one the element functions below do on the same fields.
class MergeSets {
public:
    explicit MergeSets(const GridImage* image)
        : m_parent(static_cast<size_t>(pixelCount(image)))
        , m_nodes(m_parent.size())
        , m_count(pixelCount(image))
    {
        const auto* pixels = static_cast<const uint8_t*>(image->pixels);
        for (int32_t i = 0; i < m_count; ++i) {
            m_parent[i] = i;
            Node& node = m_nodes[i];
            node.rank = 0;
            node.size = 1;
            for (int32_t k = 0; k < kRgbBytes; ++k)
                node.colorSum[k] = static_cast<float>(pixels[kRgbBytes * i + k]);
        }
    }

    // As findSegmentRoot.
    int32_t root(int32_t x)
    {
        int32_t r = x;
        while (m_parent[r] != r)
            r = m_parent[r];
        m_parent[x] = r;
        return r;
    }

    // As joinSegments; returns the root that remains.
    int32_t join(int32_t a, int32_t b)
    {
        if (m_nodes[a].rank > m_nodes[b].rank)
            std::swap(a, b);
        Node& from = m_nodes[a];
        Node& to = m_nodes[b];
        m_parent[a] = b;
        to.size += from.size;
        for (int32_t k = 0; k < kRgbBytes; ++k)
            to.colorSum[k] += from.colorSum[k];
        if (from.rank == to.rank)
            to.rank += 1;
        m_count -= 1;
        return b;
    }

    // Merges the edges (sorted by weight) whose weight is within both of
    // their components' thresholds; a threshold starts at c and becomes
    // weight + c / size after each union.
    void mergeByThreshold(int32_t edgeCount, const GraphEdge* edges, float c)
    {
        for (Node& node : m_nodes)
            node.threshold = c;
        for (int32_t k = 0; k < edgeCount; ++k) {
            const GraphEdge& edge = edges[k];
            const int32_t ra = root(edge.a);
            const int32_t rb = root(edge.b);
            if (ra != rb && edge.weight <= m_nodes[ra].threshold && edge.weight <= m_nodes[rb].threshold) {
                const int32_t r = join(ra, rb);
                m_nodes[r].threshold = edge.weight + c / static_cast<float>(m_nodes[r].size);
            }
        }
    }

    // Lets every component smaller than minSize join the neighbour across
    // its lightest remaining edge (edges sorted by weight). Components only
    // grow, so the edges after the last small component has joined change
    // nothing and are not visited.
    void absorbSmall(int32_t edgeCount, const GraphEdge* edges, int32_t minSize)
    {
        int32_t small = 0;
        for (int32_t i = 0; i < static_cast<int32_t>(m_parent.size()); ++i)
            small += m_parent[i] == i && m_nodes[i].size < minSize ? 1 : 0;
        for (int32_t k = 0; k < edgeCount && small > 0; ++k) {
            const int32_t ra = root(edges[k].a);
            const int32_t rb = root(edges[k].b);
            const int32_t smallParts = (m_nodes[ra].size < minSize ? 1 : 0) + (m_nodes[rb].size < minSize ? 1 : 0);
            if (ra != rb && smallParts > 0)
                small -= smallParts - (m_nodes[join(ra, rb)].size < minSize ? 1 : 0);
        }
    }

    // Paints every pixel of `result` with its component's mean colour and
    // leaves every set pointing directly at its root.
    void paintMeans(GridImage* result)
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

    // A new forest holding the sets, with initSegmentForest's random colours,
    // seed counts and votes.
    SegmentForest* toForest() const
    {
        const int32_t n = static_cast<int32_t>(m_parent.size());
        auto* forest = new SegmentForest;
        forest->elements = new SegmentElement[n];
        forest->count = m_count;
        // The random colours' draws are taken a run of elements at a time
        // (one lock a run), in the order of one draw per channel and element.
        constexpr int32_t kRunElements = 512;
        int32_t draws[kRunElements * kRgbBytes];
        for (int32_t i = 0; i < n; ++i) {
            const int32_t inRun = i % kRunElements;
            if (inRun == 0)
                engineRandFill(draws, static_cast<size_t>(std::min(kRunElements, n - i)) * kRgbBytes);
            SegmentElement& e = forest->elements[i];
            const Node& node = m_nodes[i];
            e.rank = node.rank;
            e.parent = m_parent[i];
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
        float threshold;
        float colorSum[3];
    };
    std::vector<int32_t> m_parent;
    std::vector<Node> m_nodes;
    int32_t m_count;
};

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
    sets.mergeByThreshold(edgeCount, edges, c);
    return sets.toForest();
}

GridImage* segmentRgbImage(
    const GridImage* image, float /*smoothing*/, float c, int32_t minSize, int32_t* count, SegmentForest** forest)
{
    // The edge weights are taken on the unsmoothed channels.
    const size_t capacity = static_cast<size_t>(kEdgesPerPixel) * pixelCount(image);
    const std::unique_ptr<GraphEdge[]> edges(new GraphEdge[capacity]);
    int32_t edgeCount = 0;
    {
        const std::unique_ptr<KeyedEdge[]> keyed(new KeyedEdge[capacity]);
        edgeCount = buildPixelGraph(image, keyed.get());
        sortPixelGraph(keyed.get(), edgeCount, edges.get());
    }
    MergeSets sets(image);
    sets.mergeByThreshold(edgeCount, edges.get(), c);
    sets.absorbSmall(edgeCount, edges.get(), minSize);

    auto* result = new GridImage;
    initRgbGridImage(result, image->width, image->height, 1);
    sets.paintMeans(result);
    *forest = sets.toForest();
    *count = (*forest)->count;
    return result;
}

void destroySegmentForest(SegmentForest* forest)
{
    delete[] forest->elements;
    forest->elements = nullptr;
}

} // namespace engine
