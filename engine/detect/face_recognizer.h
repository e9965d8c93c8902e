#pragma once

#include "engine/detect/cascade.h"
#include "engine/detect/face_attribute_scores.h"
#include "engine/detect/face_crops.h"
#include "engine/detect/machine_param.h"
#include "engine/detect/rgba_image.h"

#include <cstdint>
#include <ctime>
#include <vector>

// The face and eye recogniser.
//
// Detection runs in four steps: the photo is reduced to a 200-pixel gray
// image and scanned at up to twelve window sizes with a trunk-and-branch face
// cascade that tolerates tilts of about 20 degrees either way; the raw
// detections are grouped, merged and sorted by score; each face is cut out
// of the photo, turned upright and scaled to a 288-pixel texture in which
// both eyes are searched; faces without both eyes are dropped, the best one
// is kept and its rectangle and eye centres are mapped back to the photo.
//
// The application works on the engine's work image, which holds the photo
// upside down (row 0 is the bottom of the picture): classifiers are trained
// on, and find, faces in that orientation, with the eyes at larger rows than
// the face centre.
namespace engine {

constexpr int32_t kOrientationCount = 4;
constexpr int32_t kMaxScanScales = 16;
constexpr int32_t kFaceScaleFactorCount = 12;
constexpr int32_t kEyeScaleCount = 4;
constexpr int32_t kPartGroupCount = 29;
constexpr int32_t kEyeGroup = 0;        // partResults group of the eye lists
constexpr int32_t kEyeListsPerFace = 2; // eye 0, then eye 1
constexpr int32_t kBaseDirectorySize = 256;

// Side of the reduced image the face scan runs on, and of a face texture.
constexpr float kDetectionSide = 200.0f;
constexpr int32_t kTextureSide = 288;

// Face branch angles in degrees: branch 0 upright, branch 1 tilted one way,
// branch 2 (the tilted classifier mirrored) the other way.
constexpr int32_t kFaceBranchCount = 3;
constexpr int32_t kFaceBranchAngles[kFaceBranchCount] = {0, 20, -20};

// Which orientations detectFaces scans.
constexpr int32_t kModeUprightOnly = 0;     // orientation 0 only
constexpr int32_t kModeFirstFound = 1;      // 0 to 3 until a face is kept
constexpr int32_t kModeAllOrientations = 2; // all four

// Window-size factors, search area and scan table of one part search of
// levels 1 and above (face_parts.h).
struct PartScan {
    float area[4] = {}; // x, y, width, height: fractions of the face width or multiples of the unit
    int32_t scaleCount = 0;
    float factors[kMaxScanScales] = {}; // window widths in units
    ScanScale scales[kMaxScanScales];
};

// Score of an attribute that was not determined.
constexpr float kAttributeUndetermined = -10.0f;

// The recogniser's state: classifiers, scale tables, candidate lists and the
// buffers of the last detection. Per-face arrays are indexed by the face's
// slot in the current face list and replaced by every detection.
struct FaceRecognizer {
    FaceCrops crops; // per face: its crop, texture and frame
    // The faces in texture coordinates, copied from the face list for the
    // part search (only the fields it uses; the rest stays from before).
    CandidateList referenceFaces;
    FaceAttributeScores attributes; // per face: part and attribute stage results
    int32_t reserved = 0;
    char baseDirectory[kBaseDirectorySize] = {}; // prefix of the level 1 classifier files
    int32_t initialised = 0;
    int32_t customScales = 0;
    int32_t customArea = 0;
    int32_t orientationCount = 0;
    int32_t level = 0;             // 0: faces and eyes; 1 or more: also parts and attributes
    int32_t found = 0;             // 1 when the last detection kept a face
    int32_t foundOrientation = -1; // orientation of the last scan with candidates
    int32_t mode = kModeUprightOnly;
    int32_t minWindow = 0; // window width of the upright face classifier

    RgbaImage* inputImage = nullptr;          // image of the running detection
    RgbaImage* currentImage = nullptr;        // image the scanners work on
    std::vector<int32_t> grayPlane;           // of the reduced image
    RgbaImage debugCanvas;                    // canvas of the part sampler's marking mode
    std::vector<int32_t> integralImage;       // of the reduced image
    const int32_t* currentIntegral = nullptr; // integral image the scanners read
    std::vector<int32_t> blockSums;           // scanners' work: block sums of one scale
    std::vector<int32_t> planeOffsets;        // scanners' work: where windows read them

    float searchArea[4] = {}; // face search area as fractions of the image
    float scaleFactors[kMaxScanScales] = {};
    float eyeSearchArea[4] = {}; // fractions of the face width
    float eyeScaleFactors[kEyeScaleCount] = {};
    int32_t faceScaleCount = 0;
    ScanScale faceScanScales[kMaxScanScales];
    int32_t eyeScaleCount = 0;
    ScanScale eyeScanScales[kMaxScanScales];
    PartScan partScans[kPartGroupCount]; // indexed by part group; group 0 (eyes) unused

