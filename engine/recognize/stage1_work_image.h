#pragma once

#include <cstdint>

// The first step of every detection run: the photo the controller put in
// engineInputImage (engine/synthesis/engine_input.h) becomes the 512 x 512
// work image of recogState, and the recogniser looks for a face in it.
namespace engine {

// Side of a resampled picture; s = h / kWorkSide input pixels per work pixel.
constexpr int32_t kResampleSide = 512;

// Result of detectFaceRect for a photo without a face.
constexpr int32_t kNoFace = 5;

// Resamples the square of side h centred on a w x h RGBA photo into
// kResampleSide x kResampleSide x 4 bytes, upside down: with s = h / 512,
// destination row 511 - i, column j samples the source at
// (j s + w / 2 - 256 s, i s + h / 2 - 256 s) with sampleRgbaEdgeFade
// (where the square reaches past the photo it fades to transparent) and
// stores the bytes in reverse order: A, B, G, R.
// requires: w, h >= 1; dst holds 512 x 512 x 4 bytes.
void resamplePickedImage(const uint8_t* src, uint8_t* dst, int32_t w, int32_t h);

// Fills the existing work image from engineInputImage: resamplePickedImage,
// each pixel then packed with red in the low byte and alpha in the high
// byte. Allocates nothing.
// returns: kRecogOk; kRecogNoImage (message on standard error, nothing
//   changed) when there is no work image or no input photo.
int32_t resampleWorkImage();

// The controller's refresh request: resampleWorkImage.
int32_t refreshWorkImage();

} // namespace engine
