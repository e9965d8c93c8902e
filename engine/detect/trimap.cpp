/*
 * Turns a segmented image and per-pixel seeds into a trimap of background, unknown and foreground,
 * and refines it by component and by region. Seeds are first counted at each component's root to
 * label it, and the component map written there lets neighbouring pixels vote on what stayed
 * unknown. Components can then be gathered into region records with pixel lists, mean position and
 * colour statistics. These start as unknown, so labels must be copied in from a trimap before the
 * relabelling steps, which change the records and not the trimap.
 */
#include "engine/detect/trimap.h"

#include "engine/detect/color_stats.h"
#include "engine/detect/image_helpers.h"

#include <cstdlib>
#include <new>

namespace engine {

namespace {

constexpr int32_t kChannelCount = 3;
// Histogram bins: the high four bits of each channel, channel 0 most
// significant.
constexpr int32_t kLevelShift = 4;
constexpr int32_t kTopLevel = 15;
constexpr int32_t kChannelBinStep[kChannelCount] = {256, 16, 1};

template<typename T>
T* allocArray(size_t count)
{
    // A count of 0 still asks for one element, so a null result means failure and nothing else. No
    // constructors run, and the block is released with std::free.
    void* block = std::malloc(sizeof(T) * (count > 0 ? count : 1));
    if (!block)
        throw std::bad_alloc();
    return static_cast<T*>(block);
}

// Zeroes the background, unknown and foreground slots of an element's
// seed counts or votes.
void clearClassSlots(int32_t* slots)
{
    // Forest elements start with votes of -1, so these slots must be cleared before anything is
    // added to them. The remaining slots are left alone.
    slots[kSegmentSlotBackground] = 0;
    slots[kSegmentSlotUnknown] = 0;
    slots[kSegmentSlotForeground] = 0;
}

int32_t seedSlot(uint8_t seed)
{
    if (seed == kTrimapBackground)
        return kSegmentSlotBackground;
    if (seed == kTrimapUnknown)
        return kSegmentSlotUnknown;
    // Any seed value other than the background and unknown ones counts as foreground.
    return kSegmentSlotForeground;
}

// Label of a component from its seed counts.
uint8_t seedLabel(const SegmentElement& root)
{
    int32_t background = root.seedCounts[kSegmentSlotBackground];
    int32_t foreground = root.seedCounts[kSegmentSlotForeground];
    // One foreground seed is enough to make the component foreground, unless background seeds
    // outnumber it by more than the allowed ratio. The ratio is a float: 5 background and 2
    // foreground seeds give 2.5, not 2. Unknown seeds have no influence, and a component with
    // neither kind stays unknown.
    if (foreground >= 1) {
        bool outvoted =
            background >= 1 && static_cast<float>(background) / static_cast<float>(foreground) > kSeedBackgroundShare;
        return outvoted ? kTrimapBackground : kTrimapForeground;
    }
    return background >= 1 ? kTrimapBackground : kTrimapUnknown;
}

// True when more than kVoteMajority of `total` is `part`.
bool isMajority(int32_t part, int32_t total)
{
    // The comparison is strict, so a share equal to the limit is no majority. Callers rule out a
    // total of 0 first.
    return static_cast<float>(part) / static_cast<float>(total) > kVoteMajority;
}

// Indices of the left, right, upper and lower neighbours of pixel (x, y);
// -1 where the image ends.
struct FourNeighbors {
    int32_t index[4];
};

FourNeighbors fourNeighbors(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const int32_t i = y * width + x;
    // In an image 4 wide and 3 high, pixel (0, 1) has index 4 and gives -1, 5, 0 and 8.
    return {{x > 0 ? i - 1 : -1, x < width - 1 ? i + 1 : -1, y > 0 ? i - width : -1, y < height - 1 ? i + width : -1}};
}

int32_t colorBin(const SegmentRegion* region)
{
    int32_t bin = 0;
    // A mean colour of (200, 100, 50) has levels 12, 6 and 3 and falls in bin 12 * 256 + 6 * 16 +
    // 3 = 3171. Means from 0 to 255 give bins 0 to 4095.
    for (int32_t k = 0; k < kChannelCount; ++k)
        bin += (static_cast<int32_t>(region->meanColor[k]) >> kLevelShift) * kChannelBinStep[k];
    return bin;
}

bool rowInRange(const SegmentRegion* region, int32_t rowMin, int32_t rowMax)
{
    // The mean row is truncated, so 10.9 counts as row 10; both limits are included.
    int32_t row = static_cast<int32_t>(region->meanY);
    return rowMin <= row && row <= rowMax;
}

// Shared body of the two histogram relabellings; `spread` also fills the
// bins one level away along each channel.
void relabelByHistogram(int32_t mode, int32_t fgRowMin, int32_t fgRowMax, int32_t unkRowMin, int32_t unkRowMax,
    int32_t count, SegmentRegion** regions, bool spread)
{
    // Counts foreground regions, each once whatever its size. The second loop asks only whether a
    // bin is empty.
    int32_t histogram[kHistogramBins] = {};
    for (int32_t k = 0; k < count; ++k) {
        const SegmentRegion* region = regions[k];
        if (region->label != kTrimapForeground || !rowInRange(region, fgRowMin, fgRowMax))
            continue;
        const int32_t bin = colorBin(region);
        histogram[bin] += 1;
        if (!spread)
            continue;
        for (int32_t c = 0; c < kChannelCount; ++c) {
            const int32_t level = static_cast<int32_t>(region->meanColor[c]) >> kLevelShift;
            // The end levels need these guards because a step past them would land in a bin of
            // another colour: level 15 of channel 2 plus one would carry into channel 1. Away from
            // the ends a region in bin 3171 also fills 2915, 3427, 3155, 3187, 3170 and 3172.
            if (level > 0)
                histogram[bin - kChannelBinStep[c]] += 1;
            if (level < kTopLevel)
                histogram[bin + kChannelBinStep[c]] += 1;
        }
    }
    // Runs after the histogram is complete, so a region turned foreground here does not attract
    // further ones. A negative mode sends unknown regions of unseen colour to the background; any
    // other mode turns those of seen colour into foreground. The rest stay unknown.
    for (int32_t k = 0; k < count; ++k) {
        SegmentRegion* region = regions[k];
        if (region->label != kTrimapUnknown || !rowInRange(region, unkRowMin, unkRowMax))
            continue;
        const bool seen = histogram[colorBin(region)] != 0;
        if (mode < 0 && !seen)
            region->label = kTrimapBackground;
        if (mode >= 0 && seen)
            region->label = kTrimapForeground;
    }
}

// Means and colour covariance of a filled region.
void summarizeRegion(SegmentRegion* region)
{
    // At least 1, because a region is created when its first pixel is met; the divisions below
    // depend on that.
    const int32_t n = region->size;
    // 64 bits are needed for large regions: the columns of a 2000 x 2000 region add up to
    // 3998000000, more than an int32_t holds.
    int64_t sumX = 0;
    int64_t sumY = 0;
    for (int32_t p = 0; p < n; ++p) {
        sumX += region->xs[p];
        sumY += region->ys[p];
    }
    region->meanX = static_cast<float>(sumX) / static_cast<float>(n);
    region->meanY = static_cast<float>(sumY) / static_cast<float>(n);
    float scatter[9];
    calcColorStats(scatter, region->meanColor, n, region->c0, region->c1, region->c2);
    for (int32_t k = 0; k < 9; ++k)
        region->covariance[k] = scatter[k] / static_cast<float>(n);
}

} // namespace

// Labels each component by its seeds and writes the label to its pixels in out. The root of each
// pixel goes to componentMap, which the neighbour vote needs later. The caller owns the returned
// image, which keeps the source colours of pixels that are not background and is black elsewhere.
GridImage* classifySegmentsBySeeds(
    const GridImage* image, const uint8_t* seeds, uint8_t* out, int32_t* componentMap, SegmentForest* forest)
{
    const int32_t width = image->width;
    const int32_t n = width * image->height;
    auto* result = new GridImage;
    initRgbGridImage(result, width, image->height, 1);

    SegmentElement* e = forest->elements;
    for (int32_t i = 0; i < n; ++i)
        clearClassSlots(e[i].seedCounts);
    for (int32_t i = 0; i < n; ++i) {
        // A root can have any position among its component's pixels, so the counts are complete
        // only after this loop. That is why the clearing before it and the labelling after it are
        // loops of their own.
        const int32_t r = findSegmentRoot(forest, i);
        componentMap[i] = r;
        e[r].seedCounts[seedSlot(seeds[i])] += 1;
    }

    const auto* source = static_cast<const uint8_t*>(image->pixels);
    auto* painted = static_cast<uint8_t*>(result->pixels);
    for (int32_t i = 0; i < n; ++i) {
        out[i] = seedLabel(e[componentMap[i]]);
        if (out[i] != kTrimapBackground)
            copyBytes(source + kRgbBytes * i, painted + kRgbBytes * i, kRgbBytes);
    }
    return result;
}

// Lets the pixels around a component's unknown pixels decide their label. Votes are collected at
// the root, so the unknown pixels of one component all get the same answer, while its already
// known pixels keep theirs. Reading from in and writing to out keeps the result independent of the
// scan order, so the two must be different arrays. The return value is 0 in all cases.
int32_t voteUnknownByNeighbors(
    int32_t width, int32_t height, const uint8_t* in, uint8_t* out, const int32_t* componentMap, SegmentForest* forest)
{
    const int32_t n = width * height;
    copyBytes(in, out, n);
    SegmentElement* e = forest->elements;
    for (int32_t i = 0; i < n; ++i)
        clearClassSlots(e[i].votes);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int32_t i = y * width + x;
            if (in[i] != kTrimapUnknown)
                continue;
            const int32_t r = componentMap[i];
            for (int32_t j : fourNeighbors(x, y, width, height).index) {
                if (j < 0)
                    continue;
                // A pixel votes once for each unknown neighbour of the component, so one touching
                // two of them counts twice. Values 127 to 253 are exactly those that v / 127 maps
                // to the unknown slot.
                const uint8_t v = in[j];
                // An unknown neighbour of the same component says nothing.
                if (v >= 127 && v <= 253 && componentMap[j] == r)
                    continue;
                // 0 votes background, 128 unknown, 255 foreground.
                e[r].votes[v / 127] += 1;
            }
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        if (in[i] != kTrimapUnknown)
            continue;
        const SegmentElement& root = e[componentMap[i]];
        const int32_t background = root.votes[kSegmentSlotBackground];
        const int32_t foreground = root.votes[kSegmentSlotForeground];
        // Unknown votes from other components enlarge the total and so make a majority harder to
        // reach. The total is 0 when no neighbour had anything to say, and the pixel then stays
        // unknown.
        const int32_t total = background + root.votes[kSegmentSlotUnknown] + foreground;
        if (total <= 0)
            continue;
        if (isMajority(foreground, total))
            out[i] = kTrimapForeground;
        else if (isMajority(background, total))
            out[i] = kTrimapBackground;
    }
    return 0;
}

