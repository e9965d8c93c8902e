/*
 * Stretches a ten-point shape along a pull. Each step first moves the points with the stored
 * velocities and accelerations, then turns them into a frame aligned with the pull, works out new
 * accelerations there and turns those back for the next step to use.
 */
#include "display/ParticleShape.h"

#include "engine/detect/random.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Per-texture pull of the ordinary movement.
struct OrdinaryPull {
    float factor;
    float a0;
};

OrdinaryPull ordinaryPull(int32_t textureIndex)
{
    switch (textureIndex) {
    case 1:
        return {0.000045f, 0.2f};
    case 2:
        return {0.00005f, 0.35f};
    default:
        return {0.00001f, 0.2f};
    }
}

} // namespace

void ParticleShape::start(const Points& vertex, const ParticlePull& pull)
{
    m_vertex = vertex;
    m_velocity.fill(0);
    m_acceleration.fill(0);
    m_pull = pull;
}

void ParticleShape::step(int32_t drip, int32_t textureIndex, float ax, float ay, float dt)
{
    // Last step's accelerations move the points.
    for (int k = 0; k < 2 * kPoints; ++k) {
        // The point moves before its velocity changes, so a new acceleration first shows in the
        // position two steps later.
        m_vertex[k] += m_velocity[k] * dt;
        m_velocity[k] += m_acceleration[k] * dt;
    }

    // The pull: down, or along the acceleration handed in.
    const float gy = ay > 0 ? 2 * ay - 1 : -1;
    const float gx = ax;
    const float n = std::sqrt(gx * gx + gy * gy);
    float c = 1;
    float s = 0;
    // A pull too short to have a direction keeps c = 1 and s = 0, which is straight down.
    if (n >= 0.01f) {
        c = -gy / n;
        s = -gx / n;
    }

    // The points in the pull's frame, and their extent.
    std::array<float, kPoints> a;
    std::array<float, kPoints> b;
    float minA = std::numeric_limits<float>::max();
    float maxA = std::numeric_limits<float>::lowest();
    float minB = minA;
    float maxB = maxA;
    float sumA = 0;
    for (int i = 0; i < kPoints; ++i) {
        const float x = m_vertex[2 * i];
        const float y = m_vertex[2 * i + 1];
        // a runs across the pull and b against it, so the smallest b is the point farthest along
        // the pull. For (0, 0) they are plain x and y.
        a[i] = x * c - y * s;
        b[i] = x * s + y * c;
        minA = std::min(minA, a[i]);
        maxA = std::max(maxA, a[i]);
        minB = std::min(minB, b[i]);
        maxB = std::max(maxB, b[i]);
        sumA += a[i];
    }
    // Both extents are divisors below. The points have already moved by now, but no random number
    // is drawn.
    if (!(minA < maxA) || !(minB < maxB))
        return;
    const float m = std::max(std::fabs(c), std::fabs(s));
    const float rangeA = maxA - minA;
    const float rangeB = maxB - minB;
    const float cx = (sumA / kPoints - minA) / rangeA + 0.8f * engine::animationSigned();
    const float W = m_pull.wholeScale;

    for (int i = 0; i < kPoints; ++i) {
        float nA = (a[i] - minA) / rangeA;
        float nB = (b[i] - minB) / rangeB;
        float fA;
        float fB;
        if (drip == 1) {
            const float kX = m_pull.accScaleX * 0.00015f;
            const float kY = m_pull.accScaleY * 0.00001f;
            // Positive left of the centre line and negative right of it, so the points are drawn
            // together.
            fA = (cx - nA) * (0.75f + 0.25f * nB) * kX * W * m;
            // The farthest point (nB = 0) gets the full pull, one halfway gets half and the last
            // gets none.
            fB = -(1 - nB) * kY * W * m;
            if (m_pull.heavy)
                fB *= m_pull.heavyFactor * m_pull.heavyFactor;
        } else {
            const OrdinaryPull pull = ordinaryPull(textureIndex);
            if (textureIndex == 2) {
                // Squeezes nA into 0.35 to 0.65 and nB into 0 to 0.75, so even the last point
                // keeps 1 - 0.5625 = 0.4375 of the pull.
                nA = pull.a0 + (1 - 2 * pull.a0) * nA;
                nB = 0.75f * nB;
            }
            const float kX = m_pull.accScaleX * pull.factor;
            const float kY = m_pull.accScaleY * pull.factor;
            fA = (cx - nA) * (pull.a0 + (1 - pull.a0) * nB * nB) * kX * W * m;
            // The square favours the far end: halfway, 0.75 of the pull is left, against 0.5 in
            // the drip case.
            fB = -(1 - nB * nB) * kY * W * m * m_pull.varyParam1;
            if (m_pull.heavy)
                fB *= m_pull.heavyFactor;
        }
        // The inverse of the rotation that gave a and b.
        m_acceleration[2 * i] = c * fA + s * fB;
        m_acceleration[2 * i + 1] = c * fB - s * fA;
    }
}
