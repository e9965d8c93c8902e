#pragma once

#include <cstdint>

// Colour statistics and the two-class colour discriminant with which the
// engine separates two sets of pixels by colour. A colour sample set is three
// parallel byte arrays (channels 0, 1, 2) with one entry per pixel; 3x3
// matrices are nine floats, row-major (element (r, c) at 3r + c).
namespace engine {

// Mean and scatter of a sample set: mean[k] = (sum of channel k) / n;
// scatter(a, b) = sum over the pixels of (channel a - mean[a]) (channel b -
// mean[b]), not divided by n. Sums in single precision, in pixel order.
// n below 1 gives a zero mean and scatter.
void calcColorStats(float scatter[9], float mean[3], int32_t n, const uint8_t* channel0, const uint8_t* channel1,
    const uint8_t* channel2);

// out[r] = m(r, 0) v[0] + m(r, 1) v[1] + m(r, 2) v[2].
void mulMat3Vec3(float out[3], const float matrix[9], const float vector[3]);

// Inverts a 3x3 matrix by Gauss-Jordan elimination with row exchanges for
// zero pivots in columns 1 and 2.
// ensures: returns 0 with the inverse in out, or -1 with out unchanged when a
//   column has no nonzero pivot.
int32_t invertMat3(float out[9], const float matrix[9]);

// The colour direction that separates set A from set B:
// w = (scatterA + scatterB)^-1 (meanA - meanB), scaled so that the larger of
// (sum of the positive components) and (sum of the magnitudes of the negative
// ones) is 1. The axis is (0, 0, 0) when that larger sum is not above 0 or the
// summed scatter cannot be inverted.
void calcDiscriminantAxis(
    float axis[3], const float meanA[3], const float meanB[3], const float scatterA[9], const float scatterB[9]);

// Projects set A on the axis and writes the projections as bytes stretched
// so that A's range spans 0..255; maps set B with the same stretch (limited
// to 0..255, not truncated) and returns
// mix * (largest mapped B value) + (1 - mix) * (mean mapped B value).
// A non-finite axis is taken as (0, 0, 0); nB below 1 returns 0.
float projectColorsOnAxis(float mix, const float axis[3], const uint8_t* a0, const uint8_t* a1, const uint8_t* a2,
    uint8_t* aOut, int32_t nA, const uint8_t* b0, const uint8_t* b1, const uint8_t* b2, int32_t nB);

} // namespace engine
