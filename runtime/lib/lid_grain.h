// The skin's grain for a painted closed lid: measured on the face texture
// around the eye at three scales, and grown anew for the lid's picture with
// the same strength at each scale. One fixed strength of pixel noise suited
// neither a photo of coarse blocks (its grain lies at the blocks' scale)
// nor a wrinkled or blotchy skin (many times stronger), and copying the
// skin itself carried glasses rims and creases onto the lid.
#pragma once

#include <array>
#include <cstdint>

namespace runtime {

// How strong the skin's grain is at each of kGrainBands scales, relative to
// its light: the mean departure of the luminance (its mean over 3 and 7
// texture pixels a side) from its mean over 3, 7 and 17 (each mean taken
// twice), leaving out the largest (a rim, a crease or a lash crossing the
// skin).
constexpr int32_t kGrainBands = 3;

struct GrainSpectrum {
    std::array<float, kGrainBands> strength{};
    // The mean change of light from one texture pixel to the next, relative
    // to it (leaving out the largest, as above): the grown grain changes no
    // more than that, however strong its bands.
    float step = 0;
};

// A box of the face texture, in its pixels.
struct TextureBox {
    int32_t left, top, right, bottom; // right and bottom excluded
};

// The grain of the skin in `box` of an RGBA texture (clamped to it).
GrainSpectrum measureGrain(const uint8_t* rgba, int32_t width, int32_t height, TextureBox box);

// Fills `grain` (columns x rows, row by row) with a pattern of relative
// departures of light whose spectrum is `spectrum`, one pattern pixel being
// stepX x stepY texture pixels of the face (the grain keeps the skin's own
// scale however large the lid is drawn from the photo). `seed` picks the
// pattern.
void growGrain(
    GrainSpectrum spectrum, float stepX, float stepY, uint32_t seed, float* grain, int32_t columns, int32_t rows);

} // namespace runtime
