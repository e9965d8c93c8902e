#pragma once

#include "engine/detect/face_recognizer.h"
#include "engine/detect/rgba_photo.h"
#include "engine/recognize/likely_face.h"
#include "engine/recognize/recognition_state.h"

#include <cstdint>
#include <optional>
#include <vector>

// The first step of every detection run: the photo the controller hands in
// becomes the 512 x 512 work image, and the recogniser looks for a face in
// it. The steps take the recogniser and the work image they use and hand
// back the face they found.
namespace engine {

// Side of a resampled picture; s = h / kWorkSide input pixels per work pixel.
constexpr int32_t kResampleSide = 512;

// A face a detection attempt found, work-normalised.
struct FoundFace {
    WorkRect rect;
    EyePair<WorkPoint> eyes;
};

// Resamples the square of side h centred on a w x h RGBA photo into
// kResampleSide x kResampleSide x 4 bytes, upside down: with s = h / 512,
// destination row 511 - i, column j samples the source at
// (j s + w / 2 - 256 s, i s + h / 2 - 256 s) with sampleRgbaEdgeFade
// (where the square reaches past the photo it fades to transparent) and
// stores the bytes in reverse order: A, B, G, R.
// requires: w, h >= 1; dst holds 512 x 512 x 4 bytes.
void resamplePickedImage(const uint8_t* src, uint8_t* dst, int32_t w, int32_t h);

// Fills the existing work image from `input`: resamplePickedImage,
// each pixel then packed with red in the low byte and alpha in the high
// byte. Allocates nothing.
// returns: kRecogOk; kRecogNoImage (message on standard error, nothing
//   changed) when there is no work image or the input photo is empty.
int32_t resampleWorkImage(WorkImage& work, const RgbaPhoto& input);

// An edited photo as a work image: rows bottom first, each pixel packed as
// the detection packs it (red in the low byte, then green, blue) with alpha
// 255 in the high byte. Empty for an empty photo; loadWorkImage refuses any
// size but kWorkSide x kWorkSide.
std::vector<uint32_t> packEditedPhoto(const RgbaPhoto& photo);

// Loads the face and eye classifiers (mode 0: upright scan only, level 0,
// base directory "./") into the recogniser. Returns 0 whatever the
// loading gives: a recogniser whose classifiers did not load (it says which
// on standard error) finds no face.
int32_t initRecognition(FaceRecognizer& recognizer);

// Rectangle of face 0 in orientation 0 of r's last detection, as x, y,
// width, height divided by the work side.
// returns: 0, or 1 (out untouched) when no face was kept.
int32_t readDetectedFace(FaceRecognizer& r, float out[4]);

// Eye centres of face 0 in orientation 0 (eye 0 x, y, eye 1 x, y) divided by
// the work side. returns: 0, or 1 (out untouched) without them.
int32_t readDetectedEyes(FaceRecognizer& r, float out[4]);

// Fills the existing work image from `input` and runs the recogniser on it;
// with a face writes readDetectedFace into out.
// returns: 0 with a face; 1 (out untouched) without one, without a work
//   image or with an empty input photo.
int32_t resampleAndDetectFace(FaceRecognizer& recognizer, WorkImage& work, const RgbaPhoto& input, float out[4]);

// One detection attempt of the controller on `input`: makes sure there is a
// work image (reusing the current one), then resampleAndDetectFace.
// returns: the face with its eyes; nothing without one, the work image kept
//   for the caller either way.
std::optional<FoundFace> detectFaceRect(FaceRecognizer& recognizer, WorkImage& work, const RgbaPhoto& input);

// The detection attempt for a photo whose face the whole view missed (too
// small, or too little of it shown, to be seen at the work image's size):
// the work image made from `input` as detectFaceRect makes it, then
// eighteen squares of it, two thirds and half of its side wide, evenly
// spread over it, each shown at the work image's size and scanned. A face
// counts when at least two views find it; the one most views agree on wins
// (the largest among equals).
// returns: the face (in the whole work image); nothing as detectFaceRect,
//   with the faces single views found written to `unconfirmed` when it is
//   given.
std::optional<FoundFace> detectZoomedFaceRect(FaceRecognizer& recognizer, WorkImage& work, const RgbaPhoto& input,
    std::vector<FaceCandidate>* unconfirmed = nullptr);

// What a detection attempt leaves for the part search: the found face's
// rectangle and eyes; without a face the face-crop centre at the work
// image's middle (the synthesis turns about it), the rectangle and eyes as
// they were.
void keepDetectedFace(FaceLocation& face, const std::optional<FoundFace>& found);

} // namespace engine
