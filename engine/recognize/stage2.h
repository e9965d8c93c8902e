#pragma once

#include "engine/recognize/recognition_codes.h"
#include "engine/recognize/stage2_inputs.h"

#include <cstdint>

// Stage 2 of the recognition: from stage 1's crop window, eye, mouth and
// brow points and side shapes to the six point blocks of FaceData.prm and
// the stage-2 image that stage 3 segments.
//
// sp_proc3 runs these steps in this order (the comments use their names):
//   header            the FaceData.prm header values (setStage2Header);
//   picture bounds    stage2.pictureBounds (computePictureBounds);
//   mouth line        block 3 (mouth_line.h);
//   stage-2 image     (stage2_image.h);
//   eyes              both eyes, blocks 1, 2, 4, 5 (stage2_eyes.h);
//   jaw line          block 0 (stage2_jaw.h);
//   block conversion  the blocks to work-normalised coordinates and into the
//                     stage-2 image's coordinates (convertStage2Blocks);
//   printout          the final printout (printStage2Result) and the log
//                     line "sp_proc3 finished".
// Blocks are crop-normalised while the stage runs and work-normalised after
// it. Progress and points go to standard output (floats with 6 significant
// digits), a few progress lines to the platform log.
namespace engine {

// Hidden units of the stage-2 nets.
constexpr int32_t kStage2NetHidden = 4;

// Point counts of the six blocks: jaw, eye 0, eye 1, mouth, eye 0 outline,
// eye 1 outline.
constexpr int32_t kStage2BlockPoints[kPrmBlockCount] = {12, 6, 6, 5, 12, 12};

// Header: prm.flag := true, prm.scale := 1, prm.contourTop := 0.5 + 0.5 f,
// prm.contourBottom := 0.5 - 0.5 f (computed in double precision).
// returns: kRecogOk; kRecogBadSetting (message on standard error, nothing
//   changed) when f is not above 0, above kStage2MaxContourFactor or not a
//   number.
int32_t setStage2Header(PrmBlocks& prm, float contourFactor);

// Picture bounds: bounds := the work image's extent (0 .. 511/512 on each
// axis) in the crop window's normalised coordinates (x min, x max, y min,
// y max).
void computePictureBounds(const CropPyramid& crop, float bounds[4]);

// Block conversion: for each block k and each of its trunc(prm.blockCounts[k])
// points: prm.blocks := the point work-normalised through the crop window,
// stage2.blocks := that point as ((X - (0.5 - 0.5 F)) / F, (Y -
// prm.contourBottom) / F), F = prm.contourTop - prm.contourBottom.
void convertStage2Blocks(const CropPyramid& crop, PrmBlocks& prm, Stage2Values& stage2);

// A point line of the printout: "<i> <x>, <y>". printPointLines prints
// points 0 .. n - 1.
void printPointLine(int32_t i, float x, float y);
void printPointLines(const float (*points)[2], int32_t n);

// Printout: "MOUTH FINAL DATA <n>" and for each mouth point its line from
// prm.blocks and from stage2.blocks; the same for blocks 4 and 5 after
// "EyeOut FINAL DATA <n>"; an empty line.
void printStage2Result(const PrmBlocks& prm, const Stage2Values& stage2);

// Runs stage 2 as above on stage 1's results, filling `out`, with the run's
// contourImageFact: the factor of the vertical mapping of the head contour
// (1 maps the whole work image).
// requires: stage 1 ran (work image, crop pyramid, points, side shapes).
// returns: kRecogOk; kRecogNoImage when the work image or a crop image is
//   missing; otherwise the failure of the step that stopped
//   (kRecogBadSetting, kRecogDegeneratePoints, kRecogNetsNotLoaded,
//   kRecogDataUnreadable). The steps release what they allocate for
//   themselves (eye patch, nets, evaluator, area map) on every path; after a
//   failure the blocks are incomplete and must not be written.
int32_t sp_proc3(const Stage2Inputs& in, const Stage2Tools& tools, const Stage2Results& out, float contourImageFact);

} // namespace engine
