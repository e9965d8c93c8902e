#pragma once

// The face textures: the masks that cut the face out of the model image, the
// three colour textures with their alphas (face, eyelid, lips and lashes),
// the region outlines of the face model record, and the five texture files of
// the face package.
//
// All images are M x M (M the model size), row 0 the bottom row; masks and
// alphas one byte a pixel, colour images words 0xRRGGBBAA. Each step of the
// texture generation is one function below. generateFaceTextures runs, by
// the names the comments use: background mask, depth map (depth_maps.h), eye
// mask, lid outlines, mouth mask, head alpha, alpha combination, torso map,
// colour copies, lid bands, mouth area and alpha placement, on the state's
// buffers; encodeTextures then encodes the five textures, with the alpha
// upsampling and the eyelid noise on the way, for the package or for the
// work files (writeTextureFiles).

#include "engine/synthesis/synth_state.h"
#include "runtime/platform/tgawrite.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace engine {

// Mask blur radii (raised-cosine blur) and the head alpha's least blur.
constexpr int32_t kEyeMaskBlurRadius = 3;
constexpr int32_t kMouthMaskBlurRadius = 2;
constexpr int32_t kMouthAreaBlurRadius = 4;
constexpr int32_t kMinHeadBlurRadius = 4;

// Rows and columns of a mask that hold no pixel, in the background mask's
// row scan.
constexpr int32_t kNoLeftColumn = 10000;
constexpr int32_t kNoRightColumn = -10000;

// Offsets of the mouth outlines: the mouth line sits this far below the
// mouth points, the mouth-and-chin area this far above.
constexpr float kMouthLineDrop = 0.002f;
constexpr float kMouthAreaLift = 0.001f;
// The mouth-and-chin area's arc: this many times the half mouth, from this
// angle over this span (degrees), in seven points.
constexpr float kMouthAreaSpread = 1.5f;
constexpr double kMouthAreaFirstAngle = 10.0;
constexpr double kMouthAreaSpan = 160.0;
constexpr int32_t kMouthArcPoints = 7;
constexpr int32_t kMouthAreaPoints = 12;
constexpr int32_t kMouthPoints = 5;
// The teeth below the mouth (eye distances): where their rows may begin below
// a mouth point, the least height that counts, the farthest drop, the columns
// measured either side of a point, the skin band above the mouth, and the
// cheeks beside it (from and to this far beyond the mouth's corners, this
// far above and below its line).
constexpr float kTeethGap = 0.1f;
constexpr float kMinTeethHeight = 0.03f;
constexpr float kMaxTeethDrop = 0.2f;
constexpr float kTeethColumnSpan = 0.03f;
constexpr float kSkinBandNear = 0.12f;
constexpr float kSkinBandFar = 0.22f;
constexpr float kCheekNear = 0.1f;
constexpr float kCheekFar = 0.3f;
constexpr float kCheekHalfHeight = 0.05f;
// Skin less red than this (red over the mean of green and blue) shows no
// colour to tell teeth by.
constexpr int32_t kLeastSkinRedness = 20;

// Lid bands: the corners move this far outward, the upper lid this far up,
// and the band reaches this share of the way down to the lower lid.
constexpr float kLidCornerOffset = 0.005f;
constexpr float kLidRaise = 0.001f;
constexpr double kLidDepth = 0.4;
constexpr int32_t kLidBandPoints = 6;

// The outline the lids follow: it lies kLidOutlineLift x the eye's height
// above the drilled opening and kLidOutlineDrop below it, and at least
// kLidOutlineClearance model pixels beyond the eye mask's blur; its two sides
// meet kLidOutlineReach x the eye's width beyond each corner.
constexpr float kLidOutlineLift = 0.25f;
constexpr float kLidOutlineDrop = 0.3f;
constexpr float kLidOutlineReach = 0.15f;
constexpr int32_t kLidOutlineClearance = kEyeMaskBlurRadius + 2;

// alphaEdgeBlur: the blur size is f a (255 - a)^2, largest (6, a 7 x 7
// window) at a = 85 where a (255 - a)^2 = 2,456,500.
constexpr double kEdgeBlurScale = 2.4424994911459394e-6;
constexpr float kEdgeBlurNoEyeDistance = 0.0001f;

