#pragma once

#include <cstdint>
#include <memory>

namespace engine {

constexpr int32_t kWorkSide = 512;
constexpr int32_t kWorkPixelCount = kWorkSide * kWorkSide;

// The work image: kWorkSide x kWorkSide packed pixels (red in the low byte,
// then green, blue, alpha), the square of side h (the photo's height)
// centred on the photo, upside down: row 0 is the bottom of the picture and
// y grows upward. Work-normalised coordinates are work pixels / 512. Null
// pixels when there is none.
struct WorkImage {
    std::unique_ptr<uint32_t[]> pixels;
};

} // namespace engine
