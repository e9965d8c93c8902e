/*
 * Finds the colour direction that best separates two groups of pixels and maps both groups onto
 * it. Means and scatter matrices in the form calcColorStats writes are what calcDiscriminantAxis
 * takes for groups A and B; it inverts the summed scatter and applies the result to the difference
 * of the means. projectColorsOnAxis then stretches A's projections to the byte range and condenses
 * B's into one score on that same scale. The functions keep no state between calls, and matrices
 * are row-major.
 */
#include "engine/detect/color_stats.h"

#include "engine/detect/pixel_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace engine {

namespace {

constexpr float kProjectionMinStart = 1000000.0f;
constexpr float kProjectionMaxStart = -1000000.0f;
constexpr float kMappedMaxStart = -10000.0f;
constexpr float kByteMaxF = 255.0f;

// The augmented matrix [M | I] of the Gauss-Jordan inversion.
using Augmented = float[3][6];

void swapRows(Augmented a, int32_t r0, int32_t r1)
{
    for (int32_t c = 0; c < 6; ++c)
        std::swap(a[r0][c], a[r1][c]);
}

// The pivot comes by value: the loop overwrites the element it was read from, and a reference
// would change the divisor midway.
void divideRow(Augmented a, int32_t r, float pivot)
{
    for (int32_t c = 0; c < 6; ++c)
        a[r][c] /= pivot;
}

// row target -= factor * row source
void subtractRow(Augmented a, int32_t target, int32_t source, float factor)
{
    for (int32_t c = 0; c < 6; ++c)
        a[target][c] -= factor * a[source][c];
}

// Makes (col, col) a nonzero pivot by exchanging with a later row; false when
// every candidate is 0.
bool findPivot(Augmented a, int32_t col)
{
    // Rows are exchanged only when the diagonal is exactly 0, so a tiny pivot is used as it is.
    if (a[col][col] != 0.0f)
        return true;
    for (int32_t r = col + 1; r < 3; ++r) {
        if (a[r][col] != 0.0f) {
            swapRows(a, col, r);
            return true;
        }
    }
    return false;
}

inline float project(const float axis[3], uint8_t c0, uint8_t c1, uint8_t c2)
{
    return axis[0] * c0 + axis[1] * c1 + axis[2] * c2;
}

} // namespace

void calcColorStats(float scatter[9], float mean[3], int32_t n, const uint8_t* channel0, const uint8_t* channel1,
    const uint8_t* channel2)
{
    std::fill(scatter, scatter + 9, 0.0f);
    std::fill(mean, mean + 3, 0.0f);
    if (n < 1)
        return;
    const uint8_t* channels[3] = {channel0, channel1, channel2};
    for (int32_t k = 0; k < 3; ++k) {
        float sum = 0.0f;
        for (int32_t i = 0; i < n; ++i)
            sum += channels[k][i];
        mean[k] = sum / static_cast<float>(n);
    }
    // The sums are not divided by n, so when two scatters are added the larger group weighs more.
    float s00 = 0, s01 = 0, s02 = 0, s11 = 0, s12 = 0, s22 = 0;
    for (int32_t i = 0; i < n; ++i) {
        const float d0 = channel0[i] - mean[0];
        const float d1 = channel1[i] - mean[1];
        const float d2 = channel2[i] - mean[2];
        s00 += d0 * d0;
        s01 += d0 * d1;
        s02 += d0 * d2;
        s11 += d1 * d1;
        s12 += d1 * d2;
        s22 += d2 * d2;
    }
    // The matrix is symmetric, so six sums fill all nine places.
    const float full[9] = {s00, s01, s02, s01, s11, s12, s02, s12, s22};
    std::copy(full, full + 9, scatter);
}

void mulMat3Vec3(float out[3], const float matrix[9], const float vector[3])
{
    // The temporary lets out be the same array as vector.
    float r[3];
    for (int32_t row = 0; row < 3; ++row)
        r[row] = matrix[3 * row] * vector[0] + matrix[3 * row + 1] * vector[1] + matrix[3 * row + 2] * vector[2];
    std::copy(r, r + 3, out);
}

