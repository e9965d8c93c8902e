#pragma once

// The shape of one blood particle: its ten fan points relative to the
// particle's position, their velocities and accelerations, and the random
// factors of the pull that stretches the shape down like a drip. A movement
// step moves the points by the last step's velocities and works out new
// accelerations; its one random draw comes from the animation's sequence as
// the particle has seeded it.

#include <array>
#include <cstdint>

// The random factors a particle draws at its creation for its pull.
struct ParticlePull {
    float wholeScale = 0; // face scale over the designed one
    float accScaleX = 0;  // sideways pull
    float accScaleY = 0;  // downward pull
    float varyParam1 = 1; // downward pull of the ordinary movement
    bool heavy = false;   // heavy spray falls faster
    float heavyFactor = 1;
};

class ParticleShape {
public:
    static constexpr int kPoints = 10;
    using Points = std::array<float, 2 * kPoints>;

    // Starts the shape at `vertex`, still.
    void start(const Points& vertex, const ParticlePull& pull);
    void setVertex(const Points& vertex) { m_vertex = vertex; }

    // One movement step of `dt` frames: moves the points by last step's
    // velocities, then works out new accelerations pulling them down (along
    // the pull that (ax, ay) gives; straight down the y axis for (0, 0)) and
    // toward a jittered centre line. `drip` chooses the drip pull. A shape
    // whose points lie on one line keeps its previous accelerations.
    void step(int32_t drip, int32_t textureIndex, float ax, float ay, float dt);

    const Points& vertex() const { return m_vertex; }
    const Points& acceleration() const { return m_acceleration; }
    const Points& velocity() const { return m_velocity; }

private:
    Points m_vertex{};
    Points m_velocity{};
    Points m_acceleration{};
    ParticlePull m_pull;
};
