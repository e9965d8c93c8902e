#pragma once

// An RGBA image the root holds between steps: 4 bytes a pixel, rows back to
// back, row 0 at the top.

#include "app/state/ImageUtil.h"

#include <cstdint>

struct RgbaImage {
    PixelBytes bytes;
    int32_t width = 0;
    int32_t height = 0;

    void reset()
    {
        bytes.reset();
        width = height = 0;
    }
};
