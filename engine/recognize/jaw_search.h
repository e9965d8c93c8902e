#pragma once

#include "engine/recognize/neural_net.h"
#include "engine/recognize/pattern_evaluator.h"

#include <cstdint>
#include <vector>

// The searches of stage 2's jaw fitting, in the order the stage-2 driver runs
// them around the jaw-line area map (jaw_area.h):
//   searchChin ("eval 0")             moves the chin pair up or down and sideways;
//   makeAgoArea                       builds the area map;
//   evalJawSides ("eval 567")         reshapes the right side, then the left;
//   recheckChinProportion ("eval 0 2nd")  searches the chin again when the
//                                     face's proportions are implausible
//                                     (the driver then rebuilds the map and
//                                     runs evalJawSides once more);
//   smoothJawSides ("eval 8")         evens out points 5 and 8.
// Each starts from the evaluator's fittedJaw and ends by storing its result
// in fittedJaw and its image points in fittedJawImage; candidateJaw is
// scratch. The nets are the stage's nets.agoOrg2: 0, 1, 2 the chin nets (chin
// grids A, B, C), 3 the side classifier (half-face window), 4 and 5 the side
// nets (jaw-side strip); every net needs its grid's input count and loaded
// weights.
//
// Every search keeps the first best candidate in its loop order; a later one
// must score strictly higher. Nothing is allocated per candidate.
namespace engine {

// Chin candidates (k, j): points 6 and 7 of the jaw moved by k steps along t
// and j steps along s.
constexpr float kChinOffsetStep = 0.01f;
constexpr int32_t kChinFirstOffset = -20;
constexpr int32_t kChinLastOffset = 32;
constexpr int32_t kChinSideOffsetCount = 5;
constexpr int32_t kChinSideOffsets[kChinSideOffsetCount] = {-4, -2, 0, 2, 4};
// Bound of every chin offset: two mouth-to-eye distances, which puts a chin
// above the eyes. The upward search for a chin above the picture's bottom
// edge stops here (with the mouth at or above the eyes it would never find
// one) and then counts as finding nothing.
constexpr int32_t kChinOffsetBound = 200;
constexpr float kChinScoreScale = 1000.0f;

// Width over chin depth of a plausible face, and the chin prior's rows
// (mouth-to-eye over eye distance, from 0.7 in 1/32 steps) and columns
// (chin-to-eye over mouth-to-eye distance, from 1.2 in 1/32 steps).
constexpr float kChinProportionMin = 2.15f;
constexpr float kChinProportionMax = 6.1f;
constexpr float kChinPriorRowBase = 0.7f;
constexpr float kChinPriorColumnBase = 1.2f;
constexpr float kChinPriorMinimum = 0.3f;

// Results of recheckChinProportion.
constexpr int32_t kChinProportionPlausible = 0;
constexpr int32_t kChinFaceTooLong = -1;
constexpr int32_t kChinFaceTooShort = 1;
constexpr int32_t kChinPriorUnreadable = 2;

// Side shapes: width index 28, 30, .. 64 (width = index x 0.005 template
// units) and shift v = -95, -91, .. 57 (in 1/128 template units), each
// shift only inside its width's range (sideShiftRange). The default shape
// when nothing passes is (46, -18).
constexpr int32_t kSideWidthFirst = 28;
constexpr int32_t kSideWidthLast = 64;
constexpr int32_t kSideWidthStep = 2;
constexpr float kSideWidthUnit = 0.005f;
constexpr int32_t kSideShiftFirst = -95;
constexpr int32_t kSideShiftLast = 57;
constexpr int32_t kSideShiftStep = 4;
constexpr float kSideShiftUnit = 1.0f / 128.0f;
constexpr int32_t kSideDefaultWidth = 46;
constexpr int32_t kSideDefaultShift = -18;
// The fine pass tries the kept width index +-1 and shift +-2.
constexpr int32_t kSideFineWidthRange = 1;
constexpr int32_t kSideFineShiftRange = 2;

// Shape check tolerance: the first search, the step of each retry, and the
// most retries evalJawSides makes (the tolerance then stops at 0.50, where
// the sum of three deviations is already half an eye distance per level: a
// side that passes nothing there will pass nothing).
constexpr float kSideTolerance = 0.15f;
constexpr float kSideToleranceStep = 0.01f;
constexpr int32_t kSideToleranceRetries = 35;

// Edge term: 8 curve steps per segment, 4 columns on each side of the curve,
// rows py - 2 .. py + 1 (coarse) or py + 3 (fine), normalised by 384 x 256
// whatever the row count; weight 10 in the score.
constexpr int32_t kEdgeCurveSteps = 8;
constexpr int32_t kEdgeColumns = 4;
constexpr int32_t kEdgeRowsBelow = 2;
constexpr int32_t kEdgeRowsAboveCoarse = 1;
constexpr int32_t kEdgeRowsAboveFine = 3;
constexpr float kEdgeNorm = 384.0f * 256.0f;
constexpr float kEdgeWeight = 10.0f;

// Shape check: 12 curve steps per segment; face-frame levels of the three
// shape values (eye level, halfway, mouth level).
constexpr int32_t kShapeCurveSteps = 12;
constexpr float kShapeLevels[kSideShapeValues] = {1.0f, 0.5f, 0.0f};

// Jaw-side strip: from half a template unit inside the side to half a unit
// outside.
constexpr float kStripInside = -0.5f;
constexpr float kStripOutside = 0.5f;

// Results of searchJawSide.
constexpr int32_t kSideShapePassed = 0;
constexpr int32_t kSideNoShapePassed = -1;

// smoothJawSides moves points 5 and 8 this far out from their neighbours'
// midpoint.
constexpr float kSmoothSideOffset = 0.1f;

// Chin candidate (k, j) of the template jaw T: T with points 6 and 7 moved
// by (0.01 j, 0.01 k); image := its image points.
void chinCandidate(const PartPatternEvaluator* ev, const float T[kJawPointCount][2], int32_t k, int32_t j,
    float candidate[kJawPointCount][2], float image[kJawPointCount][2]);

// The image height (C6.y + C7.y) / 2 of chin candidate (k, 0).
float chinHeight(const PartPatternEvaluator* ev, const float T[kJawPointCount][2], int32_t k);

// The chin offsets to search between first and last, with lim = the
// picture's bottom edge (stage2.pictureBounds[2]): found when some k of first ..
// last has a chin above lim. start = first, end = last, except when lim > 0
// and chin `first` lies below lim: then start is the first k above `first`
// whose chin is above lim, searched no further than kChinOffsetBound (or
// last, when that is larger); when there is none, found is false and start 0
// (the chin stays).
struct ChinRange {
    bool found;
    int32_t start;
    int32_t end;
};
ChinRange findChinRange(const PartPatternEvaluator* ev, const float T[kJawPointCount][2], int32_t first, int32_t last);

// Places chin grids A, B, C at the chin of `image` and returns
// o0 x 1000 x o1 x o2 of the three chin nets.
float scoreChinCandidate(PartPatternEvaluator* ev, const float image[kJawPointCount][2], NeuralNet* chinNets[3]);

// "eval 0": builds the chin grids from fittedJaw, then scores every chin
// candidate (k, j) of findChinRange(-20, 32) for j = -4, -2, 0, 2, 4, k
// ascending, and keeps the best. When the range finds nothing the chin moves
// to (start, 0) without a net run.
// returns: the number of candidates scored (0 when no net ran).
int32_t searchChin(PartPatternEvaluator* ev, NeuralNet* net0, NeuralNet* net1, NeuralNet* net2);

// Shift range [range[0], range[1]] of a width index.
void sideShiftRange(int32_t widthIndex, int32_t range[2]);

// Side shape (widthIndex, v) of the template jaw T: T with the side's points
// (2-5 on side 0, 8-11 on side 1) moved across to the line through the
// side's anchor pair (T1 and T6, or T0 and T7) plus a bulge and a bend
// toward the end of the side.
void buildSideShape(
    const float T[kJawPointCount][2], int32_t side, int32_t widthIndex, int32_t v, float out[kJawPointCount][2]);

// The sums the edge term reads from the area map for one side: for every
// column a curve sample can fall on and every row, the inner columns' sum
// minus the outer columns' (each column clamped into the map), added up down
// the rows, with the rows above and below the map repeating its first and
// last. A sample's rows are then one difference.
class SideEdgeSums {
public:
    // requires: map is kEvalSide x kEvalSide; a null map gives sums of 0.
    SideEdgeSums(const uint8_t* map, int32_t side);

