#pragma once

// What one blood particle looks like: the texture it is drawn with, the base
// colour and texture coordinates of its ten points, and the points and
// colours as drawn last (placed at the particle's position, faded).

#include <array>
#include <cstdint>

#include "display/ParticleShape.h"

class ParticlePaint {
public:
    static constexpr int kPoints = ParticleShape::kPoints;
    using Colors = std::array<uint8_t, 4 * kPoints>;

    void start(int32_t textureIndex, uint32_t textureID, const Colors& color, const ParticleShape::Points& texcoord);

    // The shape's points moved to `position` and the base colours with their
    // alpha times `fade`, as the next draw shows them.
    void place(const ParticleShape::Points& vertex, const std::array<float, 3>& position, float fade);
    // One triangle fan of the placed points. Needs the GL context current.
    void draw() const;

    int32_t textureIndex() const { return m_textureIndex; }
    uint32_t textureID() const { return m_textureID; }
    const Colors& color() const { return m_color; }
    const ParticleShape::Points& texcoord() const { return m_texcoord; }
    const ParticleShape::Points& drawnVertex() const { return m_drawVertex; }
    const Colors& drawnColor() const { return m_drawColor; }

private:
    int32_t m_textureIndex = 0;
    uint32_t m_textureID = 0;
    Colors m_color{};
    ParticleShape::Points m_texcoord{};
    ParticleShape::Points m_drawVertex{};
    Colors m_drawColor{};
};
