/*
 * Builds column-major 4x4 matrices from a pivot, angles in degrees and a translation, and keeps
 * one current model matrix for the renderer. setModelMatrix starts it anew, multModelMatrix adds a
 * further pose to it, push and pop save and restore it, and applyModelMatrix hands it to the
 * render context. The state is static to this file, so the order of calls decides the result.
 */
#include "runtime/lib/model_matrix.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "runtime/lib/gl_backend.h"
#include "runtime/lib/runtime_core.h"

namespace runtime {

namespace {

// Zero until the first setModelMatrix; multiplying a pose onto it before that leaves it zero.
float modelMatrix[16];
// A single slot, not a stack: a second push overwrites the first.
float savedModelMatrix[16];

using Matrix3 = double[3][3];

// out must be neither a nor b, since it is written while they are still being read.
void multiply3(const Matrix3 a, const Matrix3 b, Matrix3 out)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
}

// The pose matrix without scale, column-major.
void poseMatrix(double m[16], const double pivot[3], const double angles[3], const double translation[3])
{
    constexpr double kRadians = std::numbers::pi / 180.0;
    const double a = angles[0] * kRadians;
    const double b = angles[1] * kRadians;
    const double c = angles[2] * kRadians;
    const Matrix3 rx = {{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}};
    const Matrix3 ry = {{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}};
    const Matrix3 rz = {{std::cos(c), -std::sin(c), 0}, {std::sin(c), std::cos(c), 0}, {0, 0, 1}};
    double rxy[3][3];
    double r[3][3];
    multiply3(rx, ry, rxy);
    multiply3(rxy, rz, r);
    // Column k of the block is row k of R, so element (row, column) of the
    // block, m[4 column + row], is R[column][row].
    for (int k = 0; k < 3; ++k) {
        // Storing rows as columns transposes R. With angleZ = 90 row 0 of R is (0, -1, 0), so the
        // x axis turns to -y.
        for (int row = 0; row < 3; ++row)
            m[4 * k + row] = r[k][row];
        m[4 * k + 3] = 0.0;
    }
    // Turn about the pivot, then translate.
    for (int row = 0; row < 3; ++row) {
        // Subtracting the turned pivot makes the pivot land on pivot + translation. For pivot (1,
        // 0, 0), angleZ = 90 and no translation, turned is (0, -1, 0) and the last column (1, 1,
        // 0), which brings the pivot back to (1, 0, 0).
        double turned = 0.0;
        for (int k = 0; k < 3; ++k)
            turned += m[4 * k + row] * pivot[k];
        m[12 + row] = pivot[row] + translation[row] - turned;
    }
    m[15] = 1.0;
}

} // namespace

void setModelMatrix(
    float pivotX, float pivotY, float pivotZ, float angleX, float angleY, float angleZ, float tx, float ty, double tw)
{
    const double tz = tw - kModelDepthOffset;
    const double pivot[3] = {pivotX, pivotY, pivotZ};
    const double angles[3] = {angleX, angleY, angleZ};
    const double translation[3] = {tx, ty, tz};
    double m[16];
    poseMatrix(m, pivot, angles, translation);
    // Depth also sets the size: tz = 0.5 gives a factor of 1.5, and tw equal to kModelDepthOffset
    // gives 1.
    const double scale = 1.0 + tz;
    for (int k : {0, 5, 10})
        m[k] *= scale;
    for (int k = 0; k < 16; ++k)
        modelMatrix[k] = static_cast<float>(m[k]);
}

void multModelMatrix(
    float pivotX, float pivotY, float pivotZ, float angleX, float angleY, float angleZ, float tx, float ty, float tz)
{
    const double pivot[3] = {pivotX, pivotY, pivotZ};
    const double angles[3] = {angleX, angleY, angleZ};
    const double translation[3] = {tx, ty, tz};
    double n[16];
    poseMatrix(n, pivot, angles, translation);
    // A separate array, because each product element needs a whole row of the old modelMatrix. The
    // new pose is the right factor, so it acts on a vertex before the current matrix does.
    float product[16];
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<double>(modelMatrix[4 * k + row]) * n[4 * column + k];
            product[4 * column + row] = static_cast<float>(sum);
        }
    }
    std::memcpy(modelMatrix, product, sizeof modelMatrix);
}

void pushModelMatrix()
{
    std::memcpy(savedModelMatrix, modelMatrix, sizeof modelMatrix);
}

// The pointer is to the live matrix, so later set and mult calls change what it shows.
const float* popModelMatrix()
{
    std::memcpy(modelMatrix, savedModelMatrix, sizeof modelMatrix);
    return modelMatrix;
}

void getModelMatrix(float matrix[16])
{
    std::memcpy(matrix, modelMatrix, sizeof modelMatrix);
}

void applyModelMatrix()
{
    loadModelViewMatrix(runtimeRenderContext, modelMatrix);
}

} // namespace runtime
