/*
 * Gathers stepped particles into draw calls by texture and draws them in order. add marks the grid
 * cells under a particle's box, looks back through the queued calls for one it may join, and
 * appends its triangles there or to a call from openCall. The cell marks of a call grow with its
 * particles, and draw empties the batch for the next frame. setParticleDrawingState sets up the
 * blending, texturing and model-view matrix that draw relies on but does not set.
 */
#include "display/ParticleBatch.h"

#include "os/gl/gles.h"

#include <algorithm>
#include <cmath>

namespace {

// The grid covers the face's drawing space; boxes beyond it land in its edge
// cells (shared by everything beyond that edge, so they never pass as apart).
constexpr float kGridLow = -2.0f;
constexpr float kGridHigh = 2.0f;
// About a pixel of the face's 480-pixel square, against rounding.
constexpr float kMargin = 0.01f;
// How many later calls a particle may pass to reach one of its picture.
constexpr int kLookBack = 16;

int cellIndex(float at, int side)
{
    // With 64 cells, -2 gives 0, 0 gives 32 and 2 gives 64, held to 63. The test below is written
    // as !(t > 0) so that NaN also ends in cell 0.
    const float t = (at - kGridLow) / (kGridHigh - kGridLow) * float(side);
    if (!(t > 0))
        return 0;
    return std::min(int(t), side - 1);
}

} // namespace

void setParticleDrawingState()
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

ParticleBatch::Cells ParticleBatch::cellsOf(const Particle& particle)
{
    const auto& points = particle.drawnVertex();
    float low[2] = {points[0], points[1]};
    float high[2] = {points[0], points[1]};
    for (int i = 1; i < Particle::kPoints; ++i) {
        for (int c = 0; c < 2; ++c) {
            low[c] = std::min(low[c], points[2 * i + c]);
            high[c] = std::max(high[c], points[2 * i + c]);
        }
    }
    const int column0 = cellIndex(low[0] - kMargin, kGridSide);
    const int column1 = cellIndex(high[0] + kMargin, kGridSide);
    Cells cells{cellIndex(low[1] - kMargin, kGridSide), cellIndex(high[1] + kMargin, kGridSide), 0};
    // NaN points make no box: every cell, so the particle passes nothing.
    if (std::isnan(low[0] + low[1] + high[0] + high[1]))
        return {0, kGridSide - 1, ~uint64_t{0}};
    const int width = column1 - column0 + 1;
    // One bit per column: columns 30 to 32 give width 3 and 7 << 30. Shifting a 64-bit value by 64
    // is undefined, so the full width has its own case.
    cells.columns = (width >= 64 ? ~uint64_t{0} : ((uint64_t{1} << width) - 1)) << column0;
    return cells;
}

bool ParticleBatch::overlaps(const Call& call, const Cells& cells)
{
    for (int row = cells.firstRow; row <= cells.lastRow; ++row) {
        if (call.cells[row] & cells.columns)
            return true;
    }
    return false;
}

ParticleBatch::Call& ParticleBatch::openCall(uint32_t texture)
{
    // Growing m_calls may move its elements, so no pointer or reference to a call taken earlier
    // holds after this.
    if (m_used == int(m_calls.size()))
        m_calls.emplace_back();
    Call& call = m_calls[m_used++];
    call.texture = texture;
    call.vertices.clear();
    call.texcoords.clear();
    call.colors.clear();
    call.cells.fill(0);
    return call;
}

void ParticleBatch::add(const Particle& particle)
{
    const Cells cells = cellsOf(particle);
    Call* target = nullptr;
    for (int k = m_used - 1; k >= std::max(0, m_used - 1 - kLookBack); --k) {
        // The picture is tested before the overlap: the particle may cover the call it joins,
        // since its triangles go in after those already there. An overlapping call of another
        // picture ends the search, as passing it could change the blending.
        if (m_calls[k].texture == particle.textureID()) {
            target = &m_calls[k];
            break;
        }
        if (overlaps(m_calls[k], cells))
            break;
    }
    Call& call = target ? *target : openCall(particle.textureID());
    for (int row = cells.firstRow; row <= cells.lastRow; ++row)
        call.cells[row] |= cells.columns;

    // The fan (centre, rim 1..9) as triangles (centre, i, i + 1).
    constexpr int kCorners = 3 * (Particle::kPoints - 2);
    const size_t first = call.vertices.size() / 2;
    call.vertices.resize(2 * (first + kCorners));
    call.texcoords.resize(2 * (first + kCorners));
    call.colors.resize(4 * (first + kCorners));
    // Taken after the resizes, which may move the storage. The second particle of a call starts at
    // vertex 24.
    float* vertex = &call.vertices[2 * first];
    float* texcoord = &call.texcoords[2 * first];
    uint8_t* color = &call.colors[4 * first];
    const auto& points = particle.drawnVertex();
    const auto& texcoords = particle.texcoord();
    const auto& colors = particle.drawnColor();
    for (int i = 1; i + 1 < Particle::kPoints; ++i) {
        for (int corner : {0, i, i + 1}) {
            std::copy_n(&points[2 * corner], 2, vertex);
            std::copy_n(&texcoords[2 * corner], 2, texcoord);
            std::copy_n(&colors[4 * corner], 4, color);
            vertex += 2;
            texcoord += 2;
            color += 4;
        }
    }
}

void ParticleBatch::draw()
{
    if (m_used == 0)
        return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    for (int k = 0; k < m_used; ++k) {
        const Call& call = m_calls[k];
        glBindTexture(GL_TEXTURE_2D, call.texture);
        glVertexPointer(2, GL_FLOAT, 0, call.vertices.data());
        glTexCoordPointer(2, GL_FLOAT, 0, call.texcoords.data());
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, call.colors.data());
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(call.vertices.size() / 2));
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    // Keeps the calls and their vectors' memory; openCall clears each one on reuse.
    m_used = 0;
}
