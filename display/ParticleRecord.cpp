/*
 * Flattens a drawn particle into floats: points from 0, texture coordinates from 20, colours from
 * 40, a byte of 255 becoming 255.0. The delegate gets pointers into the record, which the next
 * send overwrites.
 */
#include "display/ParticleRecord.h"

#include "display/ParticlePaint.h"

#include <algorithm>

void ParticleRecord::send(const ParticlePaint& paint)
{
    constexpr int kPoints = ParticlePaint::kPoints;
    m_textureName = paint.textureID();
    std::copy(paint.drawnVertex().begin(), paint.drawnVertex().end(), m_floats.begin());
    std::copy(paint.texcoord().begin(), paint.texcoord().end(), m_floats.begin() + 2 * kPoints);
    std::copy(paint.drawnColor().begin(), paint.drawnColor().end(), m_floats.begin() + 4 * kPoints);
    if (m_delegate)
        m_delegate->particleRecordParameters(&m_textureName, m_floats.data());
}
