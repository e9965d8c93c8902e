#pragma once

#include "engine/detect/cascade.h"

#include <cstddef>
#include <cstdint>

// The part stage of the recogniser's levels 1 and above.
//
// Once a face with both eyes is kept, its texture is cut again along the eye
// line and 27 further parts are searched in it with their own classifiers:
// mouth, nose, eyebrows, lips, chin, face width, eye and eyebrow sizes,
// nostrils and forehead. Each part's search area is placed relative to
// parts found before it; every stored result is mapped back to the image.
// Then five attributes are judged (face_attributes.h). The results stay in
// r.partResults (one row per part group, one array per orientation with one
// list per face, or two for a part searched on both sides) and in the
// per-face arrays lipOpenness and the attribute scores.
//
// Texture coordinates grow like the work image's: the eyes lie at larger
// rows than the mouth. Side 0 of a paired part is the side of eye 0 (larger
// x in the texture), side 1 is searched with the classifier mirrored.
namespace engine {

struct FaceRecognizer;

// Part groups: rows of FaceRecognizer::partResults (group 0 holds the eyes).
constexpr int32_t kMouthGroup = 1;
constexpr int32_t kNoseGroup = 2;
constexpr int32_t kEyebrowGroup = 3;
constexpr int32_t kEyeballSize0Group = 4;
constexpr int32_t kEyeballSize1Group = 5;
constexpr int32_t kEyeScale0Group = 6; // eyescale0 .. eyescale3 in 6 .. 9
constexpr int32_t kEyeScale1Group = 7;
constexpr int32_t kNoseScaleGroup = 10;
constexpr int32_t kMouthScale0Group = 11; // mouthscale0 .. mouthscale2 in 11 .. 13
constexpr int32_t kChinGroup = 14;
constexpr int32_t kFaceWidth0Group = 15;        // fw0 .. fw2 in 15 .. 17
constexpr int32_t kEyebrowWidthFirstGroup = 18; // six eyebrow widths in 18 .. 23
constexpr int32_t kEyebrowWidthLastGroup = 23;
constexpr int32_t kLipGroup = 24;
constexpr int32_t kLip1Group = 25;
constexpr int32_t kNostrilGroup = 26;
constexpr int32_t kForeheadGroup = 27;
constexpr int32_t kNostrilCaveGroup = 28;

// Branch angles of the lip trees, read as the openness in percent.
constexpr int32_t kLipClosedAngle = 0;
constexpr int32_t kLipOpenAngle = 100;

// The parts step of a detection at level 1 or above, for the kept faces of
// orientation j: textures along the eye lines, the lips with their openness,
// the mouth (estimated from the lips when its own search finds none), then
// nose, chin, face width, eye sizes, eyebrows and their widths, nose and
// mouth sizes, forehead, and the attributes; the textures are freed at the
// end. Prints each step's results and processor time.
// requires: the kept faces of orientation j have both eyes
//   (keepFacesWithEyes ran); r.inputImage is the detected image; the part
//   and attribute slots are loaded (a slot that is not finds nothing and
//   rejects every attribute).
//
// Its steps, by the names the code's comments use: textures (the faces'
// textures turned by their eye lines), lips (the two lip searches and each
// face's openness), mouth (estimated from the lips where its own search
// fails), then one search per part group and the attributes.
void searchPartsAndAttributes(FaceRecognizer& r, int32_t orientation);

// Sets the area, window factors and scale count of every part search
// (r.partScans) from the parts' table and the loaded classifiers' windows.
void setPartSearchConstants(FaceRecognizer& r);

// Searches one part group in every kept face of faceLists[orientation]: one
// list per face, or two (side 0, then side 1 mirrored) for a paired part,
// into r.partResults[part][orientation], each ending with 0 or 1 candidate
// in texture coordinates (the best group unless trunkOnly, which keeps
// every window the trunk passes). A list whose anchor would come from an
// empty earlier result, or whose face has no texture, stays empty.
// requires: setPartSearchConstants ran; the faces' textures exist; the
//   parts the anchor rule reads were searched and mapped to the image.
//
// Its steps per face, by the names the code's comments use: window sizes
// (from the face's unit), part list (empty, with the part's classifiers),
// search area (from the part's anchor), scan (scan ranges and the cascade),
// then the best group; a face-width pair is finally aligned with the eye
// line.
void searchFacePart(FaceRecognizer& r, int32_t part, int32_t orientation, int32_t trunkOnly);

// Turns an image point into face `face`'s texture coordinates:
// p' = (B + R(-theta)(p - A)) * faceScales[face], the inverse of
// mapResultsToImage.
void toTexturePoint(const FaceRecognizer& r, float p[2], int32_t face);

// The first candidate's centre of list `index` of a part group's stored
// (image) results in an orientation, turned into face `face`'s texture
// point; false when that list is missing or empty.
bool partResultPoint(
    const FaceRecognizer& r, int32_t group, int32_t orientation, size_t index, int32_t face, float out[2]);

// The unit of face `face`'s part windows and areas: trunc(eye distance in
// texture pixels * 2.1 * 0.9).
int32_t partUnit(const FaceRecognizer& r, int32_t face);

// Search area measured in the unit u of face `face` around anchor (texture
// pixels): x = trunc(anchor.x - area.x * u), width = trunc(u * area.width),
// likewise y and height; a negative start is cut to 0 (the extent shrinks
// with it) and the area is clipped to r's current image as
// setPartSearchArea does.
void setUnitPartArea(FaceRecognizer& r, CandidateList& list, const float area[4], int32_t face, const float anchor[2]);

// setPartSearchArea with area (fractions of the face width) around the face
// classifier's point (referenceX, trunc(referenceY - referenceSize / 2)):
// the area of the mouth and the two lip searches.
void setFaceTopPartArea(
    FaceRecognizer& r, CandidateList& list, const CandidateList& referenceFaces, const float area[4], int32_t face);

// Moves the start of list's search area (along y) up to `y` when it lies
// below it; the area's height shrinks by the same amount.
void raiseAreaStart(CandidateList& list, int32_t y);

// The face-width adjustment of a pair of side results S0, S1 (texture
// points): with the eye line's slope k = (e0.y - e1.y) / (e0.x - e1.x) and
// h = k (S0.x - S1.x) - (S0.y - S1.y), S0.y += h / 2 and S1.y -= h / 2, so
// the pair becomes parallel to the eye line about its mean height. An eye
// line without a slope (equal x) leaves the pair as it is.
void alignToEyeLine(const float e0[2], const float e1[2], float s0[2], float s1[2]);

// The lip step for face `face`: 0 when the lip list has no candidate, else
// its candidate's angle / 100.
float lipOpennessOf(const CandidateList& lip);

// The mouth of a face whose mouth search found nothing, estimated from its
// two lip results (image coordinates): one candidate with the mean of the
// two centres and each rectangle value trunc((a + b) / 2).
// ensures: true (and mouth filled) when both lip lists have a candidate and
//   the mouth list has none; false and mouth untouched otherwise.
bool estimateMouthFromLips(CandidateList& mouth, const CandidateList& lip, const CandidateList& lip1);

} // namespace engine
