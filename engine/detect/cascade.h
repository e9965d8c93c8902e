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
    int32_t scanRangeX = 0; // span of window positions; negative: none
    int32_t scanRangeY = 0;
    int32_t scanWidth = 0; // window size in pixels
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
    int32_t listArea[4] = {}; // search area x, y, width, height
    MachineParam* listClassifiers[kListClassifiers] = {};
    int32_t branchCount = 0;
    int32_t orientation = 0; // 0..3
    int32_t mirror = 0;      // 1: classifier 0 is evaluated mirrored
};

// Fills integral (same size as gray) with I(x, y) = sum of gray(u, v) for
// u <= x, v <= y; geometry gives the width and height.
void buildIntegralImage(const int32_t* gray, int32_t* integral, const RgbaImage& geometry);

// The step of every scan between windows, as a share of the window's scale
// (stepFactor below).
constexpr float kScanStepFactor = 0.5f;

// For count entries whose scanWidth and scanHeight are set: windowScale =
// (useHeight ? scanHeight : scanWidth) / baseWidth, blockSize =
// roundToInt(windowScale), step = roundToInt(stepFactor * windowScale) but at
// least 1, halfScale, blockArea, widthFactor 1 and the reserved floats -1.
void initScanScales(int32_t count, ScanScale* table, int32_t baseWidth, int32_t useHeight, float stepFactor);

// initScanScales with the width factor and the three reserved floats of
// every entry set to the given values (the part searches pass 1, -1, -1, -1,
// which is what initScanScales sets).
void initPartScanScales(int32_t count, ScanScale* table, int32_t baseWidth, int32_t useHeight, float stepFactor,
    float widthFactor, float reserved0, float reserved1, float reserved2);

// Sets the scan start and range of count entries so that the classifier
// window point (refX, refY) sweeps area (x, y, width, height in pixels of
// r's current image) with the window kept inside the image. A negative range
// leaves no position at that scale.
void setScanRanges(
    FaceRecognizer& r, int32_t count, ScanScale* table, const int32_t area[4], int32_t refX, int32_t refY);

// Turns a point of m's window by orientation: 0 keeps (x, y), 1 gives
// (H - 1 - y, x), 2 gives (y, W - 1 - x), 3 gives (W - 1 - x, H - 1 - y).
void rotateWindowPoint(int32_t p[2], int32_t orientation, const MachineParam& m);

// Fills m's scaledGeometry and scaled reference point for one scale: points
// mirrored first (mirror 1), then turned by the list's orientation, then
// multiplied by scale (x by scale * widthFactor when widthFactor is not
// negative) and truncated.
void scaleFeatures(CandidateList& list, MachineParam& m, float scale, float widthFactor, int32_t mirror);

// Flat scans of the list's classifier 0 over r's current image, by the rules
// of classifier type 1, 0 and -1: every window whose score is above 0 is
// appended (up to kMaxCandidates) with the classifier's reference point as
// centre; the auxiliary words are left alone. A classifier that is not
// loaded or lacks the arrays of the scan's rules finds nothing.
void scanLookupCascade(FaceRecognizer& r, CandidateList& list, const ScanScale* table, int32_t count);
void scanCarryCascade(FaceRecognizer& r, CandidateList& list, const ScanScale* table, int32_t count);
void scanStumpCascade(FaceRecognizer& r, CandidateList& list, const ScanScale* table, int32_t count);

// Tree scans (type 1 and type 0 rules): the trunk (list classifier 1)
// screens each window; with trunkOnly 1 a passing window is appended with
// the trunk's score; otherwise branches 0 (classifier 0), 1 (classifier 2)
// and, when the branch count is above 2, 2 (classifier 3, mirrored) continue
// from the trunk's total, and every branch scoring above 0 appends the
// window with its score and branch angle.
void scanLookupTree(FaceRecognizer& r, CandidateList& list, const ScanScale* table, int32_t count, int32_t trunkOnly);
void scanCarryTree(FaceRecognizer& r, CandidateList& list, const ScanScale* table, int32_t count, int32_t trunkOnly);

} // namespace engine
