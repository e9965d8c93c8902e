#include "engine/detect/segmentation.h"

#include "engine/detect/pixel_ops.h"
#include "engine/detect/random.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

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

// Colour distance of two RGB pixels in single precision.
float colorDistance(const uint8_t* p, const uint8_t* q)
{
    float d0 = static_cast<float>(p[0]) - static_cast<float>(q[0]);
    float d1 = static_cast<float>(p[1]) - static_cast<float>(q[1]);
    float d2 = static_cast<float>(p[2]) - static_cast<float>(q[2]);
    return std::sqrt((d0 * d0 + d1 * d1) + d2 * d2);
}

// Writes the edges of the 8-connected pixel graph, each pixel in row-major
// order with its right, down, down-right and up-right neighbour where they
// exist. Returns the edge count.
int32_t buildPixelGraph(const GridImage* image, GraphEdge* edges)
{
    const int32_t w = image->width;
    const int32_t h = image->height;
    int32_t count = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const int32_t i = y * w + x;
            const uint8_t* p = rgbPixel(image, x, y);
            if (x < w - 1)
                edges[count++] = {colorDistance(p, rgbPixel(image, x + 1, y)), i, i + 1};
            if (y < h - 1)
                edges[count++] = {colorDistance(p, rgbPixel(image, x, y + 1)), i, i + w};
            if (x < w - 1 && y < h - 1)
                edges[count++] = {colorDistance(p, rgbPixel(image, x + 1, y + 1)), i, i + w + 1};
            if (x < w - 1 && y > 0)
                edges[count++] = {colorDistance(p, rgbPixel(image, x + 1, y - 1)), i, i - w + 1};
        }
    }
    return count;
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

// Lets every component smaller than minSize join the neighbour across its
// lightest remaining edge (edges sorted by weight).
void absorbSmallSegments(SegmentForest* forest, int32_t edgeCount, const GraphEdge* edges, int32_t minSize)
{
    const SegmentElement* e = forest->elements;
    for (int32_t k = 0; k < edgeCount; ++k) {
        int32_t ra = findSegmentRoot(forest, edges[k].a);
        int32_t rb = findSegmentRoot(forest, edges[k].b);
        if (ra != rb && (e[ra].size < minSize || e[rb].size < minSize))
            joinSegments(forest, ra, rb);
    }
}

// Paints every pixel of `result` with its component's mean colour and
// leaves every element pointing directly at its root.
void paintSegmentMeans(SegmentForest* forest, GridImage* result)
{
    const int32_t w = result->width;
    for (int32_t y = 0; y < result->height; ++y) {
        uint8_t* row = static_cast<uint8_t*>(result->rows[y]);
        for (int32_t x = 0; x < w; ++x) {
            const SegmentElement& root = forest->elements[findSegmentRoot(forest, y * w + x)];
            const float size = static_cast<float>(root.size);
            for (int32_t k = 0; k < kRgbBytes; ++k)
                row[kRgbBytes * x + k] = truncToByte(root.colorSum[k] / size);
        }
    }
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
    const int32_t n = pixelCount(image);
    forest->elements = new SegmentElement[n];
    forest->count = n;
    const auto* pixels = static_cast<const uint8_t*>(image->pixels);
    // The random colours' draws are taken a run of elements at a time (one
    // lock a run), in the order of one draw per channel and element.
    constexpr int32_t kRunElements = 512;
    int32_t draws[kRunElements * kRgbBytes];
    for (int32_t i = 0; i < n; ++i) {
        const int32_t inRun = i % kRunElements;
        if (inRun == 0)
            engineRandFill(draws, static_cast<size_t>(std::min(kRunElements, n - i)) * kRgbBytes);
        SegmentElement& e = forest->elements[i];
        e.rank = 0;
        e.parent = i;
        e.size = 1;
        for (int32_t k = 0; k < kRgbBytes; ++k)
            e.colorSum[k] = static_cast<float>(pixels[kRgbBytes * i + k]);
        for (int32_t k = 0; k < kRgbBytes; ++k)
            e.randomColor[k] = static_cast<uint8_t>(draws[kRgbBytes * inRun + k]);
        for (int32_t s = 0; s < kSegmentSlotCount; ++s) {
            e.seedCounts[s] = 0;
            e.votes[s] = -1;
        }
    }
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
    auto* forest = new SegmentForest;
    initSegmentForest(forest, image);

    const int32_t n = pixelCount(image);
    auto* threshold = new float[n];
    std::fill(threshold, threshold + n, c);
    const SegmentElement* e = forest->elements;
    for (int32_t k = 0; k < edgeCount; ++k) {
        const GraphEdge& edge = edges[k];
        int32_t ra = findSegmentRoot(forest, edge.a);
        int32_t rb = findSegmentRoot(forest, edge.b);
        if (ra != rb && edge.weight <= threshold[ra] && edge.weight <= threshold[rb]) {
            joinSegments(forest, ra, rb);
            int32_t r = findSegmentRoot(forest, ra);
            threshold[r] = edge.weight + c / static_cast<float>(e[r].size);
        }
    }
    delete[] threshold;
    return forest;
}

GridImage* segmentRgbImage(
    const GridImage* image, float /*smoothing*/, float c, int32_t minSize, int32_t* count, SegmentForest** forest)
{
    // The edge weights are taken on the unsmoothed channels.
    auto* edges = new GraphEdge[static_cast<size_t>(kEdgesPerPixel) * pixelCount(image)];
    int32_t edgeCount = buildPixelGraph(image, edges);
    SegmentForest* merged = mergeEdgesByThreshold(image, edgeCount, edges, c);
    absorbSmallSegments(merged, edgeCount, edges, minSize);
    delete[] edges;

    auto* result = new GridImage;
    initRgbGridImage(result, image->width, image->height, 1);
    paintSegmentMeans(merged, result);
    *count = merged->count;
    *forest = merged;
    return result;
}

void destroySegmentForest(SegmentForest* forest)
{
    delete[] forest->elements;
    forest->elements = nullptr;
}

} // namespace engine
