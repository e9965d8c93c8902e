#pragma once

// Told of every drawn particle: its texture name and 80 floats (the ten
// drawn points, their texture coordinates and their colour bytes).

#include <cstdint>

class ParticleDelegate {
public:
    virtual ~ParticleDelegate() = default;
    virtual void particleRecordParameters(const uint32_t* /*textureName*/, const float* /*parameters*/) { }
};