// The eyelid alpha's noise: v x clamp(base + spread (s / 4 - 0.5), 0, 1)
// with s the sum of four draws in [0, 1].
constexpr float kEyelidNoiseBase = 0.9f;
constexpr float kEyelidNoiseSpread = 3.0f;
constexpr int32_t kEyelidNoiseDraws = 4;

// Alpha upsampling works in sixteenths of a model pixel.
constexpr int32_t kUpsampleSteps = 16;

// Background mask: the head contour (state.contourPoints) drawn as a closed polygon,
// its inside filled from a seed on the first row at or above the middle of
// its rows that spans more than two pixels; `backgroundMask` becomes 255
// outside the head and 0 inside and on the contour.
// requires: backgroundMask holds M x M bytes.
// ensures: false with `error` when the contour encloses no row wider than two
//   pixels (nothing to fill from).
bool buildBackgroundMask(const SynthState& state, uint8_t* backgroundMask, std::string& error);

// Eye mask: both eyes (slots 1 and 2) as closed curves, filled from between
// their lids, blurred with kEyeMaskBlurRadius.
void buildEyeMask(const SynthState& state, uint8_t* eyeMask);

// Lid outlines: the outline the lids of an eye (six points, slot 1 or 2) follow,
// as the 24 points of resampleOutline24 (0 .. 10 the upper side from the
// inner end to the outer end, 12 .. 22 the lower side back from the outer
// end). It encloses the drilled opening with the margins above, so the skin
// the lids stretch over the eye and the skin below it are opaque in the face
// texture, and it stays close enough to the eye that the lids take no brow
// or glasses frame along. The two sides meet beyond the corners, so a closed
// lid's edge runs from corner to corner.
// requires: eye holds six points; modelSize >= 1.
void buildLidOutline(const PointSlot& eye, int32_t modelSize, float outline24[2 * kOutline24Points]);

// Teeth below the mouth: on a smile that shows its upper teeth the mouth line
// runs along their top edge (the shadow under the upper lip), and an opening
// cut there would carry the photo's teeth down with the jaw and leave a dark
// arch where they were. Below each of the three inner mouth points this
// finds, in the model image, the rows of teeth that begin within kTeethGap
// eye distances (pixels nearly as bright as the skin above the mouth and
// clearly less red: not lips, not the shadow), at least kMinTeethHeight (and
// 2 pixels) and at most kMaxTeethDrop down, and stores in
// state.mouthTeethDrop how far down they reach (the median over the columns
// within kTeethColumnSpan of the point; 0 without teeth). The middle point
// drops no farther than the farther of its neighbours and no less than the
// nearer; the corners keep 0.
// requires: the model image and the mouth points (slot 3).
void measureTeethBelowMouth(SynthState& state);

// Mouth mask: writes slot 11 (the mouth line, state.mouthTeethDrop lower) and slot 12 (the half circle below
// the mouth through its corners), draws both and fills the region they
// close, blurred with kMouthMaskBlurRadius.
void buildMouthMask(SynthState& state, uint8_t* mouthMask);

// Head alpha: the head's alpha from the background mask: its inverse, widened
// by state.expandRadius when that is at least 1 (a box mean, then every
// nonzero pixel 255), and softened with a box mean of state.blurRadius, which
// is first raised to kMinHeadBlurRadius.
// requires: head and scratch hold M x M bytes.
void buildHeadAlpha(SynthState& state, const uint8_t* backgroundMask, uint8_t* head, uint8_t* scratch);

// Alpha combination: faceAlpha = min(255 - mouth, head), with the eyes cut out of the
// head too when isDrillEyes; eyelidAlpha = min(255 - mouth, 255 - eye, head);
// both then squared (squareAlpha).
void combineAlphas(const uint8_t* eyeMask, const uint8_t* mouthMask, const uint8_t* head, bool isDrillEyes,
    uint8_t* faceAlpha, uint8_t* eyelidAlpha, size_t n);

// a x a / 255, rounded down: 128 gives 64, 255 stays 255.
inline uint8_t squareAlpha(uint8_t a)
{
    return static_cast<uint8_t>(a * a / 255);
}

// Lid bands: writes into slot 15 the six points of the lid band of eye slot
// `eyeSlot`: the corners moved sideways by `cornerOffset` (negative for the
// right eye, positive for the left), the upper lid points raised by
// kLidRaise, and two points kLidDepth of the way down to the lower lid.
void lidBandFromEye(SynthState& state, int32_t eyeSlot, float cornerOffset);

