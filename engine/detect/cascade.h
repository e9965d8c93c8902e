#pragma once

#include "engine/detect/machine_param.h"
#include "engine/detect/rgba_image.h"

#include <cstdint>

// Boosted cascade evaluation: the detector's inner loop.
//
// A scanner slides a classifier's window over the recogniser's current image
// at every scale of a scale table and appends every window that passes all
// cascade stages to a candidate list. Feature values come from the integral
// image of the current gray plane: a feature is the difference of the mean
// gray levels of two square blocks of the scale's block size. Features are
// scaled once per scale into each classifier's work arrays; the window loop
// itself allocates nothing.
namespace engine {

struct FaceRecognizer;

constexpr int32_t kMaxCandidates = 500;
constexpr int32_t kMaxBranches = 8;
constexpr int32_t kListClassifiers = 4;

// Entries of CandidateList::listClassifiers.
constexpr int32_t kListBranch0 = 0; // first branch, or the only classifier of a flat scan
constexpr int32_t kListTrunk = 1;
constexpr int32_t kListBranch1 = 2;
constexpr int32_t kListBranch2 = 3; // evaluated mirrored

// One scan scale.
struct ScanScale {
    float windowScale = 0.0f; // window size / classifier window width
    int32_t blockSize = 0;    // roundToInt(windowScale): side of a feature block
    int32_t scanStartX = 0;   // first window position (top-left corner)
    int32_t scanStartY = 0;
    int32_t scanRangeX = 0;   // span of window positions; negative: none
    int32_t scanRangeY = 0;
    int32_t scanWidth = 0;    // window size in pixels
    int32_t scanHeight = 0;
    int32_t step = 0;         // distance between window positions, >= 1
    float halfScale = 0.0f;   // windowScale / 2
    int32_t blockArea = 0;    // blockSize squared
    float widthFactor = 0.0f; // 1; a scale whose factor is not positive is skipped
    float reserved[3] = {};
};

// Detections of one scan, and the classifiers and geometry the scan uses.
// Rectangles are x, y, w, h (top-left corner and size) in pixels of the
// scanned image.
struct CandidateList {
    float scores[kMaxCandidates] = {};
    int32_t auxValues[kMaxCandidates] = {}; // branch angle in degrees
    int32_t branchAngles[kMaxBranches] = {};
    int32_t candidateCount = 0;
    int32_t rects[kMaxCandidates][4] = {};
    float centres[kMaxCandidates][2] = {};
    int32_t listArea[4] = {};               // search area x, y, width, height
    MachineParam* listClassifiers[kListClassifiers] = {};
    int32_t branchCount = 0;
    int32_t orientation = 0;                // 0..3
    int32_t mirror = 0;                     // 1: classifier 0 is evaluated mirrored
};

} // namespace engine
