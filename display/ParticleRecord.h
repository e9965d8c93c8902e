#pragma once

// The record of a drawn particle that its delegate is told of: its texture
// name and 80 floats (the ten drawn points, their texture coordinates and
// their colour bytes).

#include <array>
#include <cstdint>

#include "display/ParticleDelegate.h"

class ParticlePaint;

class ParticleRecord {
public:
    static constexpr int kFloats = 80;

    ParticleDelegate* delegate() const { return m_delegate; }
    void setDelegate(ParticleDelegate* delegate) { m_delegate = delegate; }

    // Fills the record from the paint as drawn last and hands it to the
    // delegate, if any.
    void send(const ParticlePaint& paint);

private:
    ParticleDelegate* m_delegate = nullptr;
    std::array<float, kFloats> m_floats{};
    uint32_t m_textureName = 0;
};
