#pragma once

#include <cstdint>

// Graph-based colour segmentation of small RGB images.
//
// The pixels form an 8-connected graph whose edges weigh the colour distance
// of their two pixels. Edges are merged lightest first while a weight stays
// within both components' adaptive thresholds (internal difference plus
// c / size), with union by rank; a last pass lets every component smaller
// than the minimum size join its neighbour across its lightest remaining
// edge. No pre-smoothing is done. Every component keeps the sums of its
// pixels' colours, and the result image paints each pixel with the
// (truncated) mean colour of its component.
//
// The disjoint-set elements also carry the seed counters and vote slots that
// the trimap classification (trimap.h) fills later.
namespace engine {

// Bytes of one RGB pixel.
constexpr int32_t kRgbBytes = 3;

// A two-dimensional image of either RGB pixels (three bytes, channels in the
// order the caller filled them) or float pixels; the owner knows which.
// Create the record with new, fill it with initRgbGridImage or
// initFloatGridImage, release it with the matching free function and delete.
struct GridImage {
    void* pixels; // width x height pixels, row-major (new[] of uint8_t or float)
    void** rows;  // rows[y] = start of row y inside pixels (new[])
    int32_t width;
    int32_t height;
};

// Edge of the pixel graph between pixels a and b (index y * width + x).
struct GraphEdge {
    float weight;
    int32_t a;
    int32_t b;
};

// Slots of SegmentElement::seedCounts and SegmentElement::votes.
constexpr int32_t kSegmentSlotBackground = 0;
constexpr int32_t kSegmentSlotUnknown = 1;
constexpr int32_t kSegmentSlotForeground = 2;
constexpr int32_t kSegmentSlotCount = 8;

// Disjoint-set element of one pixel. size and colorSum are meaningful at a
// root.
struct SegmentElement {
    int32_t rank;
    int32_t parent;
    int32_t size;
    float colorSum[3];
    uint8_t randomColor[3];
    int32_t seedCounts[kSegmentSlotCount]; // start 0
    int32_t votes[kSegmentSlotCount];      // start -1
};

// The disjoint-set forest over the pixels of one image; element i belongs to
// pixel i. count is the current number of components. Create with new and
// initSegmentForest; release with destroySegmentForest and delete.
struct SegmentForest {
    SegmentElement* elements;
    int32_t count;
};

// RGB pixel (x, y) of an image made by initRgbGridImage.
inline uint8_t* rgbPixel(const GridImage* image, int32_t x, int32_t y)
{
    return static_cast<uint8_t*>(image->rows[y]) + kRgbBytes * x;
}

// Float pixel (x, y) of an image made by initFloatGridImage.
inline float* floatPixel(const GridImage* image, int32_t x, int32_t y)
{
    return static_cast<float*>(image->rows[y]) + x;
}

// Sets the size and allocates width x height RGB pixels and the row table;
// the pixels are zero when zeroFill is nonzero. Negative sizes count as 0.
void initRgbGridImage(GridImage* image, int32_t width, int32_t height, int32_t zeroFill);

// The same with one float per pixel.
void initFloatGridImage(GridImage* image, int32_t width, int32_t height, int32_t zeroFill);

// Release the pixel block and the row table; the caller then deletes the record.
void freeRgbGridImage(GridImage* image);
void freeFloatGridImage(GridImage* image);

// A new float image record of the same size holding a copy of the pixels.
GridImage* copyFloatGridImage(const GridImage* image);

// Follows the parents from x to its root r, re-points x directly at r (only
// x) and returns r.
int32_t findSegmentRoot(SegmentForest* forest, int32_t x);

// Fills a forest with one component per pixel of the RGB image: rank 0,
// parent itself, size 1, colorSum the pixel's channels, randomColor the low
// bytes of three successive randInt() draws (3 x width x height draws in
// all), seed counts 0 and votes -1; count = width x height.
void initSegmentForest(SegmentForest* forest, const GridImage* image);

// Unites the distinct roots a and b by rank: the root of higher rank (b on a
// tie, whose rank then grows by one) takes the other's size and colour sums.
// count drops by one.
void joinSegments(SegmentForest* forest, int32_t a, int32_t b);

// Sorts the edges by ascending weight (in place; weights are non-negative, as
// colour distances are) and returns a new forest in
// which every edge whose weight is within both of its components'
// thresholds has joined them; a component's threshold starts at c and
// becomes weight + c / size after each union.
SegmentForest* mergeEdgesByThreshold(const GridImage* image, int32_t edgeCount, GraphEdge* edges, float c);

// Segments an RGB image (smoothing is accepted and ignored; the recognition
// stages pass minSize 2).
// ensures: returns a new RGB image of the same size with every pixel painted
//   in its component's mean colour (truncated); *count = the number of
//   components; *forest = a new forest in which every pixel's parent is its
//   root. The caller releases the image with freeRgbGridImage and delete and
//   the forest with destroySegmentForest and delete. The input is unchanged.
//   Draws 3 x width x height values from the engine's random sequence.
GridImage* segmentRgbImage(
    const GridImage* image, float smoothing, float c, int32_t minSize, int32_t* count, SegmentForest** forest);

// Segments as segmentRgbImage does, for a caller that needs only the
// components: roots[i] = the root of pixel i in the forest segmentRgbImage
// would return. Paints no image and keeps no forest, but draws the same
// 3 x width x height values from the engine's random sequence, so that every
// later draw is the same.
// requires: roots holds width x height values.
void segmentRgbRoots(const GridImage* image, float c, int32_t minSize, int32_t* roots);

// Releases the element array; the caller then deletes the record.
void destroySegmentForest(SegmentForest* forest);

} // namespace engine
