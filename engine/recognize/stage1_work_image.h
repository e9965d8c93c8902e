#pragma once

#include "engine/detect/face_recognizer.h"
#include "engine/detect/rgba_photo.h"
#include "engine/recognize/likely_face.h"
#include "engine/recognize/recognition_state.h"

#include <cstdint>
#include <vector>

// The first step of every detection run: the photo the controller hands in
// becomes the 512 x 512 work image of the recognition record, and the
// recogniser looks for a face in it.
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

// Fills state's existing work image from `input`: resamplePickedImage,
// each pixel then packed with red in the low byte and alpha in the high
// byte. Allocates nothing.
// returns: kRecogOk; kRecogNoImage (message on standard error, nothing
//   changed) when there is no work image or the input photo is empty.
int32_t resampleWorkImage(RecognitionState& state, const RgbaPhoto& input);

// An edited photo as a work image: rows bottom first, each pixel packed as
// the detection packs it (red in the low byte, then green, blue) with alpha
// 255 in the high byte. Empty for an empty photo; loadWorkImage refuses any
// size but kWorkSide x kWorkSide.
std::vector<uint32_t> packEditedPhoto(const RgbaPhoto& photo);

// Loads the face and eye classifiers (mode 0: upright scan only, level 0,
// base directory "./") into state's recogniser. Returns 0 whatever the
// loading gives: a recogniser whose classifiers did not load (it says which
// on standard error) finds no face.
int32_t initRecognition(RecognitionState& state);

// Rectangle of face 0 in orientation 0 of r's last detection, as x, y,
// width, height divided by the work side.
// returns: 0, or 1 (out untouched) when no face was kept.
int32_t readDetectedFace(FaceRecognizer& r, float out[4]);

// Eye centres of face 0 in orientation 0 (eye 0 x, y, eye 1 x, y) divided by
// the work side. returns: 0, or 1 (out untouched) without them.
int32_t readDetectedEyes(FaceRecognizer& r, float out[4]);

// Fills state's existing work image from `input` and runs the process's
// recogniser on it; with a face writes readDetectedFace into out.
// returns: 0 with a face; 1 (out untouched) without one, without a work
//   image or with an empty input photo.
int32_t resampleAndDetectFace(RecognitionState& state, const RgbaPhoto& input, float out[4]);

// One detection attempt of the controller on `input`: makes sure state has a
// work image (reusing the current one), then resampleAndDetectFace into
// face.rect.
// returns: 0 with face.rect and face.eyes (work-normalised) set;
//   kNoFace with face.cropCenter = (0.5, 0.5), face.rect and face.eyes
//   unchanged, and the work image kept for the caller.
int32_t detectFaceRect(RecognitionState& state, const RgbaPhoto& input);

// The detection attempt for a photo whose face the whole view missed (too
// small, or too little of it shown, to be seen at the work image's size):
// the work image made from `input` as detectFaceRect makes it, then
// eighteen squares of it, two thirds and half of its side wide, evenly
// spread over it, each shown at the work image's size and scanned. A face
// counts when at least two views find it; the one most views agree on wins
// (the largest among equals).
// returns: 0 with face.rect and face.eyes (work-normalised, in the whole
//   work image) set; kNoFace as detectFaceRect, with the faces single views
//   found written to `unconfirmed` when it is given.
int32_t detectZoomedFaceRect(
    RecognitionState& state, const RgbaPhoto& input, std::vector<FaceCandidate>* unconfirmed = nullptr);

} // namespace engine
