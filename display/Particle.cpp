#include "display/Particle.h"

#include "engine/detect/random.h"
#include "os/core/Clock.h"
#include "os/gl/gles.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kDripAngle = 1.570796f;
// Movement steps are measured in frames of 1/30 s.
constexpr float kStepSeconds = 0.033f;

double nowSeconds()
{
    return os::now().secondsSinceReferenceDate();
}

void reseed(int32_t seed)
{
    engine::animationSeed(static_cast<uint32_t>(seed));
}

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

std::unique_ptr<Particle> Particle::create(float x, float y, float z, float spread, float direction,
    const uint32_t* textureNames, int32_t kind, float faceScale)
{
    // The sizes divide by the face scale: without a face there is nothing
    // to scale a particle to.
    if (!(faceScale > 0) || !std::isfinite(faceScale) || (kind != 0 && kind != 1) || !textureNames)
        return nullptr;
    std::unique_ptr<Particle> particle(new Particle);
    particle->setUp(x, y, z, spread, direction, textureNames, kind, faceScale);
    return particle;
}

void Particle::setUp(float x, float y, float z, float spread, float direction, const uint32_t* textureNames,
    int32_t kind, float faceScale)
{
    m_faceScale = faceScale;
    m_wholeScale = faceScale / kReferenceFaceScale;
    const float W = m_wholeScale;
    const float seed = x * 100 + y * 100 + spread * 100 + direction * 100 + faceScale * 1000;
    m_seed = std::isfinite(seed) && std::fabs(seed) < 2.0e9f ? static_cast<int32_t>(seed) : 0;
    reseed(m_seed);
    m_kind = kind;

    // Which of the three pictures.
    const int32_t r = engine::animationLow16();
    int32_t t;
    if (kind == 0)
        t = (r & 12) == 0 ? 2 : 0;
    else if (W * spread < 0.1f)
        t = 1;
    else
        t = (r & 0xFC) < 180 ? 0 : 2;
    m_textureIndex = t;
    m_textureID = textureNames[t];

    m_varyParam1 = 1 + 0.3f * engine::animationSigned();
    m_bloodMode = 0;
    m_lifeTime = 1.5f + 0.5f * engine::animationUnit();
    m_position = {x, y, z};

    // Colour: the picture's own, darkened for the thrown drops and blots.
    int32_t grey = 255;
    if (kind == 1 && t != 2)
        grey = static_cast<int32_t>((0.75f + 0.05f * engine::animationUnit()) * 255);
    for (int i = 0; i < kPoints; ++i) {
        uint8_t* c = &m_color[4 * i];
        c[0] = c[1] = c[2] = static_cast<uint8_t>(grey);
        if (kind == 1 || t == 1)
            c[3] = 255;
        else if (t == 0)
            c[3] = i == 0 ? 255 : 15;
        else
            c[3] = static_cast<uint8_t>((0.5f + 0.25f * engine::animationUnit()) * 255);
    }
    m_vertAcc.fill(0);
    m_vertVel.fill(0);

    // Texture coordinates: the centre near the middle of the picture, the
    // rim along its edges.
    const float p = 0.4f + 0.2f * engine::animationUnit();
    const float q = 0.4f + 0.2f * engine::animationUnit();
    m_texcoord = {p, q, 0, 0, 0, p, 0, 1, q, 1, 1, 1, 1, p, 1, 0, q, 0, 0, 0};

    // Size range.
    const float s = spread / 0.8f;
    float A;
    float B;
    if (kind == 0) {
        A = 0.02f * W;
        B = std::max(0.0f, 0.35f - 0.33f * s) * W;
    } else {
        const int32_t small = engine::animationLow16() & 0xFF;
        if (small < 128 + static_cast<int32_t>(std::min(200 * s / W, 1.0e6f))) {
            A = std::max(0.03f, 0.02f * W);
            B = std::max(0.08f, 0.07f * W);
        } else if (t == 1) {
            A = 0.15f * W;
            B = 0.2f * W;
        } else if (t == 0) {
            A = 0.05f * W;
            B = 0.14f * W;
        } else {
            A = 0.05f * W;
            B = 0.2f * W;
        }
        if (t != 0)
            B *= 1.5f;
        A *= 1.2f;
        B *= 1.2f;
    }
    const float w1 = std::max(A, A + (B - A) * engine::animationUnit());
    const float w2 = std::max(A, A + (B - A) * engine::animationUnit());
    float lo = std::min(w1, w2);
    float hi = std::max(w1, w2);
    if (kind == 0) {
        hi = std::min(hi, 1.5f * lo);
        m_lifeTime += 1.5f;
    } else {
        lo = std::min(lo, hi / (1.5f * spread + 1));
        if (hi > 1.5f * lo) {
            hi *= 0.75f;
            lo *= 0.75f;
        }
        if (t == 0)
            m_lifeTime += 3.5f;
        else if (t == 2)
            m_lifeTime += 5.0f;
    }

    // Heavy spray falls faster.
    m_extra0 = false;
    m_extraFact0 = 1;
    if (kind == 0 && (engine::animationLow16() & 0xC0) == 0) {
        m_extra0 = true;
        m_extraFact0 = 2 + 4 * engine::animationUnit();
    }

    // A hi x lo rectangle around the centre as a fan.
    const float h = hi / 2;
    const float l = lo / 2;
    m_vertex = {0, 0, -h, -l, 0, -l, h, -l, h, 0, h, l, 0, l, -h, l, -h, 0, -h, -l};

    m_animationStart = nowSeconds();

    // Nearly square spray hangs as a drip.
    float angle = direction;
    if (kind == 0 && hi > B / 2 && lo > B / 2 && hi < 2 * lo) {
        m_bloodMode = 1;
        angle = kDripAngle;
    }
    const float ca = std::cos(angle);
    const float sa = std::sin(angle);
    for (int i = 0; i < kPoints; ++i) {
        const float vx = m_vertex[2 * i];
        const float vy = m_vertex[2 * i + 1];
        m_vertex[2 * i] = vx * ca - vy * sa;
        m_vertex[2 * i + 1] = vx * sa + vy * ca;
    }

    m_accScaleX = 1 + engine::animationUnit();
    m_accScaleY = kind == 0 ? 0.1f + 2 * engine::animationUnit() : 1 + 0.5f * engine::animationUnit();
    m_currTime = nowSeconds();
    m_prevTime = m_currTime;
}

