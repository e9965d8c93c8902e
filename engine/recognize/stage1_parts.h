#pragma once

#include "engine/recognize/eye_mouth_points.h"
#include "engine/recognize/neural_net.h"
#include "engine/recognize/recognition_codes.h"
#include "engine/recognize/stage1_results.h"
#include "engine/recognize/work_image.h"

#include <cstdint>
#include <vector>

// Stage 1 of the recognition: from the two eye points of the work image to a
// face-crop window with its image pyramid, the mouth point, a point above
// each eye (the brow) and the ranked face-side shapes (side_shapes.h).
//
// Each step takes the parts it reads and fills (stage1_results.h):
// face.eyes are work-normalised; face.cropEyes, face.mouth, face.brows and
// face.frame crop-normalised; y grows upward.
//
// Every entry point first puts eye 0 on the larger x (swapping the two
// points when they come the other way) and refuses, before it changes
// anything, an eye pair closer than kMinPointSeparation along x, steeper than
// 45 degrees or not finite (the crop side and the eye frame divide by the
// eye distance), and a mouth point closer than kMinPointSeparation to the
// eye midpoint. Net samples are read inside the image whatever the points.
namespace engine {

// Crop side = horizontal eye distance / this.
constexpr float kEyeDistanceToCropSide = 0.18f;

// Smallest accepted horizontal eye distance and mouth-to-eye-midpoint
// distance (in the units of the points checked: one work pixel for
// work-normalised points).
constexpr float kMinPointSeparation = 1.0f / 512.0f;

// Mouth search: prior position (o, m) in the eye frame, sample grids and the
// coarse and fine search steps.
constexpr float kMouthPriorO = -0.0043494f;
constexpr float kMouthPriorM = -1.10091f;
constexpr float kMouthGridAOffset = 0.75f;
constexpr float kMouthGridAStep = 0.0234375f;
constexpr float kMouthGridBOffset = 1.0f;
constexpr float kMouthGridBStep = 0.03125f;
constexpr int32_t kMouthCoarseTCount = 3;
constexpr float kMouthCoarseT[kMouthCoarseTCount] = {-0.05f, 0.0f, 0.05f};
constexpr float kMouthCoarseSStart = -0.28f;
constexpr float kMouthCoarseSStep = 0.04f;
constexpr int32_t kMouthCoarseSCount = 14;
constexpr float kMouthFineTRange = 0.12f;
constexpr float kMouthFineTStep = 0.04f;
constexpr float kMouthFineSRange = 0.04f;
constexpr float kMouthFineSStep = 0.02f;

// The rows (m) the coarse and the fine mouth search reach.
constexpr float kMouthReachTop =
    kMouthPriorM + kMouthCoarseSStart + kMouthCoarseSStep * (kMouthCoarseSCount - 1) + kMouthFineSRange;
constexpr float kMouthReachBottom = kMouthPriorM + kMouthCoarseSStart - kMouthFineSRange;

// Lip-line check: when the coarse search ends on its first or last row, the
// nets found nothing they know inside their range (an open mouth, which they
// saw rarely, loses to the nose or the chin). The row then goes to the
// darkest line across the mouth within the search's reach, unless the nets'
// row lies on a line at least kMouthLineKeepShare as dark: the dark line
// between the lips, or the mouth's open gap. A row's darkness is the mean,
// over columns o +- kMouthLineHalfWidth every kMouthLineColumnStep, of how
// much darker the row is than the mean of the rows kMouthLineSpan above and
// below it (0 where it is lighter); rows are tried every kMouthLineRowStep,
// and the nets' row counts as on a line within kMouthLineNear of one. A
// row that moves takes its column from the line as well: the mean of the
// columns o within kMouthLineCentreReach of the eyes' middle, weighted by
// their darkness on that row (the nets' column belonged to the nose or chin).
constexpr float kMouthLineHalfWidth = 0.3f;
constexpr float kMouthLineColumnStep = 0.02f;
constexpr float kMouthLineSpan = 0.05f;
constexpr float kMouthLineRowStep = 0.01f;
constexpr float kMouthLineNear = 0.05f;
constexpr float kMouthLineKeepShare = 0.5f;
constexpr float kMouthLineCentreReach = 0.4f;

// Every search starts below any net output; a later candidate must score
// strictly higher to replace the best.
constexpr float kSearchStartScore = -100.0f;

// Brow search: candidates k / 256 eye-crop units above each eye for
// k = kBrowFirstStep .. kBrowLastStep; select values above 0.5 blend in
// nets.bowOrg[2], fully from 0.5 + kBrowMixSpan / 2 on.
constexpr int32_t kBrowFirstStep = 5;
constexpr int32_t kBrowLastStep = 20;
constexpr float kBrowStepUnit = 1.0f / 256.0f;
constexpr float kBrowMixSpan = 0.95f;
constexpr float kBrowPatchStep = 0.03125f;

// Net shapes and settings of stage 1.
constexpr int32_t kStage1NetHidden = 4;
constexpr float kStage1NetTarget = 0.95f;

// Puts eye 0 (eyes[0], eyes[1]) on the larger x, swapping the pairs when
// needed. Returns kRecogOk, or kRecogDegeneratePoints (eyes untouched) when a
// value is not finite, the horizontal distance is below kMinPointSeparation
// or the vertical distance exceeds the horizontal one (steeper than 45
// degrees).
int32_t orderEyePoints(EyePair<WorkPoint>& eyes);
int32_t orderEyePoints(EyePair<CropPoint>& eyes);

// The crop window of the eyes (crop.x0 .. crop.y1); returns the window's
// side.
// requires: orderEyePoints accepted the eyes.
float setCropWindow(const EyePair<WorkPoint>& eyes, CropPyramid& crop);

// Allocates the seven pyramid images (reusing those present) and fills them
// from work.pixels and the crop window of the given side.
// requires: work.pixels set.
void buildCropPyramid(const WorkImage& work, float side, CropPyramid& crop);

// The crop window and pyramid of the eyes: setCropWindow, then face.eyes :=
// eyes, face.cropEyes, then buildCropPyramid. Returns the window's side.
// requires: as setCropWindow and buildCropPyramid.
float cropAroundEyes(const WorkImage& work, const EyePair<WorkPoint>& eyes, CropPyramid& crop, FaceLocation& face);

// The eye frame (FaceLocation::eyeFrame) of the crop-normalised eyes.
void computeEyeFrame(const EyePair<CropPoint>& cropEyes, float eyeFrame[7]);

// Fill grids.mouthA / grids.mouthB around the point p = (o, m) of the eye
// frame, in pixels of the 256 crop image.
void fillMouthGridA(const float eyeFrame[7], const float p[2], Stage1Grids& grids);
void fillMouthGridB(const float eyeFrame[7], const float p[2], Stage1Grids& grids);

// Input k of a net fed from grid (x, y) positions of a side x side gray
// image: the bilinear sample at the position clamped into the image, / 255.
float gridSample(const float* grid, int32_t k, const uint8_t* gray, int32_t side);

// Output 0 of a net fed with count gray samples at grid (x, y) positions of a
// side x side image, each sample clamped into the image and given as v / 255.
float evaluateNetOnGrid(NeuralNet* net, const float* grid, int32_t count, const uint8_t* gray, int32_t side);

// The inputs evaluateNetOnGrid gives the net, written to inputs[0..n-1] for
// the net's n inputs; inputs past the grid's count take the net's own.
void sampleNetOnGrid(
    const NeuralNet* net, const float* grid, int32_t count, const uint8_t* gray, int32_t side, float* inputs);

// A side x side gray image with the four bilinear neighbours of every pixel
// in one word: pixels (x, y), (x + 1, y), (x, y + 1) and (x + 1, y + 1) in
// bytes 0 to 3, a neighbour past the last column or row being the pixel on
// it. One read then gives a sample its four pixels. The image must not
// change while the record is used.
struct GridCells {
    GridCells(const uint8_t* gray, int32_t side);
    const uint8_t* gray;
    int32_t side;
    std::vector<uint32_t> cells;
};

// sampleNetOnGrid on the cells' image, the same inputs to the bit.
void sampleNetOnGrid(const NeuralNet* net, const float* grid, int32_t count, const GridCells& cells, float* inputs);

// sampleNetOnGrid on the cells' image at the grid's positions moved by
// shift (x, y): the same inputs to the bit as on a grid whose positions are
// (x + shift[0], y + shift[1]).
void sampleNetOnMovedGrid(const NeuralNet* net, const float* grid, int32_t count, const float shift[2],
    const GridCells& cells, float* inputs);

// What the mouth search reads, the eye frame (computeEyeFrame) and the
// face-crop images, and works with: the loaded mouth nets and their grids.
struct MouthSearchParts {
    const float (&eyeFrame)[7];
    const CropPyramid& crop;
    NeuralNet (&mouOrg)[kMouOrgNetCount];
    Stage1Grids& grids;
};

// Product of the two mouth nets' outputs at eye-frame point p.
float scoreMouthPosition(const MouthSearchParts& parts, const float p[2]);

// The darkness of eye-frame row m across the mouth around column o, on
// crop.gray512 (see kMouthLineHalfWidth): 0 on even skin, larger on a dark
// horizontal line or gap.
// requires: eyeFrame set (computeEyeFrame), crop.gray512 filled.
float mouthLineDarkness(const float eyeFrame[7], const CropPyramid& crop, float o, float m);

// The lip-line check for a search whose coarse row was at the edge of its
// range, on the eye-frame point offset = (o, m): leaves it, or moves it to
// the darkest row within the rows the search reaches and that row's line
// centre.
// requires: as mouthLineDarkness.
void checkMouthRow(const float eyeFrame[7], const CropPyramid& crop, float offset[2]);

// With loaded mouth nets: a coarse, then a fine search around the prior,
// then the lip-line check when the coarse row was the first or the last;
// returns the mouth offset (o, m) in `offset`.
void searchMouthOffset(const MouthSearchParts& parts, float offset[2]);

// Mouth search from face.cropEyes on the crop images: loads the MouOrg nets,
// searches, frees them, sets face.eyeFrame, face.mouthOffset and face.mouth
// and logs them.
// returns: kRecogOk, or kRecogNetsNotLoaded (nothing written).
int32_t locateMouth(const CropPyramid& crop, const Stage1Tools& tools, FaceLocation& face);

// initNet, rate, factor and weights of the three BowOrg nets.
// returns: kRecogOk, or kRecogNetsNotLoaded.
int32_t initBowOrgNets(RecognitionNets& nets);

// grids.browFace: 64 x 64 points of a square two eye distances wide centred on
// the eye midpoint and turned with the eyes, in pixels of the 128 crop image.
void fillBrowFaceGrid(const EyePair<CropPoint>& cropEyes, Stage1Grids& grids);

// grids.browPatch for brow candidate k of eye `side` (0: eye 0, 1: eye 1): a
// 32 x 32 patch half an eye distance around the point k / 256 above the eye,
// its columns mirrored for eye 1.
void fillBrowPatchGrid(const EyePair<CropPoint>& cropEyes, int32_t k, int32_t side, Stage1Grids& grids);

// The brow search on the 128 crop image with loaded BowOrg nets: the point
// above each eye.
EyePair<CropPoint> locateBrows(const EyePair<CropPoint>& cropEyes, const uint8_t* gray128, const Stage1Tools& tools);

// The brow point of one eye (side 0: eye 0, side 1: eye 1) by nets.bowOrg[1]
// and [2] blended by select: only net 1 for select <= 0.5, only net 2 from
// 0.975 on (a net without weight in the blend is not evaluated).
CropPoint searchBrowPoint(
    const EyePair<CropPoint>& cropEyes, float select, int32_t side, const uint8_t* gray128, const Stage1Tools& tools);

// Detection run on the work image from the detected eyes (work-normalised):
// crop window and pyramid, face.eyes (the eyes ordered), face.cropEyes,
// face.cropCenter, mouth, brows, face frame, side shapes.
// returns: kRecogOk; kRecogDegeneratePoints or kRecogNoImage before any
//   change; kRecogNetsNotLoaded or kRecogNoSideShapes where that search
//   stopped (earlier results stay).
int32_t locatePartsStage1(
    const WorkImage& work, EyePair<WorkPoint> eyes, const Stage1Tools& tools, const Stage1Results& out);

// After the user replaced the points (work-normalised): crop window and
// pyramid, face.eyes, face.cropEyes, face.mouth (the edited mouth in crop
// coordinates), brows, face frame, side shapes. face.cropCenter is not
// changed. Results as locatePartsStage1.
int32_t locatePartsStage1FromEdit(
    const WorkImage& work, const EyeMouthPoints& points, const Stage1Tools& tools, const Stage1Results& out);

// After the user rotated the existing pyramid: brows, face frame and side
// shapes from face.cropEyes and face.mouth (crop-normalised; the eyes
// ordered in place). Results as locatePartsStage1; kRecogNoImage when the
// pyramid is missing.
int32_t locatePartsStage1Tail(
    const CropPyramid& crop, const Stage1Tools& tools, FaceLocation& face, SideShapeLists& sides);

} // namespace engine
