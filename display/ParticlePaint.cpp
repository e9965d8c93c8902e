/*
 * Keeps a particle's base look apart from its drawn look: start stores the base, place derives
 * moved points and faded colours from it, and draw hands those to GL. Fading from the base each
 * time keeps fades from piling up.
 */
#include "display/ParticlePaint.h"

#include "os/gl/gles.h"

#include <algorithm>

void ParticlePaint::start(
    int32_t textureIndex, uint32_t textureID, const Colors& color, const ParticleShape::Points& texcoord)
{
    m_textureIndex = textureIndex;
    m_textureID = textureID;
    m_color = color;
    m_texcoord = texcoord;
}

void ParticlePaint::place(const ParticleShape::Points& vertex, const std::array<float, 3>& position, float fade)
{
    for (int i = 0; i < kPoints; ++i) {
        m_drawVertex[2 * i] = vertex[2 * i] + position[0];
        m_drawVertex[2 * i + 1] = vertex[2 * i + 1] + position[1];
        for (int k = 0; k < 3; ++k)
            m_drawColor[4 * i + k] = m_color[4 * i + k];
        // A base alpha of 200 with fade 0.75 gives 150. A negative fade is held at 0, since
        // converting a negative float to a byte is undefined.
        m_drawColor[4 * i + 3] = static_cast<uint8_t>(std::max(0.0f, m_color[4 * i + 3] * fade));
    }
}

void ParticlePaint::draw() const
{
    glBindTexture(GL_TEXTURE_2D, m_textureID);
    glVertexPointer(2, GL_FLOAT, 0, m_drawVertex.data());
    glTexCoordPointer(2, GL_FLOAT, 0, m_texcoord.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, m_drawColor.data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glDrawArrays(GL_TRIANGLE_FAN, 0, kPoints);
}
