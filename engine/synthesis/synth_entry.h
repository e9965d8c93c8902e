#pragma once

// The synthesis entry: turns the photo and the recognition result into a
// saved face.
//
// synthOnlyMain runs once per synthesis, on the controller's worker thread,
// after FaceData.prm has been written and read back. It stores the
// parameters in the record it is handed, parses the points, decides the square window of
// the photo that the face textures show, resamples it into the model image
// (and the texture image when the texture size differs), applies the edit
// rotation, derives the part centres of the face model record and hands
// over to the package writer (face_package.h).
//
// prepareSynthesis's steps, by the names the comments use: arguments (checked
// and stored), face data (FaceData.prm parsed), face window (the whole image
// or the window around the face), eye measures, resampling (the model image,
// and the texture image when T differs from M), part centres.

#include "engine/synthesis/synth_state.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

// Results of synthOnlyMain and prepareSynthesis.
constexpr int32_t kSynthDone = 0;
constexpr int32_t kSynthBadArguments = 1;  // no photo, no path, a path too long
constexpr int32_t kSynthBadFaceData = 2;   // FaceData.prm refused, or a face window of no size
constexpr int32_t kSynthPackageFailed = 3; // the package writer failed

// The rounded model and texture sizes.
constexpr int32_t kSynthSizes[] = {128, 256, 512, 1024};

// The fourth value of rEyeInfo and lEyeInfo, after centre and size.
constexpr float kEyeInfoConstant = 128.0f;
// An eye's size is this share of the distance between its corners.
constexpr double kEyeSizeFactor = 0.3;
// Faces smaller than this (twice the distance from the eye midpoint to the
// mouth point, normalised) have no window.
constexpr float kMinFaceSize = 1.0f / 512.0f;

struct SynthArguments {
    // The photo: 4 bytes a pixel (red, green, blue, alpha), row-major, row 0
    // the top row.
    const uint8_t* image = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    // The bytes of FaceData.prm; they need not end in a zero byte.
    const char* prm = nullptr;
    size_t prmLength = 0;
    const char* outputPath = nullptr; // the face package path
    bool isDrillEyes = false;         // kept for the package writer
    int32_t expandLevel = 0;          // expandRadius = expandLevel x eyeDistance
    int32_t bokashiLevel = 0;         // blurRadius = bokashiLevel x eyeDistance
    int32_t modelSize = 0;            // rounded to M
    int32_t textureSize = 0;          // rounded to T
    float y = 0.0f;                   // vertical place of the face in the window
    float scale = 0.0f;               // share of the window side taken by the face
    bool isFilterUsed = false;        // kept for the package writer
    int32_t ouputDataType = 0;        // package form (0 one file, 1 zip)
    float rotation = 0.0f;            // radians; 0 means none
    float centreX = 0.0f;             // rotation centre with the whole-image window
    float centreY = 0.0f;
    // The recognition's face-crop centre (work-normalised); the rotation
    // centre with the face window.
    float faceCropCenter[2] = {0.5f, 0.5f};
    // The expression text (faceanim.txt) the package's face model record
    // carries.
    const char* expressionText = "";
};

// The size rule for M and T: below 256 gives 128, below 512 256, below
// 1024 512, anything else 1024.
int32_t roundSynthSize(int32_t size);

// True unless 0 < y < 1 and 0 < scale < 1 (a NaN selects the whole image).
bool isWholeImageWindow(float y, float scale);

// The face window, when it is not the whole image: the window from the eye midpoint and mouth
// point 2, side = 2 |mouth - eye midpoint| / scale, centred between them
// horizontally and placed by y vertically; slots 0 to 5 and 31 and
// contourPoints are then expressed in window coordinates.
// requires: state's point table parsed; 0 < y, scale < 1.
// ensures: false with `error` when the face has no size (below
//   kMinFaceSize); nothing is changed then.
bool placeFaceWindow(SynthState& state, float y, float scale, std::string& error);

// Fills `out` (side x side words) from the photo as the window of `state`
// shows it (resampling): the whole square photo (side `height`, centred)
// or the face window through a work-image scratch, rotated as the arguments
// say. Every word is 0xRRGGBBAA, alpha faded where the sample leaves the
// photo.
void resampleWindow(const SynthState& state, const SynthArguments& args, int32_t side, uint32_t* out);

// The 24-point outline through 12 outline points: point i is the
// Catmull-Rom value at t = i / 2 between points floor(t) and floor(t) + 1,
// indices before the first point reading point 0 and past the last point 11.
// The lid outlines of the textures (buildLidOutline) are made with it.
void resampleOutline24(const float* points12, float out[2 * kOutline24Points]);

// Part centres, for one 6-point eye: centre (the mean of the points), size
// (kEyeSizeFactor x the distance of corner points 0 and 3), then
// kEyeInfoConstant.
void partCentreAndSize(const PointSlot& eye, float info[4]);

// Everything synthOnlyMain does before the package writer, from arguments to
// part centres.
// ensures: kSynthDone, or an error code with `error` set (then the run's
//   buffers in `state` may be partly made; releaseSynthBuffers frees them).
int32_t prepareSynthesis(SynthState& state, const SynthArguments& args, std::string& error);

// The whole synthesis on `state`: prepareSynthesis, then the package
// writer. Messages go to standard error as well as into `error`.
// ensures: kSynthDone when the face package is written at args.outputPath;
//   otherwise an error code, and the run's buffers are released.
int32_t synthOnlyMain(SynthState& state, const SynthArguments& args, std::string& error);

// Hooks the controller calls around the synthesis; they have nothing to do.
inline int32_t initSynthHook(int32_t result)
{
    return result;
}
inline void releaseSynthHook() { }

} // namespace engine
