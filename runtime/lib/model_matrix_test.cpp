#include "runtime/lib/model_matrix.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace runtime {
namespace {

using Matrix = std::array<float, 16>;

Matrix current()
{
    Matrix m;
    getModelMatrix(m.data());
    return m;
}

// The model matrix applied to a point.
std::array<float, 3> transform(const Matrix& m, float x, float y, float z)
{
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
        m[2] * x + m[6] * y + m[10] * z + m[14]};
}

void expectNear(const Matrix& actual, const Matrix& expected)
{
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(actual[k], expected[k], 1e-6f) << "element " << k;
}

constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(ModelMatrixTest, DepthOffsetComesOffAndScalesTheDiagonal)
{
    setModelMatrix(0, 0, 0, 0, 0, 0, 0, 0, kModelDepthOffset);
    EXPECT_EQ(current(), kIdentity);

    setModelMatrix(0, 0, 0, 0, 0, 0, 0, 0, 9.521417);
    expectNear(current(), {1.5f, 0, 0, 0, 0, 1.5f, 0, 0, 0, 0, 1.5f, 0, 0, 0, 0.5f, 1});
}

TEST(ModelMatrixTest, RotationsTurnAboutThePivot)
{
    // 90 degrees about z alone: the first column becomes (0, -1, 0).
    setModelMatrix(0, 0, 0, 0, 0, 90, 0, 0, kModelDepthOffset);
    const Matrix m = current();
    EXPECT_NEAR(m[0], 0.0f, 1e-6f);
    EXPECT_NEAR(m[1], -1.0f, 1e-6f);
    EXPECT_NEAR(m[2], 0.0f, 1e-6f);

    // Any turn leaves the pivot where it is, moved only by the translation
    // (z 0: no scale).
    setModelMatrix(0.3f, -0.2f, -1.0f, 20, -35, 10, 0.1f, 0.2f, kModelDepthOffset);
    const std::array<float, 3> pivot = transform(current(), 0.3f, -0.2f, -1.0f);
    EXPECT_NEAR(pivot[0], 0.3f + 0.1f, 1e-6f);
    EXPECT_NEAR(pivot[1], -0.2f + 0.2f, 1e-6f);
    EXPECT_NEAR(pivot[2], -1.0f, 1e-6f);

    // The block is the transpose of Rx Ry Rz: element (0, 1) of the matrix is
    // element (1, 0) of the product, which for x and y turns of 90 degrees is 1.
    setModelMatrix(0, 0, 0, 90, 90, 0, 0, 0, kModelDepthOffset);
    EXPECT_NEAR(current()[4], 1.0f, 1e-6f);
}

TEST(ModelMatrixTest, MultiplyPushAndPop)
{
    setModelMatrix(0, 0, 0, 0, 0, 0, 0, 0, kModelDepthOffset + 1.0); // scale 2, z + 1
    pushModelMatrix();
    const Matrix saved = current();
    // Post-multiplying applies N first: a point moved by (0.5, 0, 0) is then
    // scaled by 2.
    multModelMatrix(0, 0, 0, 0, 0, 0, 0.5f, 0, 0);
    const std::array<float, 3> p = transform(current(), 0, 0, 0);
    EXPECT_NEAR(p[0], 1.0f, 1e-6f);
    EXPECT_NEAR(p[2], 1.0f, 1e-6f);

    multModelMatrix(0, 0, 0, 0, 0, 90, 0, 0, 0);
    const std::array<float, 3> x = transform(current(), 1, 0, 0);
    EXPECT_NEAR(x[0], 1.0f, 1e-6f);  // 0.5 x 2 from the first factor
    EXPECT_NEAR(x[1], -2.0f, 1e-6f); // (1, 0, 0) turned to (0, -1, 0), scaled

    const float* restored = popModelMatrix();
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(restored[k], saved[k]);
    EXPECT_EQ(current(), saved);
}

} // namespace
} // namespace runtime
