#pragma once

// A frame's blood particles drawn in few draw calls with the pixels that
// drawing them one by one, in order, would give. Each particle's fan goes in
// as its eight triangles. A particle joins the latest call of its picture
// when every particle queued in later calls lies apart from it: blending
// only mixes a pixel with what was drawn on that same pixel before, so draws
// that share no pixel may swap places. "Apart" is judged on a grid of cells
// over the drawing space, the particle's box widened by a margin, so a
// judgement errs only toward another call.

#include "display/Particle.h"

#include <array>
#include <cstdint>
#include <vector>

// The GL state particles are drawn in: model-view identity (the points are
// in the face's drawing space), 2D texturing, source-alpha blending.
void setParticleDrawingState();

class ParticleBatch {
public:
    // Queues the particle's triangles as it was stepped last
    // (Particle::stepWithAcclX), with its texture.
    void add(const Particle& particle);

    // Draws the queued calls with the current GL state (blending, the
    // model-view and projection), each with its texture bound, then empties
    // the batch. Leaves the vertex, texture-coordinate and colour arrays off.
    void draw();

    // Draw calls queued so far.
    int callCount() const { return m_used; }

private:
    static constexpr int kGridSide = 64;
    struct Call {
        uint32_t texture = 0;
        std::vector<float> vertices;  // x, y per vertex
        std::vector<float> texcoords; // u, v per vertex
        std::vector<uint8_t> colors;  // r, g, b, a per vertex
        std::array<uint64_t, kGridSide> cells{};
    };
    struct Cells {
        int firstRow;
        int lastRow;
        uint64_t columns;
    };
    static Cells cellsOf(const Particle& particle);
    static bool overlaps(const Call& call, const Cells& cells);
    Call& openCall(uint32_t texture);

    std::vector<Call> m_calls; // kept between frames with their memory
    int m_used = 0;
};
