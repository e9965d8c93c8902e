#pragma once

#include "engine/detect/cascade.h"

#include <cstdint>

// Face textures and the eye search.
//
// Eyes are searched not in the reduced detection image but in one texture
// per face: the face is cut out of the input image with a margin (2.2 face
// widths by 2.4 face heights), turned upright by its tilt and scaled so that
// its short side is 288 pixels. For face i the texture frame is given by A
// (the face rectangle's centre in the image), B (the same point in the
// unscaled crop), the tilt theta with cosine c and sine s, and the scale
// faceScales[i]; R(theta) turns (x, y) into (c x - s y, s x + c y).
namespace engine {

struct FaceRecognizer;

// Copies faces into r.referenceFaces and sizes every per-face array of r for
// the face count (textures empty, planes empty).
void prepareFaceBuffers(FaceRecognizer& r, const CandidateList& faces);

// Builds each face's texture with its gray plane and integral image from
// r.inputImage, and re-expresses r.referenceFaces in texture coordinates.
// The tilt is the face's angle (plus 90, 270 or 180 for found orientations
// 1, 2, 3), or, with useEyes 1 and both eyes found, the eye line stored by
// keepFacesWithEyes.
// requires: prepareFaceBuffers ran for faces; r.inputImage is set.
void makeRotTexture(FaceRecognizer& r, const CandidateList& faces, int32_t useEyes);

// Searches eye 0 and eye 1 of every face of faceLists[orientation] in its
// texture with the eye classifier; the 2 * count eye lists (eye 0, eye 1 of
// each face) in r.partResults[0][orientation] end with 0 or 1 eye each, in
// texture coordinates.
// requires: makeRotTexture ran for the faces.
void detectEyes(FaceRecognizer& r, CandidateList* faceLists, int32_t orientation);

// Steps of detectEyes, also used by the tools that train the eye classifier.

// Sets the eye search area, the eye scale count and its window factors.
void setEyeSearchConstants(FaceRecognizer& r);

// Sets the eye window sizes of a face faceWidth texture pixels wide
// (e = trunc(faceWidth * 18 / face window width), windows e times the eye
// scale factors) and initialises r.eyeScanScales for the eye classifier.
// requires: setEyeSearchConstants ran; the face and eye slots are loaded.
void setEyeScanSizes(FaceRecognizer& r, int32_t faceWidth);

// Empties list and sets it up for eye `eye` of face `face`: the eye
// classifier (mirrored for eye 1), the eye's search area, and the scan ranges
// of r.eyeScanScales for it.
// requires: setEyeScanSizes ran for the face.
void prepareEyeList(FaceRecognizer& r, CandidateList& list, int32_t face, int32_t eye);

// Scans for eye `eye` of face `face` in r's current image (the face's
// texture): list gets the eye classifier (mirrored for eye 1), the eye's
// search area and every window that passes, ungrouped.
// requires: setEyeScanSizes ran for the face.
void searchEye(FaceRecognizer& r, CandidateList& list, int32_t face, int32_t eye);

// Search area of eye `eye` (0: the larger-x side of the upright face) of
// face `face`, around a point 5 classifier pixels beside and beyond the face
// classifier's reference point.
void setEyeSearchArea(
    FaceRecognizer& r, CandidateList& eyeList, const CandidateList& referenceFaces, int32_t face, int32_t eye);

// Sets list's search area to area (x, y offsets and width, height as
// fractions of the face width) around anchor, a point of the face
// classifier's window, for face `face` of referenceFaces; the area is
// clipped to r's current image.
void setPartSearchArea(FaceRecognizer& r, CandidateList& list, const CandidateList& referenceFaces, const float area[4],
    int32_t face, const float anchor[2]);

// Sets list's search area to (x, y, width, height) cut to r's current
// image: a negative x or y becomes 0 and its amount is taken off the width
// or height; an area reaching past the image's last column or row but one
// is shortened to end there.
void setClippedSearchArea(FaceRecognizer& r, CandidateList& list, int32_t x, int32_t y, int32_t width, int32_t height);

// Maps the centres and rectangles of the result lists of every face
// (listsPerFace lists per face, face i's from results[i * listsPerFace])
// from its texture to the input image: a centre p becomes
// A + R(theta)(t p - B) with t = faceUnscales[i]; a rectangle is multiplied
// by t and moved by A - B.
void mapResultsToImage(FaceRecognizer& r, const CandidateList& faces, CandidateList* results, int32_t listsPerFace);

// Frees every face's texture pixels, gray plane and integral image.
void freeFaceTextures(FaceRecognizer& r, const CandidateList& faces);

// Drops the faces of faceLists[orientation] that lack an eye, keeping order
// and moving each kept face's eye lists and per-face values with it; then
// sets each kept face's eye line (faceCos, faceSin from eye 1 to eye 0) and
// eyeDistances (in texture pixels).
void keepFacesWithEyes(FaceRecognizer& r, CandidateList* faceLists, int32_t orientation);

} // namespace engine