// Mouth area: writes slot 13 (the mouth, state.mouthTeethDrop lower, and an arc around it below), draws and
// fills it into `lipMask`, blurs it with kMouthAreaBlurRadius and stores its
// bounds in state.maps.mouthAreaBounds (left, right, bottom, top; right -1 / M
// when the mask is empty).
void buildMouthArea(SynthState& state, uint8_t* lipMask);

// Sets the alpha byte of n words to the n alpha values.
void setAlphaBytes(uint32_t* image, const uint8_t* alpha, size_t n);

// Softens the colour of the face texture's translucent edge: each pixel with
// 0 < alpha < 255 takes the mean colour of a window whose size grows with
// alpha (255 - alpha)^2, fading out over one eye distance below the mouth
// point. Opaque and transparent pixels keep their colour; alpha never changes.
// requires: image and scratch hold side x side words.
void alphaEdgeBlur(uint32_t* image, int32_t side, float eyeDistance, float mouthPointY, uint32_t* scratch);

// Alpha upsampling with T > M: spreads the M x M alpha of `model` bilinearly over
// the T x T `texture`, k = T / M texture pixels a model pixel on each axis;
// only the texture's alpha bytes change.
// requires: t is a multiple of m.
void upsampleAlpha(const uint32_t* model, int32_t m, uint32_t* texture, int32_t t);

// Eyelid noise: the alpha byte of each eyelid word becomes its eyelid alpha
// times a random factor near 1 (four randUnit draws a pixel, taken for every
// pixel in order). The sequence restarts from engineSeedFromClock first, so
// a fixed clock seed (engineFixClockSeed) makes the texture reproducible.
void applyEyelidNoise(uint32_t* eyelidColour, const uint8_t* eyelidAlpha, size_t n);

// The texture generation up to the alpha placement, on the state's buffers. Makes slots 10 to 15, chinCentreX
// and mouthAreaBounds, fills faceColour, eyelidColour and lipColour (with
// their alphas), depthMap, torsoMap and eyelidAlpha, and releases the model
// image and the masks it no longer needs. Works in state.scratch.
// requires: prepareSynthesis succeeded on `state`.
// ensures: false with `error` when a step refuses its input.
bool generateFaceTextures(SynthState& state, std::string& error);

// The work files of the package writer.
struct SynthWorkFiles {
    const char* faceZub;
    const char* faceTga;
    const char* lipEyelash;
    const char* eyelidBlur;
    const char* facez;
    const char* torsoFactor;
    const char* faceAnim; // the expression text
};

// The files named by the engine's path buffers (data_paths.h), with the
// run's expression text.
SynthWorkFiles engineWorkFiles(const char* expressionText);

// The five textures of the one-file package, in its order.
enum class PackageTexture { Face, LipEyelash, EyelidBlur, Facez, TorsoFactor };

// The work file of a texture among `files`.
const char* workFileOf(const SynthWorkFiles& files, PackageTexture texture);

// Takes one encoded texture: the header and the side x side pixels of
// `outFormat` in `buffer`. False when it cannot take it (it then sets the
// error itself).
using TextureSink = std::function<bool(
    PackageTexture texture, const runtime::TgaWriteBuffer& buffer, int32_t side, uint32_t outFormat)>;

// Texture encodings: encodes face.tga (at T x T, from the texture image when
// T differs from M), lip_eyelash.tga, eyelid_blur.tga, facez.tga and
// torso_factor.tga, in that order, hands each to `sink` and releases its image
// once taken; encodes in state.scratch, so each encoding lasts until the next.
// requires: generateFaceTextures succeeded on `state`.
// ensures: false at the first texture that cannot be encoded (`error` names
//   its work file) or that `sink` refuses.
bool encodeTextures(SynthState& state, const SynthWorkFiles& files, const TextureSink& sink, std::string& error);

// Texture files: the encodings of encodeTextures written to their work files.
// requires: generateFaceTextures succeeded on `state`.
// ensures: false with `error` naming the file at the first texture that
//   cannot be encoded or written (no file of it is left).
bool writeTextureFiles(SynthState& state, const SynthWorkFiles& files, std::string& error);

} // namespace engine
