#pragma once

#include <cstdint>

// Rotation of square images in place about a point: the recognition turns
// its work image with it, and the synthesis its model image (by the edit
// angle the user chose).
//
// Destination pixel (x, y) (x the column, y the row) takes the bilinear mix
// of a copy of the image at
//   X = cx + c (x - cx) - s (y - cy),  Y = cy + s (x - cx) + c (y - cy),
// c and s the cosine and sine of the angle (radians, single precision). With
// ix, iy = X, Y truncated toward zero and fx = X - ix, fy = Y - iy, the
// neighbours (ix, iy), (ix + 1, iy), (ix, iy + 1), (ix + 1, iy + 1) weigh
// (1 - fx)(1 - fy), fx (1 - fy), (1 - fx) fy and fx fy (each product formed
// in double precision, then rounded to single) and are added in that order;
// a neighbour outside the image counts as 0. Each channel of the sum is
// truncated toward zero and limited to 0..255 (left of column 0 or below
// row 0 the truncation toward zero makes a fraction negative, so a sum can
// leave the byte range there).
//
// Each function allocates one copy of the image; a side below 1 changes
// nothing.
namespace engine {

// 4 bytes a pixel; all four are rotated, whatever their order.
void rotateRgbaImage(float cx, float cy, uint8_t* pixels, int32_t side, float angle);

// 1 byte a pixel.
void rotateGrayImage(float cx, float cy, uint8_t* pixels, int32_t side, float angle);

// Packed 32-bit pixels, red in the low byte: red, green and blue are
// rotated, the top byte becomes 0.
void rotatePackedImage(float cx, float cy, uint32_t* pixels, int32_t side, float angle);

} // namespace engine
