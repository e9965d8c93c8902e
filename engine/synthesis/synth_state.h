#pragma once

// The module-level state of the face synthesis.
//
// One synthesis runs at a time on a record (the controller guarantees it);
// its steps pass what they make through the record the caller hands
// synthOnlyMain: the entry fills the parameters, the point table, the model
// image and the part centres, and the package writer adds the masks and maps
// and reads everything into the face model record. The controller's runs
// share one record (FaceRuns); nothing resets it between runs except what
// the steps write.
//
// Coordinates: points are normalised to the model image, y growing upward
// (row 0 of every synthesis image is the bottom of the picture). Images hold
// one 32-bit word per pixel, 0xRRGGBBAA (alpha in the low byte), row-major,
// side words a row.

#include "engine/synthesis/package_maps.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

constexpr size_t kSynthPathSize = 1024;

// The point table: slots 0 to 5 come from the six blocks of FaceData.prm
// (jaw line, right eye, left eye, mouth, right eye outline, left eye
// outline), slots 6 to 30 start as filler and the package writer rewrites
// some of them (10 shoulder line, 11 to 13 mouth outlines, 14 forehead
// outline, 15 head outline and then lid band), slot 31 is the head contour.
constexpr int32_t kPointSlotCount = 32;
constexpr int32_t kFaceDataBlockCount = 6;
constexpr int32_t kHeadContourSlot = 31;
constexpr int32_t kFirstFillerSlot = 6;
// Slots 0 to 30 hold at most this many points (the face model record has
// room for 32 points a set).
constexpr int32_t kMaxSlotPoints = 32;
constexpr int32_t kFillerPointCount = 32;
constexpr float kFillerCoordinate = 0.5f;

// Slots by content.
constexpr int32_t kJawSlot = 0;
constexpr int32_t kRightEyeSlot = 1;
constexpr int32_t kLeftEyeSlot = 2;
constexpr int32_t kMouthSlot = 3;
constexpr int32_t kRightEyeOutlineSlot = 4;
constexpr int32_t kLeftEyeOutlineSlot = 5;
constexpr int32_t kShoulderSlot = 10;
constexpr int32_t kMouthLineSlot = 11;
constexpr int32_t kMouthArcSlot = 12;
constexpr int32_t kMouthAreaSlot = 13;
constexpr int32_t kForeheadSlot = 14;
constexpr int32_t kHeadOutlineSlot = 15;
// Slot 15 ends as the left eye's lid band (the head outline is used by the
// depth map only).
constexpr int32_t kLidBandSlot = 15;

constexpr int32_t kOutline24Points = 24;

// count points; points holds 2 * count floats, x and y of each point.
struct PointSlot {
    int32_t count = 0;
    std::vector<float> points;

    float x(int32_t i) const { return points[static_cast<size_t>(2 * i)]; }
    float y(int32_t i) const { return points[static_cast<size_t>(2 * i + 1)]; }
};

// The face window of the photo, normalised: centre and side of a square.
struct CropWindow {
    float centreX = 0.0f;
    float side = 0.0f;
    float centreY = 0.0f;
};

struct SynthState {
    // Arguments kept for the package writer.
    bool isDrillEyes = false;
    bool isFilterUsed = false;
    int32_t outputDataType = 0; // 0 one file, 1 zip container
    float faceY = 0.0f;         // the argument y
    float faceP = 0.0f;         // the argument scale

    // Set when y or scale lies outside (0, 1): the window is the whole
    // square photo and the points stay as read.
    bool wholeImageWindow = false;
    // Set right before the package writer runs.
    bool pointsReady = false;

    // The photo: 4 bytes a pixel (red, green, blue, alpha), row 0 the top.
    // Not owned.
    const uint8_t* inputPixels = nullptr;
    int32_t inputWidth = 0;
    int32_t inputHeight = 0;

    char outputPath[kSynthPathSize] = {}; // the face package path

    int32_t modelSize = 0;              // M: 128, 256, 512 or 1024
    int32_t textureSize = 0;            // T: the same choices
    std::vector<uint32_t> modelImage;   // M x M, the window resampled
    std::vector<uint32_t> textureImage; // T x T when T differs from M, else empty

    CropWindow cropWindow;
    PointSlot pointTable[kPointSlotCount];
    std::vector<float> contourPoints; // a second copy of the head contour
    int32_t contourCount = 0;

    float eyeDistance = 0.0f; // between the two eye centres
    float mouthPointY = 0.0f; // y of mouth point 2
    float rEyeInfo[4] = {};   // centre x, centre y, size, 128
    float lEyeInfo[4] = {};
    float mouthCentre[2] = {};
    // How far the photo's own teeth reach below each mouth point
    // (measureTeethBelowMouth): the mouth's opening and the mouth-and-chin
    // area start that much lower, so the upper teeth stay with the face.
    float mouthTeethDrop[5] = {};
    // The outlines the lids follow, made with the textures (buildLidOutline).
    float rEyeOutline24[2 * kOutline24Points] = {};
    float lEyeOutline24[2 * kOutline24Points] = {};
    int32_t expandRadius = 0;
    int32_t blurRadius = 0;

    // Mean x of the two chin points of the jaw line (the torso map).
    float chinCentreX = 0.0f;

    // Made by the package writer and released as soon as it is done with
    // them (package_maps.h).
    PackageMaps maps;

    // Work memory of the step running, kept from one step and one run to
    // the next (releaseSynthBuffers leaves it): buildDepthMap's planes, the
    // head alpha's planes, then writeTextureFiles' encoded pixels. Each step
    // reuses the pages an earlier one touched instead of mapping fresh ones;
    // the contents mean nothing from one step to the next.
    std::vector<uint8_t> scratch;
};

// state.scratch holding at least `bytes` bytes, all 0.
uint8_t* clearedScratch(SynthState& state, size_t bytes);

// Gives back the memory of a run: the images, masks and maps, the point
// table and the contour copy (counts become 0). The parameters and part
// values stay.
void releaseSynthBuffers(SynthState& state);

} // namespace engine