bool Particle::stepWithAcclX(float ax, float ay)
{
    const double now = nowSeconds();
    const float age = static_cast<float>(now - m_animationStart);
    if (age > m_lifeTime)
        return true;
    reseed(++m_seed);
    m_currTime = now;
    updateShapeWithKind(m_bloodMode == 1 ? 1 : 0, m_textureIndex, ax, ay);

    const float ratio = age / m_lifeTime;
    const float fade = 1 - ratio * ratio;
    for (int i = 0; i < kPoints; ++i) {
        m_drawVertex[2 * i] = m_vertex[2 * i] + m_position[0];
        m_drawVertex[2 * i + 1] = m_vertex[2 * i + 1] + m_position[1];
        for (int k = 0; k < 3; ++k)
            m_drawColor[4 * i + k] = m_color[4 * i + k];
        m_drawColor[4 * i + 3] = static_cast<uint8_t>(std::max(0.0f, m_color[4 * i + 3] * fade));
    }
    m_prevTime = m_currTime;
    report();
    return false;
}

bool Particle::drawWithAcclX(float ax, float ay)
{
    if (stepWithAcclX(ax, ay))
        return true;
    glBindTexture(GL_TEXTURE_2D, m_textureID);
    glVertexPointer(2, GL_FLOAT, 0, m_drawVertex.data());
    glTexCoordPointer(2, GL_FLOAT, 0, m_texcoord.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, m_drawColor.data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glDrawArrays(GL_TRIANGLE_FAN, 0, kPoints);
    return false;
}

void Particle::report()
{
    m_paramSaveInt = m_textureID;
    std::copy(m_drawVertex.begin(), m_drawVertex.end(), m_paramSaveFloat.begin());
    std::copy(m_texcoord.begin(), m_texcoord.end(), m_paramSaveFloat.begin() + 2 * kPoints);
    std::copy(m_drawColor.begin(), m_drawColor.end(), m_paramSaveFloat.begin() + 4 * kPoints);
    if (m_delegate)
        m_delegate->particleRecordParameters(&m_paramSaveInt, m_paramSaveFloat.data());
}

void Particle::updateShapeWithKind(int32_t drip, int32_t textureIndex, float ax, float ay)
{
    reseed(++m_seed);
    const float dt = static_cast<float>(m_currTime - m_prevTime) / kStepSeconds;

    // Last step's accelerations move the points.
    for (int k = 0; k < 2 * kPoints; ++k) {
        m_vertex[k] += m_vertVel[k] * dt;
        m_vertVel[k] += m_vertAcc[k] * dt;
    }

    // The pull: down, or along the acceleration handed in.
    const float gy = ay > 0 ? 2 * ay - 1 : -1;
    const float gx = ax;
    const float n = std::sqrt(gx * gx + gy * gy);
    float c = 1;
    float s = 0;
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
        a[i] = x * c - y * s;
        b[i] = x * s + y * c;
        minA = std::min(minA, a[i]);
        maxA = std::max(maxA, a[i]);
        minB = std::min(minB, b[i]);
        maxB = std::max(maxB, b[i]);
        sumA += a[i];
    }
    if (!(minA < maxA) || !(minB < maxB))
        return;
    const float m = std::max(std::fabs(c), std::fabs(s));
    const float rangeA = maxA - minA;
    const float rangeB = maxB - minB;
    const float cx = (sumA / kPoints - minA) / rangeA + 0.8f * engine::animationSigned();
    const float W = m_wholeScale;

    for (int i = 0; i < kPoints; ++i) {
        float nA = (a[i] - minA) / rangeA;
        float nB = (b[i] - minB) / rangeB;
        float fA;
        float fB;
        if (drip == 1) {
            const float kX = m_accScaleX * 0.00015f;
            const float kY = m_accScaleY * 0.00001f;
            fA = (cx - nA) * (0.75f + 0.25f * nB) * kX * W * m;
            fB = -(1 - nB) * kY * W * m;
            if (m_extra0)
                fB *= m_extraFact0 * m_extraFact0;
        } else {
            const OrdinaryPull pull = ordinaryPull(textureIndex);
            if (textureIndex == 2) {
                nA = pull.a0 + (1 - 2 * pull.a0) * nA;
                nB = 0.75f * nB;
            }
            const float kX = m_accScaleX * pull.factor;
            const float kY = m_accScaleY * pull.factor;
            fA = (cx - nA) * (pull.a0 + (1 - pull.a0) * nB * nB) * kX * W * m;
            fB = -(1 - nB * nB) * kY * W * m * m_varyParam1;
            if (m_extra0)
                fB *= m_extraFact0;
        }
        m_vertAcc[2 * i] = c * fA + s * fB;
        m_vertAcc[2 * i + 1] = c * fB - s * fA;
    }
}
