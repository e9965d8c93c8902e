#pragma once

// The face depth map (facez.tga) and the torso map (torso_factor.tga).
//
// The depth map gives the face its relief: two depth templates (the face and
// the head) are warped into the shape of this face, band by band between
// the chin, the mouth, the eyes and the top of the face, and blended. The
// torso map separates the head and neck (255) from the shoulders (0) with a
// ramp under the shoulder line. Both are M x M bytes (M the model size), row
// 0 the bottom row; the package writer encodes them.
//
// Their computation also makes point slots of the face model record: the
// forehead outline (slot 14), the head outline (slot 15), the shoulder line
// (slot 10), and chinCentreX.

#include "engine/synthesis/data_paths.h"
#include "engine/synthesis/synth_state.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

constexpr int32_t kMaxModelSize = 1024;
// Rows of the template edge table (zmapValues holds a left and a right edge
// for each, in pixels of a template this many pixels wide).
constexpr int32_t kEdgeTableRows = 2048;

// The depth templates the controller unpacked; see data_paths.h.
struct DepthTemplates {
    const TemplateBitmap* face = nullptr;        // zmTemplate
    const TemplateBitmap* head = nullptr;        // zm2Template
    const std::vector<int32_t>* edges = nullptr; // zmapValues
};

// {&zmTemplate, &zm2Template, &zmapValues}.
DepthTemplates unpackedDepthTemplates();

// The tone curve applied to the template depths: i > 127 gives
// (i >> 1) + 128; below, with j = i / 255, trunc((-2 j^2 + 2.5 j) x 255).
// It raises the low depths steeply and halves the slope of the high ones.
constexpr std::array<uint8_t, 256> makeDepthCurve()
{
    std::array<uint8_t, 256> curve{};
    for (int32_t i = 0; i < 256; ++i) {
        if (i > 127) {
            curve[static_cast<size_t>(i)] = static_cast<uint8_t>((i >> 1) + 128);
            continue;
        }
        const float j = static_cast<float>(i) / 255.0f;
        const double polynomial = -2.0 * j * j + 2.5 * j;
        curve[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<float>(polynomial) * 255.0f);
    }
    return curve;
}
inline constexpr std::array<uint8_t, 256> depthCurve = makeDepthCurve();

// The template rows that hold a face outline, at each model size.
struct TemplateRowRange {
    int32_t low = 0;
    int32_t high = 0;
};

// {10, 113}, {21, 226}, {43, 453}, {86, 906} for M = 128, 256, 512, 1024;
// {0, 0} for any other size.
TemplateRowRange templateRowRange(int32_t modelSize);

// The template row for the relative height v: trunc(v M) limited to the
// usable rows.
int32_t templateRow(float v, const TemplateRowRange& range, int32_t modelSize);

// The face outline of the template at model size M: for row k, left[k] and
// right[k] are the sums of the g = 2048 / M left (right) edges of table rows
// k g .. k g + g - 1, divided by g^2 rounding down (an arithmetic shift):
// the mean edge scaled to M pixels.
struct TemplateExtents {
    TemplateRowRange rows;
    int32_t left[kMaxModelSize];
    int32_t right[kMaxModelSize];
};

// ensures: false with `error` when modelSize is not 128, 256, 512 or 1024
//   or edges does not hold kZmapValueCount values.
bool makeTemplateExtents(
    const std::vector<int32_t>& edges, int32_t modelSize, TemplateExtents& out, std::string& error);

// The face's extent in every row of a mask: left[r] the first nonzero
// column (M when none), right[r] the last (-1 when none); r0 the first row
// with a pixel (M when none), r4 = M - 1 minus the number of empty rows at
// the top.
struct RowExtents {
    int32_t left[kMaxModelSize];
    int32_t right[kMaxModelSize];
    int32_t r0;
    int32_t r4;
};

// The anchors of the four warp bands: rows, centre columns and relative
// template heights of the chin (0), the mouth (1), the row between mouth and
// eyes (2), the eyes (3) and the top of the face (4).
struct WarpAnchors {
    int32_t rows[5];
    int32_t columns[5];
    float templateRows[5];
};

// Steps of the depth map, exposed for their tests.

// Row extents, for an M x M mask.
void measureRowExtents(const uint8_t* mask, int32_t m, RowExtents& out);

// Warp anchors: rows r0 and r4 and their middle columns from the extents; the
// mouth row (mean y of mouth points 1 and 3) with the column of mouth point
// 2; the row and column 0.2 of the way from mouth point 2 to the eyes'
// inner corners; the eye row and column (mean of both inner corners);
// template heights tplLow / M, 0.26, 0.351, 0.5, tplHigh / M.
WarpAnchors placeWarpAnchors(const SynthState& state, const RowExtents& extents, const TemplateRowRange& range);

