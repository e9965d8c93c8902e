#pragma once

// The GL view's blood particles, a part the view holds: the three pictures
// as textures, two tables of slots (spray and blood), creation around a
// point, the per-frame step and the draw. The textures belong to the view's
// context: they are made and deleted with it current. Main thread only.

#include "display/Particle.h"
#include "display/ParticleBatch.h"

#include <array>
#include <cstdint>
#include <memory>

class ParticleField : public ParticleDelegate {
public:
    // Live particles of each kind; a new one beyond them is discarded.
    static constexpr int kParticleSlots = 512;

    ParticleField() = default;
    ParticleField(const ParticleField&) = delete;
    ParticleField& operator=(const ParticleField&) = delete;

    // In the view's context: the pictures as textures, and the particles'
    // sequence seeded with the view's creation time.
    void prepare();
    void deleteParticleTextures();

    // Makes a particle of `kind` (0 spray, 1 blood) near the point (x, y)
    // (fractions of the screen, y up) scattered by the face scale, and puts
    // it into the first free slot of its kind. Discarded when all slots of
    // the kind are taken, when the particle pictures are missing, or for a
    // face scale that is not above 0.
    void addParticleAtX(float x, float y, int32_t kind, float faceScale);
    // Moves every particle one frame on and frees the expired ones: a
    // frame's step.
    void stepParticles();
    // Draws every live particle where its last step left it, in the face's
    // drawing space (model-view identity, blended). Called inside a frame.
    void drawParticles();
    // The particle in slot `slot` of `kind`, or null.
    const Particle* particleAt(int32_t kind, int slot) const;
    int liveParticleCount(int32_t kind) const;

private:
    using ParticleSlots = std::array<std::unique_ptr<Particle>, kParticleSlots>;

    void initParticleTexture();
    ParticleSlots& slotsOfKind(int32_t kind) { return kind == 1 ? m_bloodArray : m_particleArray; }
    const ParticleSlots& slotsOfKind(int32_t kind) const { return kind == 1 ? m_bloodArray : m_particleArray; }

    // The seed of the next particle, the three pictures, the slots.
    int32_t m_seed = 0;
    std::array<uint32_t, 16> m_particleTexture{};
    int32_t m_particleTextureWidth = 0;
    int32_t m_particleTextureHeight = 0;
    ParticleSlots m_particleArray;
    ParticleSlots m_bloodArray;
    ParticleBatch m_particleBatch;
    // The acceleration handed to every particle; nothing sets it.
    float m_acclX = 0;
    float m_acclY = 0;
};
