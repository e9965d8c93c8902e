#pragma once

// Whether a touch on the face is a tap: one that ends before its path,
// summed over its moves in normalised screen units, grows beyond
// kTapPathLength.

#include <cmath>

struct TapTracker {
    static constexpr float kTapPathLength = 0.08f;

    bool prepared = false;
    float pathLength = 0;

    void begin()
    {
        prepared = true;
        pathLength = 0;
    }

    // A move by (dx, dy); a path beyond the limit is no tap any more.
    void move(float dx, float dy)
    {
        pathLength += std::sqrt(dx * dx + dy * dy);
        if (pathLength > kTapPathLength) {
            pathLength = 0;
            prepared = false;
        }
    }

    // Whether the touch that ends was a tap; afterwards none is prepared.
    bool end()
    {
        const bool tap = prepared;
        prepared = false;
        return tap;
    }
};