// Warp: warps the M x M template image `templ` into `out` band by band
// (band k from anchor row k to row k + 1, both included; a band whose first
// row lies above its last is skipped). Each row of a band stretches the
// template row of its height so that the template's edges meet the face's
// edges in that row and its centre column the band's centre line, and
// continues 50 columns beyond each edge. Rows without face pixels, and rows
// outside the image, are not written.
void warpTemplate(const uint8_t* templ, const WarpAnchors& anchors, const RowExtents& extents,
    const TemplateExtents& tpl, int32_t m, uint8_t* out);

// The height at which the face alpha's column u (0..1, the column
// trunc((width - 1) u) limited to the image) first shows 11 consecutive rows
// below 128, scanning upward from row 0 through the bottom quarter: the
// first of those rows divided by height. -1 when there is none.
float scanTransparentRun(float u, const uint8_t* faceAlpha, int32_t width, int32_t height);

// The depth map. Reads slots 0 to 3 of state.pointTable, writes slots 14
// (forehead outline) and 15 (head outline, copies of slot 0 with their top
// points moved).
// Its steps, by the names the comments use: crown row (the blurred
// background's crown), forehead outline, head outline, forehead clamp, face
// mask, row extents, warp anchors, template image, warp, mask softening,
// chin band, blend; then the head template through the head and jaw
// outlines (row extents and warp anchors again, template image, warp) and
// head blur.
// Works in state.scratch.
// requires: backgroundMask and depthMap hold M x M bytes, M =
//   state.modelSize, outside state.scratch; backgroundMask is 255 outside
//   the head, 0 inside.
// ensures: false with `error` (nothing written) when M is not one of the
//   four sizes, a slot holds fewer points than it reads (slot 0 12, the eyes
//   6, the mouth 5) or a template is missing or malformed.
bool buildDepthMap(SynthState& state, const DepthTemplates& templates, const uint8_t* backgroundMask, uint8_t* depthMap,
    std::string& error);

// The torso map. Reads slots 0 to 3, writes slot 10 (the shoulder line, 10
// points) and state.chinCentreX.
// Its steps: the shoulder heights from the photo's transparent runs, the
// shoulder line, the canvas (4M x 4M) with the line drawn, the torso ramp,
// the canvas halved twice. The canvas is never held whole: the line gives
// each column's ramp, and the map is made from four canvas columns at a
// time. It equals rampTorsoColumns' canvas halved twice (shrinkGrayImage).
// requires: faceAlpha and torsoMap hold M x M bytes.
// ensures: false with `error` (nothing written) for the same faults as
//   buildDepthMap (templates aside); rows 0 to 3 of torsoMap are 0.
bool buildTorsoMap(SynthState& state, const uint8_t* faceAlpha, uint8_t* torsoMap, std::string& error);

// The torso ramp on the canvas (side x side bytes, the shoulder
// line drawn in 255): in every column, from the lowest nonzero row l found
// below 3/4 of the side (3/4 of the side when none), past the run of 255
// below it, a ramp of L = 300 + 200 sineEase(2 |x / side - chinCentreX|)
// rows falling downward from 255 as 1 - sineEase(i / L); then rows l and
// above become 255. The whole canvas at once, row by row
// (placeTorsoRamp, torsoCanvasRow); buildTorsoMap makes the same columns
// one at a time.
void rampTorsoColumns(uint8_t* canvas, int32_t side, float chinCentreX);

// One column of the ramped canvas: rows `top` and above are 255; below
// them, row start - i is trunc((1 - sineEase(i / length)) x 255) while
// i < length, and the rows under the ramp, below `bottom`, are 0.
struct TorsoColumn {
    int32_t top = 0;
    int32_t start = 0;
    float length = 0.0f;
    int32_t bottom = 0;
};

// The columns of the ramped canvas, with the lowest bottom and the highest
// top among them: rows below the one are 0, rows from the other up 255.
struct TorsoRamp {
    std::vector<TorsoColumn> columns;
    int32_t lowestBottom = 0;
    int32_t highestTop = 0;
};

// The ramp of rampTorsoColumns from the lowest nonzero row l of each
// column (see there) and whether that pixel is 255 (the ramp then starts
// one row lower).
TorsoRamp placeTorsoRamp(const std::vector<int32_t>& lowest, const std::vector<bool>& lineAtLowest, float chinCentreX);

// Row `row` of the ramped canvas, one byte per column, each ramp level
// by the literal expression.
void torsoCanvasRow(const TorsoRamp& ramp, int32_t row, uint8_t* out);

// Column `column` of the ramped canvas, one byte per row: the bytes
// torsoCanvasRow gives that column. Each ramp level comes from a short
// series where that decides the byte, and from sineEase only where it does
// not (about one level in a hundred): the ramp has a level for each canvas
// pixel under the shoulders.
void torsoCanvasColumn(const TorsoRamp& ramp, int32_t column, uint8_t* out);

} // namespace engine
