#pragma once

#include <cstdint>

// The face recogniser's image record and the operations it needs on it.
// Functions work on caller-owned buffers and keep no state.
namespace engine {

// A packed colour image: pixel (x, y) at pixels[y * width + x], red in bits
// 0-7, green 8-15, blue 16-23, alpha 24-31. The buffer is allocated with
// new[] by whoever creates the image and released with delete[] by its
// owner; copying the record does not copy the pixels.
struct RgbaImage {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t* pixels = nullptr;
};

// A colour as three ints: the result of sampleBilinear, the marker colour.
struct RgbColor {
    int32_t r = 0;
    int32_t g = 0;
    int32_t b = 0;
};

// Alpha of every pixel the operations below produce.
constexpr uint32_t kOpaque = 0xFF000000u;

// (r & 255) | (g & 255) << 8 | b << 16 | opaque alpha.
// requires: c.b in 0..255 (blue is shifted whole).
uint32_t packRgb(const RgbColor& c);

// Halves width and height (truncating) in place: each new pixel is the
// per-channel truncated mean of its 2x2 block, alpha 255, written over the
// front of the same buffer; an odd last row or column is dropped.
void halveImage(RgbaImage& img);

// Bilinear sample of red, green and blue at column x, row y. The four
// neighbours of (trunc(x), trunc(y)) that lie inside the image are weighted
// by the fractions (negative for negative coordinates); when not all four
// lie inside, the sum is divided by their total weight, so edges are not
// darkened. No neighbour inside, or a total weight of 0, gives (0, 0, 0).
void sampleBilinear(RgbColor& out, float x, float y, const RgbaImage& img);

// out[k] = packRgb(sampleBilinear at (xs[k], ys[k])) for k < count: the same
// pixels, four at a time where all four cells lie inside the image.
void sampleBilinearRow(const RgbaImage& img, const float* xs, const float* ys, int32_t count, uint32_t* out);

// Fills dst (width, height and buffer already set) from src: destination
// pixel (j, i) samples src at ((src.width - 1) * j / (dst.width - 1),
// (src.height - 1) * i / (dst.height - 1)); a destination side of 1 samples
// at 0 on that axis.
void resizeBilinear(const RgbaImage& src, RgbaImage& dst);

// Rotates count (x, y) pairs in place about (cx, cy); c and s are the cosine
// and sine of the angle. count <= 0 changes nothing.
void rotatePoints(float* points, int32_t count, float c, float s, float cx, float cy);

// out[0] = smallest, out[1] = largest of n values; (0, 0) when n < 1.
void minMaxOf(const float* values, int32_t n, float out[2]);

// Paints a filled square of about size pixels around (x, y) in packRgb(c):
// columns x - h .. x + n - 1 and rows y - h .. y + n - 1 with
// h = trunc(size / 2), n = max(trunc(size - h), 1) when that is at least 2,
// else 1. Size 1 paints (x, y) alone, size 5 the 5 x 5 square centred on it.
// Only pixels inside the image are painted.
void drawSquareMarker(int32_t x, int32_t y, RgbaImage& img, float size, const RgbColor& c);

// v truncated toward zero, plus 1 when the dropped fraction is greater than
// 0.5 (2.5 gives 2, 2.6 gives 3); negative values are only truncated.
int32_t roundToInt(float v);

// plane[k] = trunc(float(R * 0.299 + G * 0.587 + B * 0.114)) for every pixel.
// requires: plane holds width x height ints.
void toGrayPlane(const RgbaImage& img, int32_t* plane);

// Insertion sort of n keys from largest to smallest, moving values with
// them; equal keys keep their order. Returns 0.
int32_t sortDescending(int32_t n, float* keys, int32_t* values);

// Copies src's pixels into dst. keepDestination 0: dst first takes src's size
// and a new buffer (its previous buffer is not released). Otherwise dst must
// already have src's size.
// ensures: returns 0 when copied, 1 (dst unchanged) when keepDestination is
//   set and the sizes differ.
int32_t copyImage(const RgbaImage& src, RgbaImage& dst, int32_t keepDestination);

// dst becomes src scaled by 1 / factor, truncated to whole pixels, with a new
// buffer (its previous buffer is not released): src is halved exactly while
// it is at least twice the target width, then copied when it has the target
// size or resized bilinearly otherwise. A factor that is not positive and
// finite, or a target with no pixels, gives an empty image (0 x 0, with an
// empty buffer).
void resizeByFactor(const RgbaImage& src, RgbaImage& dst, float factor);

// Copies all pixels when the sizes are equal and returns 0; otherwise prints
// "copybmp w, h mismatch" and returns 1 with dst unchanged.
int32_t copybmp(RgbaImage& dst, const RgbaImage& src);

// Writes img as an uncompressed 24-bit BMP, the first image row first (shown
// at the bottom), each channel raised by brightness and limited to 0..255.
// ensures: returns 0 when written; 1 with a message on standard error when
//   the file cannot be opened or written.
int32_t writebmp(const char* path, const RgbaImage& img, int32_t brightness);

// Mean of the plane values (the plane has geometry's size) in the s x s
// window around (roundToInt(x), roundToInt(y)), s = roundToInt(size), rows
// and columns from centre - s / 2; a single cell for s = 0. Cells outside the
// plane are not counted; a window with no cell inside gives 0. With mark
// nonzero, draws one gray level g = engineRand() % 200 + 56 first and paints
// every counted cell on canvas in (g, g, g).
int32_t boxAverage(
    int32_t mark, float x, float y, const RgbaImage& geometry, RgbaImage& canvas, const int32_t* plane, float size);

} // namespace engine
