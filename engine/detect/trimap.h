#pragma once

#include "engine/detect/segmentation.h"

#include <cstdint>

// Trimap classification of segmented components and relabelling of regions.
//
// A trimap is width x height bytes, row-major: 0 background, 128 unknown,
// 255 foreground. After segmentRgbImage has cut an image into components,
// these functions decide per component whether it is foreground, background
// or undecided (from seed pixels, then by a vote of neighbouring pixels), and
// summarise each component as a region (pixels, mean colour and position,
// colour covariance) whose label can be changed by colour histograms or by
// the labels of neighbouring regions.
//
// Maps are one int32 per pixel: a component map holds each pixel's root
// element in the forest, a region map the index of its region in the list.
namespace engine {

constexpr uint8_t kTrimapBackground = 0;
constexpr uint8_t kTrimapUnknown = 128;
constexpr uint8_t kTrimapForeground = 255;

// A component with foreground seeds turns background only when its
// background seeds exceed this share of them.
constexpr float kSeedBackgroundShare = 0.3f;
// A vote decides only when more than this share of the counted neighbours
// agree.
constexpr float kVoteMajority = 0.7f;

// Colour histogram of the relabelling: 16 levels per channel.
constexpr int32_t kHistogramBins = 4096;

// One component of a segmented image. The records and their arrays belong
// to the region list that buildSegmentRegions returns.
struct SegmentRegion {
    int32_t size; // pixels
    uint8_t* c0;  // channel 0, 1, 2 of each pixel, row-major pixel order
    uint8_t* c1;
    uint8_t* c2;
    int32_t* xs; // column and row of each pixel
    int32_t* ys;
    int32_t label;       // 0, 128 or 255; unknown (128) until setRegionLabels
    int32_t component;   // the component's root element
    float covariance[9]; // colour covariance, row-major 3x3, divided by size
    float meanColor[3];
    float meanX;
    float meanY;
};

// Classifies every component by the seed trimap.
// requires: image, seeds, out and componentMap cover the forest's pixels.
// ensures: componentMap[i] = the root of pixel i (every parent then points at
//   its root); seedCounts 0, 1, 2 of each root = its background, unknown and
//   foreground seeds (seed 0, 128, anything else). out = 255 for a component
//   with foreground seeds unless its background seeds exceed 0.3 of them, 0
//   for the other components with background seeds, 128 for components
//   without seeds. Returns a new RGB image: the input pixel where out is 255
//   or 128, black where it is 0 (release with freeRgbGridImage and delete).
GridImage* classifySegmentsBySeeds(
    const GridImage* image, const uint8_t* seeds, uint8_t* out, int32_t* componentMap, SegmentForest* forest);

// Copies `in` to `out`, then resolves the unknown pixels of each component
// by the 4-neighbours of its unknown pixels: background and foreground
// neighbours always count, unknown ones only from another component. A
// component whose counted neighbours are more than 70 % foreground becomes
// 255, else more than 70 % background becomes 0, else stays 128. Uses (and
// resets) votes 0-2 of the roots. Returns 0.
int32_t voteUnknownByNeighbors(
    int32_t width, int32_t height, const uint8_t* in, uint8_t* out, const int32_t* componentMap, SegmentForest* forest);

// Builds one region per component, in order of each component's first pixel
// in row-major order, and the region map; every parent then points at its
// root. Runs in time linear in the pixel count.
// ensures: *regions = a new list of `count` regions, allocated as one block
//   with the records and their arrays (release it only with
//   freeSegmentRegions); returns the region count.
int32_t buildSegmentRegions(const GridImage* image, SegmentForest* forest, SegmentRegion*** regions, int32_t* regionMap,
    int32_t width, int32_t height);

// region[regionMap[i]].label = trimap[i] for every pixel in index order (the
// last pixel of a region wins).
void setRegionLabels(
    int32_t width, int32_t height, const uint8_t* trimap, const int32_t* regionMap, SegmentRegion** regions);

// Relabels unknown regions by a colour histogram (16 levels per channel of
// the truncated mean colour) of the foreground regions with
// fgRowMin <= (int)meanY <= fgRowMax. Unknown regions with
// unkRowMin <= (int)meanY <= unkRowMax: with mode < 0 become background when
// their bin is empty; with mode >= 0 become foreground when it is not.
void relabelByColorHistogram(int32_t mode, int32_t fgRowMin, int32_t fgRowMax, int32_t unkRowMin, int32_t unkRowMax,
    int32_t count, SegmentRegion** regions);

// As relabelByColorHistogram, but each foreground region also fills the bins
// one level away along each channel.
void relabelByColorNeighborhood(int32_t mode, int32_t fgRowMin, int32_t fgRowMax, int32_t unkRowMin, int32_t unkRowMax,
    int32_t count, SegmentRegion** regions);

// Sum of the three channel variances of the mean colours of the regions with
// `label` whose meanY >= height / 2 (each region counts once, whatever its
// size); 0 when there is no such region.
float labelColorVariance(int32_t label, int32_t count, SegmentRegion** regions, int32_t height);

// Visits the regions in list order and relabels each by its 4-neighbouring
// pixels of other regions (later regions see earlier changes). mode != 0: a
// region not labelled 255 becomes 255 when more than 70 % of those
// neighbours are 255 (regions labelled 255 are skipped when mode = 1);
// mode = 0: a region not labelled 0 becomes 0 when more than 70 % are 0.
void relabelByNeighborMajority(
    int32_t mode, int32_t count, SegmentRegion** regions, const int32_t* regionMap, int32_t width, int32_t height);

// Frees the list with its regions and their arrays, and clears *regions.
void freeSegmentRegions(SegmentRegion*** regions, int32_t count);

} // namespace engine
