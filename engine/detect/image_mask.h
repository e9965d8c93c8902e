#pragma once

#include <cstdint>

// One-step mask operations and the scanline flood fill of the engine image
// library. Masks and label images are width x height bytes, row-major, stride
// equal to width. The one-step operations read the image as it was before the
// step and never change the border rows and columns.
namespace engine {

// Capacity of the flood fill's span stack, and the stack depth at which a
// fill gives up (the region is then only partly filled).
constexpr int32_t kFloodStackCapacity = 4096;
constexpr int32_t kFloodStackGiveUp = 4090;
// A fill ends after setting more than this many pixels.
constexpr int32_t kFloodMaxPixels = 1 << 20;

// Each interior pixel that is 0 takes the first nonzero value among its up,
// down, left and right neighbours, in that order.
void growLabels(uint8_t* image, int32_t width, int32_t height);

// Each interior pixel that is not 255 becomes 255 when a 4-neighbour is 255.
void dilateMask(uint8_t* image, int32_t width, int32_t height);

// Each interior pixel that is not 0 becomes 0 when a 4-neighbour is 0.
void erodeMask(uint8_t* image, int32_t width, int32_t height);

// Fills the 4-connected region of 0 pixels that holds the seed (x, y) with
// value. A nonzero seed moves to (x, y - 1), and when that is nonzero too to
// (x - 1, y - 1); a seed that is still nonzero, or outside the image, fills
// nothing. A span's leftward scan stops at column 1 unless the span was
// entered at column 0. Rows above lastRow (callers pass height - 1; larger
// values are taken as height - 1) are not entered.
// ensures: writes only inside the image. The fill ends early, leaving the
//   region partly filled, when the span stack reaches kFloodStackGiveUp
//   entries before a pop or would overflow kFloodStackCapacity, or after
//   kFloodMaxPixels pixels. value 0 changes nothing.
void floodFillZero(int32_t x, int32_t y, uint8_t value, uint8_t* image, int32_t lastRow, int32_t width, int32_t height);

} // namespace engine
