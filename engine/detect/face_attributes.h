#pragma once

#include "engine/detect/cascade.h"
#include "engine/detect/machine_param.h"
#include "engine/detect/rgba_image.h"

#include <cstdint>

// Attribute classifiers of the recogniser's levels 1 and above.
//
// An attribute (gender, beard, three hair styles) is judged from a vector of
// gray-level box averages sampled on a grid around a point of the face: the
// classifier's window laid over the face texture with its reference point
// on the point and its reference size matched to the eye distance. The
// classifier's learners compare two entries of that vector.
namespace engine {

struct FaceRecognizer;

// The five attributes and the per-face score array each fills.
enum class Attribute {
    Gender,         // genderScore, classifier "gender", at the eye midpoint
    Beard,          // beardScore, "hige", at the mouth
    HairMaleShort,  // hairMaleShortScore, "hair_male_short0", at the eye midpoint
    HairMaleLong,   // hairMaleLongScore, "hair_male_long0", at the mouth
    HairFemaleFlat, // hairFemaleFlatScore, "hair_female_flat0", at the eye midpoint
};

// Fills the attribute's score of every kept face of faceLists[orientation]:
// kAttributeUndetermined, unless the face's texture, its anchor (the mouth
// attributes need a mouth result) and a usable classifier exist and the
// classifier accepts the face's samples; then its last stage sum minus its
// first stage threshold.
// requires: the part stage's textures of the faces exist (searchFacePart's
//   frame); the score arrays are sized for the faces.
void classifyAttribute(FaceRecognizer& r, const CandidateList* faceLists, int32_t orientation, Attribute attribute);

// The grid of sampleRectPixels: cols x rows samples at spacing g around the
// point (cx, cy), the grid's point (refCol, refRow) on it, turned by the
// angle with cosine c and sine s, stretched by (stepX, stepY) and moved by
// (size * offX, size * offY); with mirror 1 each row is stored reversed.
struct SampleGrid {
    int32_t mirror = 0;
    int32_t refCol = 0;
    int32_t refRow = 0;
    float cx = 0.0f;
    float cy = 0.0f;
    float g = 1.0f;
    float size = 0.0f;
    int32_t cols = 0;
    int32_t rows = 0;
    float c = 1.0f;
    float s = 0.0f;
    float offX = 0.0f;
    float offY = 0.0f;
    float stepX = 1.0f;
    float stepY = 1.0f;
};

// Where the marking mode writes its picture: "dbg.bmp" in the working
// directory.
constexpr const char* kSampleDebugBitmap = "dbg.bmp";

// Samples the grid from plane (geometry's size) into out, row by row: the
// sample at column index dc and row index dr (dr from -refRow, dc from
// -refCol, or from -(cols - refCol - 1) with mirror 1) is the boxAverage, of
// side max(g stepX, g stepY), at (size offX + cx + g stepX (c dc - s dr),
// size offY + cy + g stepY (c dr + s dc)). mean and deviation are those of
// the samples (the deviation is the variance itself when that is at most
// 1e-11).
// With mark set (a debugging aid; the attribute classifiers never set it)
// every sampled cell is painted on canvas, squares of side g mark the grid's
// offset centre in (0, 255, 64) and (cx, cy) in (255, 0, 0), the canvas is
// written to kSampleDebugBitmap and then overwritten with geometry's pixels.
// requires: out holds cols x rows floats.
void sampleRectPixels(int32_t mark, const SampleGrid& grid, const int32_t* plane, float* out, const RgbaImage& geometry,
    RgbaImage& canvas, float& mean, float& deviation);

// Classifies sample `sample` of vector (windowArea floats per sample) with
// m's stages: each learner outputs its weight times +1 or -1 by the stump
// rule on samplePairFeature (polarity 1: +1 when the feature is at most the
// threshold; 0: +1 when it is at least the threshold; another polarity
// scales the feature itself); stage j > 0 adds the carry weight j - 1 when
// the previous stage's sum reached carry threshold j - 1 and subtracts it
// otherwise (no carry without carry weights); stage 0 of a classifier with a
// parent first classifies with the parent, rejecting when it rejects, and
// adds or subtracts the parent weight by whether the parent's last sum
// reached the parent threshold.
// ensures: +1 when every stage's sum reached its threshold, -1 at the first
//   that did not (or for a classifier without the stump arrays);
//   lastStageSum is the last stage sum computed and lastStage the last
//   stage passed (-1 when none).
// requires: the parent chain has no cycle.
float classifySamples(
    int32_t sample, const float* vector, float& lastStageSum, int32_t& lastStage, const MachineParam& m);

// Learner `learner`'s feature: with (x0, y0, x1, y1) its first four geometry
// integers, vector[A sample + W y0 + x0] - vector[A sample + W y1 + x1]
// (W the window width, A the window area).
float samplePairFeature(int32_t learner, const MachineParam& m, int32_t sample, const float* vector);

} // namespace engine