// Gathers the components into regions, numbered in the order in which a row-major scan meets them,
// and writes each pixel's region index to regionMap. One pass counts the pixels, the block is then
// divided up, and a second pass fills it. The list is released with freeSegmentRegions; width and
// height must be those of the image.
int32_t buildSegmentRegions(const GridImage* image, SegmentForest* forest, SegmentRegion*** regions, int32_t* regionMap,
    int32_t width, int32_t height)
{
    const int32_t n = width * height;
    // Region index of each root element (-1: not met yet), and the pixel
    // count of each region.
    auto* regionOfRoot = allocArray<int32_t>(n);
    auto* sizes = allocArray<int32_t>(n);
    fillInts(-1, regionOfRoot, n);
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t r = findSegmentRoot(forest, i);
        int32_t k = regionOfRoot[r];
        if (k < 0) {
            k = regionOfRoot[r] = count++;
            sizes[k] = 0;
        }
        sizes[k] += 1;
        regionMap[i] = k;
    }

    // The list, its records and all their pixel arrays share one block, laid
    // out by alignment: pointers, records, int32 columns and rows, bytes.
    const size_t listBytes = sizeof(SegmentRegion*) * static_cast<size_t>(count);
    const size_t recordBytes = sizeof(SegmentRegion) * static_cast<size_t>(count);
    const size_t pixels = static_cast<size_t>(n);
    auto* block = allocArray<unsigned char>(listBytes + recordBytes + 2 * sizeof(int32_t) * pixels + 3 * pixels);
    auto** list = reinterpret_cast<SegmentRegion**>(block);
    auto* records = reinterpret_cast<SegmentRegion*>(block + listBytes);
    auto* columns = reinterpret_cast<int32_t*>(block + listBytes + recordBytes);
    int32_t* rows = columns + pixels;
    auto* channels = reinterpret_cast<uint8_t*>(rows + pixels);
    // Each region gets a consecutive slice of every pixel array, starting where the previous one
    // ends: sizes 3, 2 and 5 give offsets 0, 3 and 5. The sizes add up to the pixel count, so the
    // slices fill the arrays exactly.
    size_t offset = 0;
    for (int32_t k = 0; k < count; ++k) {
        SegmentRegion* region = &records[k];
        *region = SegmentRegion{};
        region->label = kTrimapUnknown;
        region->xs = columns + offset;
        region->ys = rows + offset;
        region->c0 = channels + offset;
        region->c1 = channels + pixels + offset;
        region->c2 = channels + 2 * pixels + offset;
        list[k] = region;
        offset += static_cast<size_t>(sizes[k]);
    }
    std::free(sizes);

    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int32_t i = y * width + x;
            SegmentRegion* region = list[regionMap[i]];
            // The size doubles as the write position and ends at the counted size, so it must
            // start at 0.
            const int32_t p = region->size++;
            // The parent is already the root here, because findSegmentRoot re-pointed pixel i in
            // the counting pass.
            if (p == 0)
                region->component = forest->elements[i].parent;
            const uint8_t* pixel = rgbPixel(image, x, y);
            region->c0[p] = pixel[0];
            region->c1[p] = pixel[1];
            region->c2[p] = pixel[2];
            region->xs[p] = x;
            region->ys[p] = y;
        }
    }
    std::free(regionOfRoot);

    for (int32_t k = 0; k < count; ++k)
        summarizeRegion(list[k]);
    *regions = list;
    return count;
}