    int32_t side() const { return m_side; }

    // The inner minus the outer columns of a sample in column px, summed over
    // rows py - kEdgeRowsBelow .. py + rowsAbove, each row clamped into the
    // map. requires: 0 <= rowsAbove <= kEdgeRowsAboveFine.
    int32_t rows(int32_t px, int32_t py, int32_t rowsAbove) const;

private:
    int32_t m_side;
    std::vector<int32_t> m_sums;
};

// Edge term of a candidate with image points C on the area map whose sums
// are given: how much brighter the map is just inside the curve through
// C3 .. C6 (side 0) or C10 .. C7 (side 1) than just outside it, over
// 384 x 256.
// returns: false when the term is not above 0, or (coarse only) when an
//   outer sample column lies beyond the picture's side (*E then unchanged);
//   *E the term.
bool sideEdgeTerm(
    const PartPatternEvaluator* ev, const SideEdgeSums& sums, const float C[kJawPointCount][2], bool fine, float* E);

// A side-shape table by columns, padded to whole blocks of kShapeBlock rows
// with rows that pass nothing: the shape check compares a candidate with a
// block of rows at once.
constexpr int32_t kShapeBlock = 16;
struct SideShapeColumns {
    int32_t blocks;
    float values[kSideShapeValues][kSideShapeListSize + kShapeBlock];
};

// The first count rows of table (at most kSideShapeListSize) by columns.
void readSideShapeColumns(const float (*table)[kSideShapeValues], int32_t count, SideShapeColumns& columns);

// Whether some row r of the table has |x0 - r0| + |x1 - r1| + |x2 - r2|
// below tolerance.
bool sideShapeWithin(const SideShapeColumns& columns, const float x[kSideShapeValues], float tolerance);

// Shape check: the side curve of C in the face frame, its x at eye level,
// halfway and mouth level, against the first refShapeCount rows of the
// side's shape table; passes when some row's summed deviation is below
// tolerance.
bool sideShapePasses(const PartPatternEvaluator* ev, int32_t side, const float C[kJawPointCount][2], float tolerance);

// One side search: a coarse pass over every width index and shift (edge
// term when useEdgeTerm, shape check, score (1 - a) o4 + a o5 + 10 E), the
// kept shape built into fittedJaw (the default (46, -18) when nothing
// passed), then a fine pass around it without the shape check, whose best
// is built into fittedJaw again. Sets edgeTermMet (with useEdgeTerm, some
// coarse candidate passed the edge term and some fine one did too).
// requires: map is the 128 x 128 area map when useEdgeTerm; the evaluator
//   linked (linkPatternEvaluator).
// returns: kSideShapePassed when some coarse candidate passed the shape
//   check, else kSideNoShapePassed.
int32_t searchJawSide(PartPatternEvaluator* ev, const uint8_t* map, int32_t side, float a, NeuralNet* net4,
    NeuralNet* net5, float tolerance);

// "eval 567": the side classifier gives the blend weights a0 (right half)
// and a1 (left half); then side 0, then side 1 (from the jaw side 0 left):
// a search with the edge term at tolerance 0.15; when it met no edge, the
// search without the edge term, widened by 0.01 while nothing passes; when
// it met an edge but nothing passed, with the edge term from 0.16 on. At
// most kSideToleranceRetries widenings: a side that passes nothing then
// keeps the last search's jaw.
// returns: the result of the last searchJawSide (the driver may ignore it).
int32_t evalJawSides(PartPatternEvaluator* ev, const uint8_t* map, NeuralNet* net3, NeuralNet* net4, NeuralNet* net5);

// "eval 0 2nd": with W = s3 - s10 and depth = -(t6 + t7) / 2 of fittedJaw,
// a width over depth inside [2.15, 6.1] returns kChinProportionPlausible and
// changes nothing. Otherwise the chin prior at mapPath is read, points 6 and
// 7 get the s values c6 and c7 (the chin's s after searchChin), and the chin
// is searched again over the offsets that keep the proportion inside its
// bounds and whose chin depth the prior allows (a prior row by the face's
// mouth-to-eye over eye distance, a column by the candidate's chin-to-eye
// over mouth-to-eye distance, at least 0.3).
// eyes and mouth: face.cropEyes (eye 0, eye 1) and face.mouth.
// returns: kChinFaceTooLong (width over depth below 2.15) or
//   kChinFaceTooShort after a new search; kChinPriorUnreadable, with the
//   file named on standard error and nothing changed, when the prior cannot
//   be read (the stage then fails).
int32_t recheckChinProportion(PartPatternEvaluator* ev, NeuralNet* net0, NeuralNet* net1, NeuralNet* net2, float e0x,
    float e0y, float e1x, float e1y, float mouthX, float mouthY, const char* mapPath, float c6, float c7);

// "eval 8": point 5 := ((s4 + s6) / 2 + 0.1, (t4 + t6) / 2), point 8 :=
// ((s7 + s9) / 2 - 0.1, (t7 + t9) / 2); fittedJawImage follows.
void smoothJawSides(PartPatternEvaluator* ev);

} // namespace engine
