/*
 * Makes one blood particle from random draws and moves it through its life. create checks its
 * input and setUp picks picture, colours, size, angle and pull, handing them to m_shape, which
 * moves the points, and m_paint, which holds what is drawn. stepWithAcclX checks the age, moves
 * the shape, places the faded result in m_paint and reports it through m_record; drawWithAcclX
 * adds the drawing. The random sequence restarts from m_seed, so adding, dropping or reordering a
 * draw in setUp changes the values that follow.
 */
#include "display/Particle.h"

#include "engine/detect/random.h"
#include "os/core/Clock.h"

#include <algorithm>
#include <cmath>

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
    ParticlePull pull;
    pull.wholeScale = faceScale / kReferenceFaceScale;
    const float W = pull.wholeScale;
    const float seed = x * 100 + y * 100 + spread * 100 + direction * 100 + faceScale * 1000;
    // Converting a float outside the int32_t range is undefined, so NaN and huge sums fall back to
    // 0. Example: x 0.5, y 0.25, spread 0.5, direction 0 and scale 0.125 give 50 + 25 + 50 + 0 +
    // 125 = 250.
    m_seed = std::isfinite(seed) && std::fabs(seed) < 2.0e9f ? static_cast<int32_t>(seed) : 0;
    reseed(m_seed);
    m_kind = kind;

    // Which of the three pictures.
    const int32_t r = engine::animationLow16();
    // Spray gets picture 2 for one of the four patterns of two bits, else 0. Thrown blood gets
    // picture 1 at small spread, else 0 for 45 of the 64 values of r & 0xFC and 2 for the rest.
    int32_t t;
    if (kind == 0)
        t = (r & 12) == 0 ? 2 : 0;
    else if (W * spread < 0.1f)
        t = 1;
    else
        t = (r & 0xFC) < 180 ? 0 : 2;

    pull.varyParam1 = 1 + 0.3f * engine::animationSigned();
    m_bloodMode = 0;
    m_lifeTime = 1.5f + 0.5f * engine::animationUnit();
    m_position = {x, y, z};

    // Colour: the picture's own, darkened for the thrown drops and blots.
    int32_t grey = 255;
    if (kind == 1 && t != 2)
        grey = static_cast<int32_t>((0.75f + 0.05f * engine::animationUnit()) * 255);
    ParticlePaint::Colors color{};
    for (int i = 0; i < kPoints; ++i) {
        uint8_t* c = &color[4 * i];
        c[0] = c[1] = c[2] = static_cast<uint8_t>(grey);
        if (kind == 1 || t == 1)
            c[3] = 255;
        else if (t == 0)
            c[3] = i == 0 ? 255 : 15;
        else
            c[3] = static_cast<uint8_t>((0.5f + 0.25f * engine::animationUnit()) * 255);
    }

    // Texture coordinates: the centre near the middle of the picture, the
    // rim along its edges.
    const float p = 0.4f + 0.2f * engine::animationUnit();
    const float q = 0.4f + 0.2f * engine::animationUnit();
    m_paint.start(t, textureNames[t], color, {p, q, 0, 0, 0, p, 0, 1, q, 1, 1, 1, 1, p, 1, 0, q, 0, 0, 0});

    // Size range.
    const float s = spread / 0.8f;
    float A;
    float B;
    if (kind == 0) {
        A = 0.02f * W;
        // Shrinks as spread grows: 0.4 gives 0.185 * W, and from about 0.8 B is no larger than A,
        // where the max with A below takes over.
        B = std::max(0.0f, 0.35f - 0.33f * s) * W;
    } else {
        const int32_t small = engine::animationLow16() & 0xFF;
        // small is at most 255, so once 200 * s / W reaches 128 the small range is certain. The
        // cap keeps the conversion to int in range.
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
        // Wider spread makes thrown blood longer: at 0.4 lo is at most hi / 1.6. A hi of 0.16 with
        // lo 0.1 then passes the 1.5 test and shrinks to 0.12 by 0.075.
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
    if (kind == 0 && (engine::animationLow16() & 0xC0) == 0) {
        pull.heavy = true;
        pull.heavyFactor = 2 + 4 * engine::animationUnit();
    }

    // A hi x lo rectangle around the centre as a fan.
    const float h = hi / 2;
    const float l = lo / 2;
    // Point 0 is the centre and point 9 repeats point 1 to close the rim, as in the texture
    // coordinates above.
    ParticleShape::Points vertex = {0, 0, -h, -l, 0, -l, h, -l, h, 0, h, l, 0, l, -h, l, -h, 0, -h, -l};

    m_animationStart = nowSeconds();

    // Nearly square spray hangs as a drip.
    float angle = direction;
    // From a spread of about 0.8 up, both sides exceed B / 2 and all spray hangs.
    if (kind == 0 && hi > B / 2 && lo > B / 2 && hi < 2 * lo) {
        m_bloodMode = 1;
        angle = kDripAngle;
    }
    const float ca = std::cos(angle);
    const float sa = std::sin(angle);
    for (int i = 0; i < kPoints; ++i) {
        const float vx = vertex[2 * i];
        const float vy = vertex[2 * i + 1];
        vertex[2 * i] = vx * ca - vy * sa;
        vertex[2 * i + 1] = vx * sa + vy * ca;
    }

    pull.accScaleX = 1 + engine::animationUnit();
    pull.accScaleY = kind == 0 ? 0.1f + 2 * engine::animationUnit() : 1 + 0.5f * engine::animationUnit();
    m_shape.start(vertex, pull);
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
    updateShapeWithKind(m_bloodMode == 1 ? 1 : 0, m_paint.textureIndex(), ax, ay);

    const float ratio = age / m_lifeTime;
    // At half the lifetime this is 1 - 0.25 = 0.75, so the particle fades slowly at first and
    // faster toward the end.
    const float fade = 1 - ratio * ratio;
    m_paint.place(m_shape.vertex(), m_position, fade);
    m_prevTime = m_currTime;
    m_record.send(m_paint);
    return false;
}

bool Particle::drawWithAcclX(float ax, float ay)
{
    if (stepWithAcclX(ax, ay))
        return true;
    m_paint.draw();
    return false;
}

void Particle::updateShapeWithKind(int32_t drip, int32_t textureIndex, float ax, float ay)
{
    reseed(++m_seed);
    // A gap of 0.066 s gives dt = 2. m_prevTime must still hold the last step's time here, so
    // stepWithAcclX updates it only afterwards.
    const float dt = static_cast<float>(m_currTime - m_prevTime) / kStepSeconds;
    m_shape.step(drip, textureIndex, ax, ay, dt);
}