void setRegionLabels(
    int32_t width, int32_t height, const uint8_t* trimap, const int32_t* regionMap, SegmentRegion** regions)
{
    const int32_t n = width * height;
    // Later pixels overwrite earlier ones, so a region whose pixels differ in the trimap takes the
    // label of its last pixel in row-major order.
    for (int32_t i = 0; i < n; ++i)
        regions[regionMap[i]]->label = trimap[i];
}

void relabelByColorHistogram(int32_t mode, int32_t fgRowMin, int32_t fgRowMax, int32_t unkRowMin, int32_t unkRowMax,
    int32_t count, SegmentRegion** regions)
{
    relabelByHistogram(mode, fgRowMin, fgRowMax, unkRowMin, unkRowMax, count, regions, false);
}

void relabelByColorNeighborhood(int32_t mode, int32_t fgRowMin, int32_t fgRowMax, int32_t unkRowMin, int32_t unkRowMax,
    int32_t count, SegmentRegion** regions)
{
    relabelByHistogram(mode, fgRowMin, fgRowMax, unkRowMin, unkRowMax, count, regions, true);
}

// Sums the three channel variances of the mean colours of regions with the given label whose mean
// row is at or below the middle. Regions count equally, whatever their size: means (10, 0, 0) and
// (20, 0, 0) average 15 and give (25 + 25) / 2 = 25. The result is 0 when no region qualifies.
float labelColorVariance(int32_t label, int32_t count, SegmentRegion** regions, int32_t height)
{
    if (count < 1)
        return 0.0f;
    const float lowerHalf = static_cast<float>(height / 2);
    int32_t m = 0;
    float sum[kChannelCount] = {};
    for (int32_t k = 0; k < count; ++k) {
        if (regions[k]->label != label || regions[k]->meanY < lowerHalf)
            continue;
        m += 1;
        for (int32_t c = 0; c < kChannelCount; ++c)
            sum[c] += regions[k]->meanColor[c];
    }
    if (m == 0)
        return 0.0f;

    float variance = 0.0f;
    for (int32_t c = 0; c < kChannelCount; ++c) {
        const float average = sum[c] / static_cast<float>(m);
        float squares = 0.0f;
        for (int32_t k = 0; k < count; ++k) {
            if (regions[k]->label != label || regions[k]->meanY < lowerHalf)
                continue;
            const float d = regions[k]->meanColor[c] - average;
            squares += d * d;
        }
        variance += squares / static_cast<float>(m);
    }
    return variance;
}

