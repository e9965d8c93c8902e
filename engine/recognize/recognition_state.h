#pragma once

#include "engine/detect/engine_paths.h"
#include "engine/recognize/eye_fit_record.h"
#include "engine/recognize/neural_net.h"

#include <cstdint>
#include <memory>

// The recognition state: everything the three recognition stages share.
//
// The stages do not hand records to each other: stage 1 (work image,
// face-crop window, mouth, brows, face-side shapes), stage 2 (mouth line,
// eyes, jaw line), stage 3 (head contour), the writer of FaceData.prm and
// the small operations below all read and write the one record their caller
// hands them. There is no process-wide record: the synthesis controller owns
// the one its runs work on (makeRecognitionState) and hands it to every
// step; one run at a time uses a record, without locks. A concern whose
// steps take their own record as an argument keeps that record here as a
// member: the eye fitting's EyeFitRecord (eyeFit), which only the stage-2
// eye step hands on.
//
// Coordinates:
// - Work image: kWorkSide x kWorkSide packed pixels (red in the low byte,
//   then green, blue, alpha), the square of side h (the photo's height)
//   centred on the photo, upside down: row 0 is the bottom of the picture
//   and y grows upward. Work-normalised coordinates are work pixels / 512.
// - Eye 0 is the eye with the larger x (the right one in the picture); the
//   stages order and check the pair before they use it (stage1_parts.h).
// - Face-crop window: the square [cropX0, cropX1] x [cropY0, cropY1] in
//   work-normalised coordinates, of side (eye0.x - eye1.x) / 0.18 centred on
//   the eye midpoint. Crop-normalised: u = (x - cropX0) / (cropX1 - cropX0),
//   v = (y - cropY0) / (cropY1 - cropY0). Pixels of the 512, 256 and 128
//   crop images are crop-normalised coordinates times 512, 256 and 128.
//
// Buffers: every pointer of the record is null when absent, or a new[] array
// owned by the record and released with delete[]. Code that frees one of
// them (the stages, the FaceData.prm writer) must clear the pointer: the
// release operations below free whatever is still set, so they may then be
// called in any order and any number of times without freeing twice.
namespace engine {

// Stage 2's jaw-fitting object, created and destroyed by the stage-2 driver.
struct PartPatternEvaluator;

constexpr int32_t kWorkSide = 512;
constexpr int32_t kWorkPixelCount = kWorkSide * kWorkSide;

// Sides of the face-crop pyramid levels.
constexpr int32_t kCropSide512 = 512;
constexpr int32_t kCropSide256 = 256;
constexpr int32_t kCropSide128 = 128;

// Side of the stage-2 image and of the jaw-line area map.
constexpr int32_t kStage2Side = 128;

// Length of the two ranked face-side shape lists; a shape is three floats.
constexpr int32_t kSideShapeListSize = 256;
constexpr int32_t kSideShapeValues = 3;

// Sample grids of the stage-1 nets.
constexpr int32_t kMouthGridSide = 64;
constexpr int32_t kBrowPatchSide = 32;

constexpr int32_t kMouOrgNetCount = 2;
constexpr int32_t kBowOrgNetCount = 3;
constexpr int32_t kEyeOrgInputSizeCount = 23;

// Point blocks of FaceData.prm.
constexpr int32_t kPrmBlockCount = 6;
constexpr int32_t kPrmBlockPoints = 32;

// Results of the recognition stages (0 is success). A stage that refuses its
// input changes nothing; one that stops later keeps what it finished.
constexpr int32_t kRecogOk = 0;
constexpr int32_t kRecogDegeneratePoints = 1; // eye pair or mouth point unusable
constexpr int32_t kRecogNoImage = 2;          // work image (or crop pyramid) missing or of the wrong size
constexpr int32_t kRecogNetsNotLoaded = 3;    // a perceptron's weights did not load
constexpr int32_t kRecogNoSideShapes = 4;     // no face-side shape could be read
// 5 is detectFaceRect's "no face".
constexpr int32_t kRecogDataUnreadable = 6; // a template or prior file is missing or damaged
constexpr int32_t kRecogBadSetting = 7;     // a value the controller sets (contourImageFact) is out of range
constexpr int32_t kRecogNoHeadContour = 8;  // FaceData.prm: no head contour, or values it cannot carry
constexpr int32_t kRecogWriteFailed = 9;    // FaceData.prm could not be written

struct RecognitionState {
    // The work image; null when absent.
    uint32_t* workImage;