// Returns 0 on success and -1 for a singular matrix, in which case out is left untouched. Working
// on a copy lets out and matrix be the same array.
int32_t invertMat3(float out[9], const float matrix[9])
{
    Augmented a;
    for (int32_t r = 0; r < 3; ++r) {
        for (int32_t c = 0; c < 3; ++c) {
            a[r][c] = matrix[3 * r + c];
            a[r][c + 3] = r == c ? 1.0f : 0.0f;
        }
    }
    // Column 1.
    if (!findPivot(a, 0))
        return -1;
    divideRow(a, 0, a[0][0]);
    subtractRow(a, 1, 0, a[1][0]);
    subtractRow(a, 2, 0, a[2][0]);
    // Column 2.
    if (!findPivot(a, 1))
        return -1;
    divideRow(a, 1, a[1][1]);
    subtractRow(a, 2, 1, a[2][1]);
    // Column 3: a zero pivot here means the matrix is singular.
    if (a[2][2] == 0.0f)
        return -1;
    divideRow(a, 2, a[2][2]);
    // Back substitution.
    subtractRow(a, 0, 1, a[0][1] / a[1][1]);
    // Must follow the step before it, which clears a[0][1] but also changes a[0][2], the factor
    // read here.
    subtractRow(a, 0, 2, a[0][2] / a[2][2]);
    subtractRow(a, 1, 2, a[1][2] / a[2][2]);
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c)
            out[3 * r + c] = a[r][c + 3];
    return 0;
}

// Fisher's discriminant: inverse(scatterA + scatterB) * (meanA - meanB). Taking A minus B makes
// A's mean project above B's. The axis stays all zero when the sum is singular or the means
// coincide.
void calcDiscriminantAxis(
    float axis[3], const float meanA[3], const float meanB[3], const float scatterA[9], const float scatterB[9])
{
    float sum[9];
    for (int32_t i = 0; i < 9; ++i)
        sum[i] = scatterA[i] + scatterB[i];
    float inverse[9];
    std::fill(axis, axis + 3, 0.0f);
    if (invertMat3(inverse, sum) != 0)
        return;
    const float d[3] = {meanA[0] - meanB[0], meanA[1] - meanB[1], meanA[2] - meanB[2]};
    float w[3];
    mulMat3Vec3(w, inverse, d);
    float positive = 0.0f;
    float negative = 0.0f;
    for (float v : w) {
        if (v >= 0.0f)
            positive += v;
        else
            negative += -v;
    }
    // Dividing by the larger one-signed sum keeps byte colours projecting within -255 to 255. For
    // w = (2, -1, 1) the sums are 3 and 1, giving about (0.67, -0.33, 0.33).
    const float m = std::max(positive, negative);
    if (!(m > 0.0f) || !std::isfinite(m))
        return;
    for (int32_t k = 0; k < 3; ++k)
        axis[k] = w[k] / m;
}

float projectColorsOnAxis(float mix, const float axis[3], const uint8_t* a0, const uint8_t* a1, const uint8_t* a2,
    uint8_t* aOut, int32_t nA, const uint8_t* b0, const uint8_t* b1, const uint8_t* b2, int32_t nB)
{
    // A non-finite axis is replaced by zeros; every projection is then 0.
    float safeAxis[3] = {axis[0], axis[1], axis[2]};
    if (!std::isfinite(axis[0]) || !std::isfinite(axis[1]) || !std::isfinite(axis[2]))
        std::fill(safeAxis, safeAxis + 3, 0.0f);

    float minimum = kProjectionMinStart;
    float maximum = kProjectionMaxStart;
    for (int32_t i = 0; i < nA; ++i) {
        const float p = project(safeAxis, a0[i], a1[i], a2[i]);
        minimum = std::min(minimum, p);
        maximum = std::max(maximum, p);
    }
    // Equal extremes would divide by zero. With A spanning 10 to 60 the scale is 5.1, so a
    // projection of 35 maps to 127.5.
    const float scale = maximum == minimum ? 1.0f : kByteMaxF / (maximum - minimum);
    for (int32_t i = 0; i < nA; ++i)
        aOut[i] = truncToByte((project(safeAxis, a0[i], a1[i], a2[i]) - minimum) * scale);

    if (nB < 1)
        return 0.0f;
    float sum = 0.0f;
    float largest = kMappedMaxStart;
    for (int32_t j = 0; j < nB; ++j) {
        // B may project outside A's range, hence the clamp: on that scale 70 gives 306 and becomes
        // 255.
        const float v = std::clamp((project(safeAxis, b0[j], b1[j], b2[j]) - minimum) * scale, 0.0f, kByteMaxF);
        sum += v;
        largest = std::max(largest, v);
    }
    // mix blends B's maximum (1) with its mean (0): values 100 and 200 at mix 0.25 give 50 + 112.5
    // = 162.5.
    return mix * largest + (1.0f - mix) * (sum / static_cast<float>(nB));
}

} // namespace engine
