#pragma once

#include "engine/recognize/prm_blocks.h"
#include "engine/recognize/recognition_codes.h"
#include "engine/recognize/stage2_values.h"
#include "engine/recognize/work_image.h"

#include <cstdint>

// The stage-2 image: the picture stage 3 segments for the head contour. It is
// the work image around its centre, scaled by the contour factor
// F = prm.contourTop - prm.contourBottom (so that a head reaching past the
// work image still fits when F > 1), smoothed against aliasing, and halved
// twice to kStage2Side x kStage2Side packed pixels. With F = 1 it is the work
// image itself halved twice (its last column replaced by the right
// background colour).
namespace engine {

// Pixels of the background colours: columns 2 and 4 (left) or 508 and 510
// (right) of rows 508 and 510, the top of the picture.
constexpr int32_t kStage2BackgroundLeft[2] = {2, 4};
constexpr int32_t kStage2BackgroundRight[2] = {508, 510};
constexpr int32_t kStage2BackgroundRows[2] = {508, 510};

// The contour factor F must be above 0 and at most this (at 32 the work
// image covers 16 x 16 pixels of the 512 x 512 resampling).
constexpr float kStage2MaxContourFactor = 32.0f;

// Largest radius of the smoothing kernel.
constexpr int32_t kStage2KernelMaxRadius = 31;

// Background colour: per-channel truncated mean of the work pixels at the two columns
// and two rows; the top byte is 0.
uint32_t stage2BackgroundColor(const uint32_t* work, const int32_t columns[2], const int32_t rows[2]);

// Sampling: the sampling of the work image for the contour range
// [bottom, top]: F = top - bottom, step = trunc(512 F) / 512, origin
// (trunc(256 - 256 F), trunc(512 bottom)), kernel radius min(trunc(step), 31).
struct Stage2Sampling {
    float step;
    int32_t originX;
    int32_t originY;
    int32_t radius;
};
Stage2Sampling stage2Sampling(float bottom, float top);

// Kernel: the nonzero weights of the smoothing kernel of radius r: weight 1
// for r = 0, otherwise sineEase(1 - sqrt(dx^2 + dy^2) / r) inside the
// radius, each times the reciprocal of the weights' sum, row by row.
struct Stage2KernelTap {
    int32_t dx;
    int32_t dy;
    float weight;
};
constexpr int32_t kStage2KernelMaxTaps = (2 * kStage2KernelMaxRadius + 1) * (2 * kStage2KernelMaxRadius + 1);
// returns: the number of taps written.
int32_t stage2Kernel(int32_t radius, Stage2KernelTap taps[kStage2KernelMaxTaps]);

// Resampling: out (kWorkSide squared) := for output pixel (k, r) the sample
// position (originX + k step, originY + r step) with x0, y0 its integer
// parts: the left colour when x0 < 0, the right colour when x0 + 1 > 511,
// otherwise red, green and blue each trunc(sum over the taps of weight x
// the bilinear sample at (x0 + dx, y0 + dy) with the fractions of the
// position, columns and rows clamped into the image), limited to 0 .. 255,
// and a top byte of 255.
void resampleStage2(const uint32_t* work, const Stage2Sampling& sampling, const Stage2KernelTap* taps, int32_t tapCount,
    uint32_t left, uint32_t right, uint32_t* out);

// The stage-2 image from work.pixels, prm.contourBottom and prm.contourTop, in
// these steps: background colour (of the two sides), sampling, kernel,
// resampling, and halving: stage2.image (replacing and releasing any
// previous one) := the resampled image halved twice.
// returns: kRecogOk; kRecogNoImage without a work image; kRecogBadSetting
//   when F is not above 0, above kStage2MaxContourFactor or not a number.
//   On failure a message goes to standard error and nothing changes.
int32_t buildStage2Image(const WorkImage& work, const PrmBlocks& prm, Stage2Values& stage2);

} // namespace engine