    // The face-crop window resampled to 512 and halved twice, its gray
    // images, and 255 minus the 512 gray image.
    uint32_t* cropPacked512;
    uint32_t* cropPacked256;
    uint32_t* cropPacked128;
    uint8_t* cropGray512;
    uint8_t* cropGray256;
    uint8_t* cropGray128;
    uint8_t* cropGrayInverted512;

    // The face-crop window, work-normalised.
    float cropX0;
    float cropX1;
    float cropY0;
    float cropY1;

    float faceRect[4];      // x, y, width, height of the detected face, work-normalised
    float eyePoints[4];     // eye 0 x, y, eye 1 x, y, work-normalised
    float cropEyePoints[4]; // the same, crop-normalised
    // Crop-normalised after stage 1; work-normalised when set by setMouthPoint
    // before locatePartsStage1FromEdit (which converts it).
    float mouthPoint[2];
    // Mouth position (o, m) in the eye frame: o along the eye axis toward
    // eye 0, m toward the brows, in eye distances.
    float mouthOffset[2];
    // cos, sin, -sin, cos of the eye axis, eye midpoint x, y, eye distance
    // (crop-normalised).
    float eyeFrame[7];
    float browPoints[4]; // above eye 0 x, y, above eye 1 x, y, crop-normalised
    // Mouth x, y; unit eye axis x, y; eye distance; unit axis from the mouth
    // to the eye midpoint x, y; mouth-to-eye-midpoint distance (crop-normalised).
    float faceFrame[8];

    // Every allowed face-side shape (a, b, c): the side's x at eye level,
    // halfway and mouth level, normalised across 3.6 eye distances.
    float (*sideShapeTable)[kSideShapeValues];
    int32_t sideShapeCount;
    // Entries of the four lists below that hold a ranked shape, best first:
    // min(sideShapeCount, 256). Entries from here on hold id -1 and zeros.
    int32_t sideShapeListCount;
    int32_t rightSideIds[kSideShapeListSize];
    int32_t leftSideIds[kSideShapeListSize];
    // The ranked shapes as eye-distance offsets from the mouth along the eye
    // axis (the left side mirrored).
    float rightSideShapes[kSideShapeListSize][kSideShapeValues];
    float leftSideShapes[kSideShapeListSize][kSideShapeValues];
    bool sideShapesReady; // the side search ran and the lists hold sideShapeListCount shapes

    // Stage 2 and 3.
    uint32_t* stage2Buffer; // kStage2Side x kStage2Side
    float pictureBounds[4]; // the work image's extent, crop-normalised
    uint8_t* agoAreaMap;    // kStage2Side x kStage2Side
    PartPatternEvaluator* patternEvaluator;
    int32_t agoPointCount; // points mapped by mapPointsToFrame
    int32_t eyeOrgInputSizes[kEyeOrgInputSizeCount];
    bool prmFlag;
    float prmScale;
    float prmContourBottom;
    float prmContourTop;
    float prmBlockCounts[kPrmBlockCount];
    float prmBlocks[kPrmBlockCount][kPrmBlockPoints][2];
    float stage2Blocks[kPrmBlockCount][kPrmBlockPoints][2];
    int32_t headContourCount;
    float* headContourPoints; // headContourCount (x, y) pairs
    float* headContourAux;    // headContourAuxCount (x, y) pairs
    int32_t headContourAuxCount;
    // Eye 0 x, eye 1 x, eye 0 y, eye 1 y, mouth x, mouth y of the head
    // contour, and the frame computeHeadFrame (jaw_area.h) makes of them.
    float headAnchorPoints[6];
    float headFrame[8];

    // The eye fitting of stage 2, one eye at a time (eye_fit_record.h).
    EyeFitRecord eyeFit;

    // The perceptrons of stages 1 and 2 (the EyeOrg nets are in eyeFit);
    // their layers are constructed before main.
    NeuralNet mouOrgNets[kMouOrgNetCount];
    NeuralNet bowOrgNets[kBowOrgNetCount];
    NeuralNet agoOrg2Nets[kAgoOrg2NetCount];

    // Sample positions of the stage-1 nets, (x, y) in pixels of the sampled
    // pyramid level, row-major.
    float mouthGridA[kMouthGridSide][kMouthGridSide][2];
    float mouthGridB[kMouthGridSide][kMouthGridSide][2];
    float browFaceGrid[kMouthGridSide][kMouthGridSide][2];
    float browPatchGrid[kBrowPatchSide][kBrowPatchSide][2];

