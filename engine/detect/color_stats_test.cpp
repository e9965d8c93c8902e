/*
 * Checks the colour statistics and the discriminant built on them against small inputs worked out
 * by hand. The tests follow the order of the calculation: mean and scatter, the 3x3 matrix
 * helpers, the separating axis, then the projection of two pixel sets on an axis. Each test
 * supplies its own inputs, so a failure in one step does not spread to the next. Exact comparison
 * is used where the arithmetic stays exact, a tolerance where it rounds.
 */
#include "engine/detect/color_stats.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using Mat = std::array<float, 9>;
using Vec = std::array<float, 3>;

TEST(ColorStats, MeanAndScatterOfASampleSet)
{
    const uint8_t c0[] = {1, 3, 5};
    const uint8_t c1[] = {2, 2, 2};
    const uint8_t c2[] = {9, 6, 3};
    Mat scatter;
    Vec mean;
    engine::calcColorStats(scatter.data(), mean.data(), 3, c0, c1, c2);
    // Channel 0 deviates by -2, 0, 2 and channel 2 by 3, 0, -3, giving 8, 18 and the cross term
    // -12; the constant channel 1 gives a zero row and column.
    EXPECT_EQ(mean, (Vec{3, 2, 6}));
    EXPECT_EQ(scatter, (Mat{8, 0, -12, 0, 0, 0, -12, 0, 18}));

    engine::calcColorStats(scatter.data(), mean.data(), 0, c0, c1, c2);
    EXPECT_EQ(mean, (Vec{0, 0, 0}));
    EXPECT_EQ(scatter, Mat{});
}

TEST(Mat3, MultiplyAndInvert)
{
    Vec out;
    const Mat m = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    const Vec v = {1, -1, 2};
    engine::mulMat3Vec3(out.data(), m.data(), v.data());
    EXPECT_EQ(out, (Vec{5, 11, 19}));

    Mat inv;
    // The zero at (0, 0) forces a row exchange in the first column.
    EXPECT_EQ(engine::invertMat3(inv.data(), Mat{0, 1, 0, 1, 0, 0, 0, 0, 2}.data()), 0);
    EXPECT_EQ(inv, (Mat{0, 1, 0, 1, 0, 0, 0, 0, 0.5f}));

    // A general matrix: the inverse times the matrix is the identity.
    EXPECT_EQ(engine::invertMat3(inv.data(), m.data()), 0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            float s = 0;
            for (int k = 0; k < 3; ++k)
                s += inv[3 * r + k] * m[3 * k + c];
            EXPECT_NEAR(s, r == c ? 1.0f : 0.0f, 1e-5f);
        }

    // Needs an exchange in column 2.
    EXPECT_EQ(engine::invertMat3(inv.data(), Mat{1, 0, 0, 0, 0, 3, 0, 2, 0}.data()), 0);
    EXPECT_EQ(inv, (Mat{1, 0, 0, 0, 0, 0.5f, 0, 1.0f / 3, 0}));

    // The sevens show up a partial write: a failed inversion must leave all nine values alone.
    const Mat untouched = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    const struct {
        const char* name;
        Mat m;
    } singular[] = {
        {"first column 0", {0, 1, 2, 0, 3, 4, 0, 5, 6}},
        {"second column without pivot", {1, 2, 3, 2, 4, 5, 3, 6, 7}},
        {"singular at the last pivot", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    // In the second case column two is twice column one, so clearing column one leaves no pivot.
    // In the third the lower rows reduce to 0 -3 -6 and 0 -6 -12, which are multiples of each
    // other.
    for (const auto& s : singular) {
        inv = untouched;
        EXPECT_EQ(engine::invertMat3(inv.data(), s.m.data()), -1) << s.name;
        EXPECT_EQ(inv, untouched) << s.name;
    }
}

TEST(DiscriminantAxis, PointsFromBToAAndIsNormalised)
{
    const Mat identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Vec axis;
    engine::calcDiscriminantAxis(
        axis.data(), Vec{10, 0, 4}.data(), Vec{0, 2, 0}.data(), identity.data(), identity.data());
    // w = 0.5 * (10, -2, 4): positive sum 7 wins over negative sum 1.
    EXPECT_FLOAT_EQ(axis[0], 5.0f / 7);
    EXPECT_FLOAT_EQ(axis[1], -1.0f / 7);
    EXPECT_FLOAT_EQ(axis[2], 2.0f / 7);

    // Equal means give w = 0, so there is no positive sum to scale by.
    engine::calcDiscriminantAxis(
        axis.data(), Vec{3, 3, 3}.data(), Vec{3, 3, 3}.data(), identity.data(), identity.data());
    EXPECT_EQ(axis, (Vec{0, 0, 0}));

    const Mat zero{};
    engine::calcDiscriminantAxis(axis.data(), Vec{10, 0, 0}.data(), Vec{0, 0, 0}.data(), zero.data(), zero.data());
    EXPECT_EQ(axis, (Vec{0, 0, 0})) << "a scatter that cannot be inverted gives no axis";
}

TEST(ProjectColors, StretchesAAndMapsBTheSameWay)
{
    // This axis makes each projection equal to channel 0. A spans 10..30, so the stretch is 255 /
    // 20 = 12.75 per unit.
    const Vec axis = {1, 0, 0};
    const uint8_t a0[] = {10, 20, 30}, zeros[] = {0, 0, 0};
    const uint8_t b0[] = {15, 40, 0};
    uint8_t aOut[3];
    // B maps to 63.75, 255 (limited), 0.
    EXPECT_FLOAT_EQ(
        engine::projectColorsOnAxis(1.0f, axis.data(), a0, zeros, zeros, aOut, 3, b0, zeros, zeros, 3), 255.0f);
    // 20 maps to 127.5, which the byte output truncates to 127; B's 63.75 keeps its fraction.
    EXPECT_EQ((std::array<uint8_t, 3>{aOut[0], aOut[1], aOut[2]}), (std::array<uint8_t, 3>{0, 127, 255}));
    EXPECT_FLOAT_EQ(engine::projectColorsOnAxis(0.0f, axis.data(), a0, zeros, zeros, aOut, 3, b0, zeros, zeros, 3),
        (63.75f + 255.0f) / 3);

    // All A projections equal: scale 1, so B maps to its offset from A.
    const uint8_t flat[] = {20, 20, 20};
    // Only 15 and 40 are counted: 15 - 20 is limited to 0 and 40 - 20 = 20 is the largest.
    EXPECT_FLOAT_EQ(
        engine::projectColorsOnAxis(1.0f, axis.data(), flat, zeros, zeros, aOut, 3, b0, zeros, zeros, 2), 20.0f);
    EXPECT_EQ(aOut[0], 0);

    // One NaN component discards the whole axis, including the finite 1.
    const Vec broken = {NAN, 1, 0};
    EXPECT_FLOAT_EQ(
        engine::projectColorsOnAxis(0.5f, broken.data(), a0, zeros, zeros, aOut, 3, b0, zeros, zeros, 3), 0.0f);
    EXPECT_EQ(aOut[2], 0);
}

} // namespace