    CandidateList faceLists[kOrientationCount];
    // Per part group and orientation: one or two lists per face. Group 0
    // holds the eye lists (eye 0, eye 1 of each face).
    std::vector<CandidateList> partResults[kPartGroupCount][kOrientationCount];

    MachineParam classifiers[kClassifierSlotCount];
};

// Sets the state of a recogniser that has not been initialised: not
// initialised, nothing found, foundOrientation -1.
void constructRecognizer(FaceRecognizer& r);

// Records mode (0, 1 or 2; other values keep the current mode), level and
// baseDirectory and loads the classifiers of the level (initMachine).
// ensures: 0, or 1 after printing "initMachine error" when a classifier did
//   not load (or the base directory does not fit); a recogniser whose
//   classifiers did not all load finds no face.
int32_t initRecognizer(FaceRecognizer& r, int32_t mode, int32_t level, const char* baseDirectory);

// Searches image for faces and their eyes; returns 0. The results are read
// with getFaceNum, getFaceRect and getEyePoints; in mode 0 only
// orientation 0 is scanned, and at most one face is kept per orientation.
// At level 1 or more every orientation that keeps a face goes on to the part
// and attribute stage (face_parts.h), whose results replace the previous
// detection's.
// requires: r was initialised; image stays valid during the call.
//
// Its steps, by the names the code's comments use:
//   reduction     the short side brought to 200 pixels (kDetectionSide);
//   planes        gray plane and integral image of the reduced image;
//   scan set-up   the face search area, the window sizes, the scale table
//                 and its scan ranges;
//   face lists    the four orientation lists with the face classifiers;
//   orientation   per orientation j while the mode lets the loop go on:
//     scan          the list's classifier cascade over the search area,
//     grouping      one candidate per face, best first, mapped back to the
//                   input image,
//     eyes          textures and eyes of each face, faces without both
//                   eyes dropped,
//     parts         at level 1 or more, parts and attributes (face_parts.h).
int32_t detectFaces(FaceRecognizer& r, RgbaImage& image);

// Faces kept in that orientation by the last detection (0 or 1).
int32_t getFaceNum(FaceRecognizer& r, int32_t orientation);

// ensures: 0 and out = x, y, w, h of the face in pixels of the detected
//   image; 1 and out untouched when there is no such face.
int32_t getFaceRect(FaceRecognizer& r, int32_t out[4], int32_t face, int32_t orientation);

// ensures: 0 and out = eye 0 x, y, eye 1 x, y in pixels of the detected
//   image (eye 0 is the eye with the larger x in the upright face); 1 and out
//   untouched when that orientation has no eye lists or no such face.
int32_t getEyePoints(FaceRecognizer& r, float out[4], int32_t face, int32_t orientation);

// Frees the part and eye lists of the last detection.
void releaseRunResults(FaceRecognizer& r);

// Frees everything the recogniser allocated, classifiers included, when it
// was initialised; it is then as constructed.
void releaseRecognizer(FaceRecognizer& r);

// releaseRecognizer, for the process-exit hook of the recogniser's owner.
void destroyRecognizer(FaceRecognizer& r);

// Steps of detectFaces, exposed for their own checks.

// Fills faceScanScales with the window sizes of an image whose short side
// is shortSide: (int)(shortSide * factor) for the twelve factors scaled by
// minWindow / 20, stopping before the first size below minWindow.
// ensures: returns faceScaleCount.
int32_t setFaceScanSizes(FaceRecognizer& r, int32_t shortSide);

// The scan set-up of a detection: the face search area of the reduced image
// (written to area in its pixels), the window sizes and the scale table with
// its scan ranges, for the image r's current image is (its size only).
// requires: the upright face slot is loaded; r.currentImage is small.
void prepareFaceScan(FaceRecognizer& r, const RgbaImage& small, int32_t area[4]);

// The face lists of a detection: the four orientation lists emptied and given the face classifiers
// and their branches.
void prepareFaceLists(FaceRecognizer& r);

// The scan of an orientation: scans list over its area of the current image with the scanner
// of its classifier type.
void scanFaceList(FaceRecognizer& r, CandidateList& list);

// The grouping of an orientation: groups and thins list to one candidate per face, best first.
void groupFaceList(CandidateList& list);

// Multiplies every centre coordinate and rectangle value of list by k
// (rectangles truncated), from the reduced image to the input image.
void mapListToInput(CandidateList& list, float k);

// Processor time since start in milliseconds, for the timing lines of the
// debug output.
inline double msecSince(std::clock_t start)
{
    return static_cast<double>(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC;
}

} // namespace engine