    // Centre of the face-crop window, work-normalised ((0.5, 0.5) after a
    // detection without a face), and the same in work pixels.
    float faceCropCenter[2];
    float faceCropCenterPx[2];

    // Path of FaceData.prm, filled by each synthesis run.
    char faceDataPrmPath[kDataPathSize];
};

// Releases what a record holds: its buffers (freeRecognitionBuffers) and
// the weights of its nets. The record may then be used again.
void releaseRecognitionState(RecognitionState& state);

// Deletes a record made by makeRecognitionState, releasing what it holds.
struct RecognitionStateDelete {
    void operator()(RecognitionState* state) const;
};
using RecognitionStateOwner = std::unique_ptr<RecognitionState, RecognitionStateDelete>;

// A new record as a run wants one: no buffers, every value 0, the nets'
// layers constructed.
RecognitionStateOwner makeRecognitionState();

// Point setters of the controller: copy into eyePoints, cropEyePoints,
// mouthPoint.
void setEyePoints(RecognitionState& state, const float points[4]);
void setCropEyePoints(RecognitionState& state, const float points[4]);
void setMouthPoint(RecognitionState& state, const float point[2]);

// The work image, null when absent.
uint32_t* getWorkImage(RecognitionState& state);

// out = faceCropCenterPx / 512; returns out. Only stage 1's detection run
// sets faceCropCenterPx, so after a run without a face this is the centre of
// the previous face ((0, 0) before any).
float* getCropCenter(RecognitionState& state, float out[2]);

// Convert mouthPoint, and both points of cropEyePoints, from crop-normalised
// to work-normalised coordinates in place; return the converted array.
// eyePoints is not touched.
float* uncropMouthPoint(RecognitionState& state);
float* uncropEyePoints(RecognitionState& state);

// Makes the work image a copy of pixels, replacing (and releasing) any
// previous one.
// requires: pixels holds w x h packed pixels.
// ensures: kRecogOk; kRecogNoImage with a message on standard error, and the
//   state unchanged, when pixels is null or the size is not
//   kWorkSide x kWorkSide (every stage reads the work image at that size).
int32_t loadWorkImage(RecognitionState& state, const uint32_t* pixels, int32_t w, int32_t h);

// Releases the work image.
void freeWorkImage(RecognitionState& state);

// The controller's releases at its cancel points and at the end of a run.
// freeStage1Buffers: the work image, the seven pyramid images, the side-shape
//   table and lists. freeStage1BuffersKeepImage: the same without the work
//   image.
// freeStage2Buffers: the work image, the pyramid, the stage-2 image, the
//   eye patch, the side-shape lists, the jaw-line area map and the head
//   contour arrays.
// freeRecognitionBuffers: all of these; returns 0.
// Emptied side-shape lists read sideShapeListCount 0, sideShapesReady false.
void freeStage1Buffers(RecognitionState& state);
void freeStage1BuffersKeepImage(RecognitionState& state);
void freeStage2Buffers(RecognitionState& state);
int32_t freeRecognitionBuffers(RecognitionState& state);

// Rotations by the user's edit angle (radians), in place, with the rotation
// of image_rotation.h; images that are absent are skipped. Packed images keep
// red, green and blue and get a top byte of 0, whatever the angle.
// rotatePyramid: the seven pyramid images, each about its own centre (256,
// 128 or 64 pixels). rotateWorkImage: the work image about its centre.
// rotateWorkImageAboutCrop: the work image about faceCropCenterPx.
void rotatePyramid(RecognitionState& state, float angle);
void rotateWorkImage(RecognitionState& state, float angle);
void rotateWorkImageAboutCrop(RecognitionState& state, float angle);

// For i below agoPointCount: dst point i = origin + (sx src.x) axisX +
// (sy src.y) axisY, component by component, added in that order.
void mapPointsToFrame(const RecognitionState& state, const float* src, float* dst, const float origin[2],
    const float axisX[2], float sx, float sy, const float axisY[2]);

// A hook the controller calls; it does nothing and returns 0.
int32_t writePrmHook();

// Constructs the layers of the 34 nets (done before main; exposed so tests
// can put a state back as the process starts).
void constructRecognitionNets(RecognitionState& state);

} // namespace engine
