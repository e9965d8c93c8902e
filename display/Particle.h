#pragma once

// One blood particle: a textured ten-point triangle fan drawn over the face,
// fading out over its lifetime while its points are pulled downward and
// toward a jittered centre line, so that it stretches down like a drip.
// Kind 0 is spray scattered around a point, kind 1 blood thrown sideways.
//
// Coordinates are the face's drawing space (-2..2 across the face's square
// viewport); times are absolute seconds of os::now(). Creation, movement and
// drawing each reseed the animation's random sequence (engine/detect's
// animationSeed) with the particle's own seed, so a particle's shape and path
// follow from where and when it was made. Main thread only; drawing needs
// the GL view's context current.

#include <array>
#include <cstdint>
#include <memory>

#include "display/ParticlePaint.h"
#include "display/ParticleRecord.h"
#include "display/ParticleShape.h"

class Particle {
public:
    static constexpr int kPoints = ParticleShape::kPoints;
    static constexpr int kReportFloats = ParticleRecord::kFloats;
    // The face scale (eye distance) at which the sizes are as designed.
    static constexpr float kReferenceFaceScale = 0.141057f;

    // A particle at (x, y, z) with the given spread and direction (radians)
    // drawn with textureNames[0..2]; kind 0 or 1. Requires a face scale
    // above 0 and a kind of 0 or 1 (null otherwise).
    static std::unique_ptr<Particle> create(float x, float y, float z, float spread, float direction,
        const uint32_t* textureNames, int32_t kind, float faceScale);

    ParticleDelegate* delegate() const { return m_record.delegate(); }
    void setDelegate(ParticleDelegate* delegate) { m_record.setDelegate(delegate); }

    // Returns true once the particle is older than its lifetime (it then
    // draws nothing); else moves it one step, draws it with its faded
    // colours, reports it to the delegate and returns false.
    bool drawWithAcclX(float ax, float ay);
    // drawWithAcclX without the drawing: the drawn points and colours are
    // left in drawnVertex() and drawnColor() for a ParticleBatch.
    bool stepWithAcclX(float ax, float ay);

    // One movement step: moves the points by last step's velocities, then
    // works out new accelerations pulling them down (along the pull that
    // (ax, ay) gives; straight down the y axis for (0, 0)) and toward a
    // jittered centre line. `drip` chooses the drip pull. A shape whose
    // points lie on one line keeps its previous accelerations.
    void updateShapeWithKind(int32_t drip, int32_t textureIndex, float ax, float ay);

    // Replaces the shape's points (relative to the position).
    void setVertex(const ParticleShape::Points& vertex) { m_shape.setVertex(vertex); }

    int32_t kind() const { return m_kind; }
    int32_t textureIndex() const { return m_paint.textureIndex(); }
    uint32_t textureID() const { return m_paint.textureID(); }
    float lifeTime() const { return m_lifeTime; }
    int32_t bloodMode() const { return m_bloodMode; }
    double animationStart() const { return m_animationStart; }
    const std::array<float, 3>& position() const { return m_position; }
    // Shape points relative to the position, and their base colours.
    const ParticleShape::Points& vertex() const { return m_shape.vertex(); }
    const ParticlePaint::Colors& color() const { return m_paint.color(); }
    // As drawn last: positions and colours with the faded alpha.
    const ParticleShape::Points& drawnVertex() const { return m_paint.drawnVertex(); }
    const ParticlePaint::Colors& drawnColor() const { return m_paint.drawnColor(); }
    const ParticleShape::Points& texcoord() const { return m_paint.texcoord(); }
    const ParticleShape::Points& acceleration() const { return m_shape.acceleration(); }
    const ParticleShape::Points& velocity() const { return m_shape.velocity(); }

private:
    Particle() = default;
    void setUp(float x, float y, float z, float spread, float direction, const uint32_t* textureNames, int32_t kind,
        float faceScale);

    ParticleShape m_shape;
    ParticlePaint m_paint;
    ParticleRecord m_record;
    std::array<float, 3> m_position{};
    float m_lifeTime = 0;
    int32_t m_bloodMode = 0;
    int32_t m_kind = 0;
    double m_animationStart = 0;
    float m_faceScale = 0;
    int32_t m_seed = 0;
    double m_prevTime = 0;
    double m_currTime = 0;
};