// Turns a region into foreground (mode not 0) or background (mode 0) when most of its border
// touches regions of that label. Labels change in place, so a later region already sees the new
// labels of earlier ones and the order of the list affects the result.
void relabelByNeighborMajority(
    int32_t mode, int32_t count, SegmentRegion** regions, const int32_t* regionMap, int32_t width, int32_t height)
{
    for (int32_t k = 0; k < count; ++k) {
        SegmentRegion* region = regions[k];
        if (mode == 1 && region->label == kTrimapForeground)
            continue;
        if (mode == 0 && region->label == kTrimapBackground)
            continue;

        int32_t total = 0;
        int32_t zeros = 0;
        int32_t ones = 0;
        for (int32_t p = 0; p < region->size; ++p) {
            for (int32_t j : fourNeighbors(region->xs[p], region->ys[p], width, height).index) {
                // Each pixel side facing another region counts once, so neighbours weigh by the
                // length of the shared border: one touching along 5 sides counts 5. Unknown
                // neighbours enter the total only.
                if (j < 0 || regionMap[j] == k)
                    continue;
                const int32_t label = regions[regionMap[j]]->label;
                total += 1;
                zeros += label == kTrimapBackground;
                ones += label == kTrimapForeground;
            }
        }
        // A region that covers the whole image has no border to count.
        if (total <= 0)
            continue;
        if (mode != 0) {
            if (region->label != kTrimapForeground && isMajority(ones, total))
                region->label = kTrimapForeground;
        } else if (region->label != kTrimapBackground && isMajority(zeros, total)) {
            region->label = kTrimapBackground;
        }
    }
}

// Ends the life of the records and of the coordinate and colour arrays they point to, so no
// pointer to a region may be used afterwards. Since the list is set to null, a repeated call does
// nothing.
void freeSegmentRegions(SegmentRegion*** regions, int32_t /*count*/)
{
    // The regions and their arrays live in the list's block.
    std::free(*regions);
    *regions = nullptr;
}

} // namespace engine
