#pragma once

// The pictures of an item folder as the face's eye and teeth textures.

#include "os/graphics/Image.h"

#include <cstdint>
#include <vector>

namespace display {

struct ItemTexturePixels {
    int width = 0;
    int height = 0;
    // R, G, B, A, bottom row first (as GL takes them); empty on failure.
    std::vector<uint8_t> pixels;
};

// The eye item's picture at its own size.
ItemTexturePixels eyeItemTexture(const os::Image& picture);

// The teeth item's colour picture, with the key picture (grey: white where
// the teeth are, drawn to the colour picture's size) as its coverage.
ItemTexturePixels teethItemTexture(const os::Image& colour, const os::Image& key);

}
