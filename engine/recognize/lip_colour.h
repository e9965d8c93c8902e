#pragma once

#include "engine/recognize/crop_pyramid.h"

#include <cstdint>

// The lip-colour check of the mouth search: lips are redder than the skin
// around them, which the gray stage-1 nets cannot see. Down the face's
// vertical line through the nets' mouth, each row's redness (CIELAB a*,
// averaged over a few columns of the colour crop) is compared with the
// face's own skin (the median row); rows clearly redder form lip bands. A
// mouth the nets put off every band (on the chin crease below the lips or on
// the skin above them) moves to the middle of the strongest band within the
// search's reach; a mouth on a band stays, and so does every mouth of a gray
// photo or of a face without one clear band.
namespace engine {

// The rows looked at, in eye distances below the eye line (negative m of the
// eye frame), every kLipRowStep; the columns, kLipHalfWidth either side of
// the nets' column every kLipColumnStep.
constexpr float kLipFirstRow = -0.70f;
constexpr float kLipLastRow = -1.60f;
constexpr float kLipRowStep = 0.01f;
constexpr float kLipHalfWidth = 0.12f;
constexpr float kLipColumnStep = 0.04f;
constexpr int32_t kLipRows = 91;

// A row belongs to a band when its redness exceeds the skin's by
// kLipRowExcess; a band counts when its reddest row exceeds the skin's by
// kLipPeakExcess (kLipSidePeakExcess across the row, where the lips' colour
// is averaged with the skin above and below them) and it is at least kLipMinHeight tall. Bands closer than
// kLipBridge merge (the lips of an open mouth around the dark gap or the
// teeth). The strongest band (redness above the skin summed over its rows)
// is clear when it holds at least kLipClearShare of all bands' sum.
constexpr float kLipRowExcess = 5.0f;
constexpr float kLipPeakExcess = 10.0f;
constexpr float kLipMinHeight = 0.04f;
constexpr float kLipBridge = 0.20f;
constexpr float kLipClearShare = 0.6f;

// A mouth within kLipNear below a band's rows or kLipGapAbove above them
// counts as on it: an open mouth's upper lip may be too pale to join, its
// teeth or dark gap then lying above the lower lip's band.
constexpr float kLipNear = 0.03f;
constexpr float kLipGapAbove = 0.20f;

// A mouth on a row at least kLipDarkLine less red than the skin lies on the
// dark line between the lips or in an open mouth's gap (shadow carries
// little colour) and stays, whichever band is the strongest.
constexpr float kLipDarkLine = 5.0f;

// The redness valley: a row's depth is how much less red it is than the
// reddest rows on both sides, within kValleyFlank above and below (each side
// needs at least half its rows on the picture). A valley is the row of
// greatest depth within kValleyReach of the nets' mouth and within the
// search's reach; it counts when at least kValleyDepth deep and
// kValleyClearRatio times as deep as any other valley more than
// kValleyApart away. The mouth moves into it only when more than
// kValleyOff away and on a row less than kValleyOnShare of its depth deep;
// it stays when a row between them (kValleyEdge from either end) is
// kValleyDarkRow darker (CIELAB L*) than the face's median row: the dark
// inside of an open mouth, whose teeth form a valley above a red tongue. A
// flat valley's middle row is taken.
constexpr float kValleyFlank = 0.10f;
constexpr float kValleyReach = 0.40f;
constexpr float kValleyDepth = 15.0f;
constexpr float kValleyClearRatio = 1.5f;
constexpr float kValleyApart = 0.05f;
constexpr float kValleyOff = 0.10f;
constexpr float kValleyOnShare = 0.3f;
constexpr float kValleyEdge = 0.03f;
constexpr float kValleyDarkRow = 15.0f;

// The sideways look: across the mouth's row (rows kLipSideRowSpan above
// and below it, every kLipSideRowStep), kLipRows columns from kLipSideReach
// on one side of the nets' column to kLipSideReach on the other. Its lips
// are the bands that lie whole within it, kLipSideMinWidth to
// kLipSideMaxWidth wide. A mouth further from the middle of the clear
// strongest of them than kLipSideOnShare of its half width, but on it or
// within kLipSideNear of its end, moves to that middle, before the rows are
// looked at: the nets put a turned head's mouth where a frontal face has
// it, at the corner of the lips. A red band further away is a cheek, a
// collar or the background, never the lips the nets missed.
constexpr float kLipSideReach = 0.90f;
constexpr float kLipSideRowSpan = 0.08f;
constexpr float kLipSideRowStep = 0.04f;
constexpr float kLipSideMinWidth = 0.25f;
constexpr float kLipSideMaxWidth = 1.10f;
constexpr float kLipSideOnShare = 1.0f;
constexpr float kLipSideNear = 0.12f;
constexpr float kLipSidePeakExcess = 8.0f;

// At most this many bands are reported.
constexpr int32_t kLipMaxBands = 8;

// Rows first .. last (indices into the profile) of one band, its mass (the
// redness above the skin summed over its rows) and its reddest row's excess.
struct LipBand {
    int32_t first;
    int32_t last;
    float mass;
    float peak;
};

// CIELAB a* (D65 white) of a packed pixel, red in the low byte.
float pixelRedness(uint32_t rgba);

// CIELAB L* (D65 white) of a packed pixel, red in the low byte.
float pixelLightness(uint32_t rgba);

// Redness and lightness of each row of the profile; NaN where no column of
// the row lies on the picture (alpha 0). The rows are kLipFirstRow + i
// kLipRowStep of the eye frame, the columns around o.
// requires: eyeFrame as computeEyeFrame sets it (stage1_parts.h),
//   crop.packed512 filled.
void lipRednessProfile(
    const float eyeFrame[7], const CropPyramid& crop, float o, float profile[kLipRows], float lightness[kLipRows]);

// The row (index into the profiles) the mouth on row `row` moves to by the
// redness valley rule above, or -1 when it stays; rows first .. last are
// the search's reach.
int32_t redValleyRow(
    const float redness[kLipRows], const float lightness[kLipRows], int32_t row, int32_t first, int32_t last);

// The lip bands of a profile of `rows` values: the skin is the median of its
// values (NaN rows skipped), rows at least kLipRowExcess above it join, gaps
// up to kLipBridge (in rows of kLipRowStep) are bridged, bands shorter than
// kLipMinHeight or whose peak stays under kLipPeakExcess are dropped.
// skin := the median.
// returns: the number of bands written (at most kLipMaxBands), top row first;
//   0 (skin untouched) when fewer than half the rows have a value.
int32_t findLipBands(
    const float* profile, int32_t rows, LipBand bands[kLipMaxBands], float* skin, float peakExcess = kLipPeakExcess);

// Redness of each column of the sideways profile around the mouth at
// (o, m); NaN where no row of the column lies on the picture. Column i lies
// at o - kLipSideReach + i * 2 kLipSideReach / (kLipRows - 1).
// requires: as lipRednessProfile.
void lipSidewaysProfile(const float eyeFrame[7], const CropPyramid& crop, float o, float m, float profile[kLipRows]);

// The check on the eye-frame mouth offset (o, m), within the rows
// reachTop .. reachBottom (m values, reachTop > reachBottom) the search
// reaches: moves o sideways onto the lips by the sideways look, then leaves
// m, or moves m to the middle of the clear strongest band
// when the mouth lies on no band and on no dark line, or else into the clear
// redness valley when the mouth lies on no dark line.
// requires: as lipRednessProfile.
void checkMouthColour(
    const float eyeFrame[7], const CropPyramid& crop, float offset[2], float reachTop, float reachBottom);

} // namespace engine
