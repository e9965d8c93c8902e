#include "engine/recognize/jaw_search.h"

#include "engine/detect/image_draw.h"
#include "engine/recognize/candidate_scores.h"
#include "engine/recognize/stage1_parts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace engine {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Side shape: the bulge follows cos(0.8 pi (t - ct) / h) and the bend at the
// side's end cos(pi (t_last - ct - v / 128) / (0.9 h)).
constexpr float kBulgeFactor = 1.5f;
constexpr float kBulgeFrequency = 0.8f;
constexpr float kBendSpan = 0.9f;

// Control points of the side curves: image points of the edge term (down to
// the chin) and face-frame points of the shape check.
constexpr int32_t kCurvePoints = 4;
constexpr int32_t kEdgeCurve[2][kCurvePoints] = {{3, 4, 5, 6}, {10, 9, 8, 7}};
constexpr int32_t kShapeCurve[2][kCurvePoints] = {{2, 3, 4, 5}, {8, 9, 10, 11}};
constexpr int32_t kEdgeSamples = (kCurvePoints - 1) * kEdgeCurveSteps;
constexpr int32_t kShapeSamples = (kCurvePoints - 1) * kShapeCurveSteps;

// The side's points, its anchor pair and the point whose t sets the bend.
constexpr int32_t kSidePoints[2][4] = {{2, 3, 4, 5}, {8, 9, 10, 11}};
constexpr int32_t kSideAnchorTop[2] = {1, 0};
constexpr int32_t kSideAnchorBottom[2] = {6, 7};
constexpr int32_t kSideLastPoint[2] = {5, 11};

constexpr int32_t kEvalLast = kEvalSide - 1;

// The columns and rows of SideEdgeSums: every column where a sample's inner
// or outer columns still reach into the map (beyond them all eight clamp to
// the same column and the difference is 0), and every row a sample whose
// row is clamped into [-kEdgeRowsAboveFine, kEvalLast + kEdgeRowsBelow]
// reads (beyond that range too all its rows clamp to the same one).
constexpr int32_t kSumsFirstColumn = 1 - kEdgeColumns;
constexpr int32_t kSumsColumns = kEvalSide + 2 * (kEdgeColumns - 1);
constexpr int32_t kSumsFirstRow = -kEdgeRowsAboveFine - kEdgeRowsBelow;
constexpr int32_t kSumsRows = kEvalSide + 2 * (kEdgeRowsAboveFine + kEdgeRowsBelow);

// Whether a block of the table's rows has one whose summed deviation from x
// is below tolerance, four rows side by side in a vector.
bool shapeBlockPasses(const SideShapeColumns& columns, int32_t first, const float x[kSideShapeValues], float tolerance)
{
    using Rows = float __attribute__((vector_size(16)));
    using RowBits = int32_t __attribute__((vector_size(16)));
    constexpr int32_t kRows = sizeof(Rows) / sizeof(float);
    static_assert(kShapeBlock % kRows == 0 && kRows == 4);
    RowBits passes = {};
    for (int32_t r = first; r < first + kShapeBlock; r += kRows) {
        Rows deviation[kSideShapeValues];
        for (int32_t v = 0; v < kSideShapeValues; ++v) {
            Rows value;
            std::memcpy(&value, columns.values[v] + r, sizeof value);
            // |x - value|: the sign bit cleared.
            deviation[v] = reinterpret_cast<Rows>(reinterpret_cast<RowBits>(x[v] - value) & 0x7FFFFFFF);
        }
        passes |= deviation[0] + deviation[1] + deviation[2] < tolerance;
    }
    return (passes[0] | passes[1] | passes[2] | passes[3]) != 0;
}

// sideShapePasses against the side's table by columns.
bool shapeInTable(const PartPatternEvaluator* ev, int32_t side, const float C[kJawPointCount][2],
    const SideShapeColumns& columns, float tolerance)
{
    float control[kCurvePoints][2];
    for (int32_t i = 0; i < kCurvePoints; ++i)
        imageToFaceFrame(1, C[kShapeCurve[side][i]], control[i], ev->eyeAxisRef, ev->mouthAxisRef, ev->frameOriginRef);
    float samples[kShapeSamples][2];
    interpCatmullRom(kCurvePoints, 2, &control[0][0], &samples[0][0], kShapeCurveSteps);

    float x[kSideShapeValues];
    for (int32_t level = 0; level < kSideShapeValues; ++level) {
        float nearest = std::fabs(samples[0][1] - kShapeLevels[level]);
        x[level] = samples[0][0];
        for (int32_t i = 1; i < kShapeSamples; ++i) {
            const float d = std::fabs(samples[i][1] - kShapeLevels[level]);
            if (d < nearest) {
                nearest = d;
                x[level] = samples[i][0];
            }
        }
    }
    return sideShapeWithin(columns, x, tolerance);
}

// The side's shape table by columns.
void readEvaluatorShapeColumns(const PartPatternEvaluator* ev, int32_t side, SideShapeColumns& columns)
{
    readSideShapeColumns(side == kJawSideRight ? ev->rightShapesRef : ev->leftShapesRef, ev->refShapeCount, columns);
}

void copyJaw(const float from[kJawPointCount][2], float to[kJawPointCount][2])
{
    std::memcpy(to, from, sizeof(float) * 2 * kJawPointCount);
}

float chinOffset(int32_t k)
{
    return kChinOffsetStep * static_cast<float>(k);
}

// A chin offset from a float, held inside +-kChinOffsetBound.
int32_t boundedChinOffset(float v)
{
    return std::clamp(truncPixel(v), -kChinOffsetBound, kChinOffsetBound);
}

// The first step of both chin searches: the chin grids' offsets from the jaw's image.
void buildChinGrids(PartPatternEvaluator* ev, const float T[kJawPointCount][2])
{
    float C[kJawPointCount][2];
    templateToImage(ev->anchor, T, C);
    for (int32_t g = 0; g < kChinGridCount; ++g)
        buildChinGrid(ev, g, kChinGridSpans[g][0], kChinGridSpans[g][1], C, kEvalSide, kEvalSide);
}

// The last step of every chin search.
void commitChin(PartPatternEvaluator* ev, const float T[kJawPointCount][2], int32_t k, int32_t j)
{
    float candidate[kJawPointCount][2];
    chinCandidate(ev, T, k, j, candidate, ev->fittedJawImage);
    copyJaw(candidate, ev->fittedJaw);
}

// Commits the side shape (widthIndex, v) of T as the fitted jaw.
void commitSideShape(
    PartPatternEvaluator* ev, const float T[kJawPointCount][2], int32_t side, int32_t widthIndex, int32_t v)
{
    float shape[kJawPointCount][2];
    buildSideShape(T, side, widthIndex, v, shape);
    copyJaw(shape, ev->fittedJaw);
    templateToImage(ev->anchor, ev->fittedJaw, ev->fittedJawImage);
}

bool shiftAllowed(int32_t widthIndex, int32_t v)
{
    int32_t range[2];
    sideShiftRange(widthIndex, range);
    return v >= range[0] && v <= range[1];
}

// Nets 4 and 5's outputs on a side candidate's strip blended by a, with the
// edge term when the evaluator uses it.
float sideScore(const PartPatternEvaluator* ev, float a, float o4, float o5, float edge)
{
    float score = (1.0f - a) * o4 + a * o5;
    if (ev->useEdgeTerm)
        score += kEdgeWeight * edge;
    return score;
}

// A chin candidate's score from the outputs of its three grids' nets.
float chinScore(const float outputs[kChinGridCount])
{
    return outputs[0] * kChinScoreScale * outputs[1] * outputs[2];
}

// The best candidate of a search so far, by its two parameters (chin: k and
// j; side: width index and shift); a later candidate must score strictly
// higher to replace it.
struct BestCandidate {
    float score;
    int32_t first;
    int32_t second;

    void consider(float candidateScore, int32_t a, int32_t b)
    {
        if (candidateScore > score) {
            score = candidateScore;
            first = a;
            second = b;
        }
    }
};

// Scores every chin candidate of the range that `allowed(k, image)` lets
// through, k ascending, then j; returns how many were scored.
template<typename Gate>
int32_t scoreChinRange(PartPatternEvaluator* ev, const float T[kJawPointCount][2], const ChinRange& range,
    NeuralNet* nets[kChinGridCount], Gate allowed, BestCandidate& best)
{
    struct Candidate {
        int32_t k, j;
    };
    const auto take = [&best](Candidate c, const float* outputs) { best.consider(chinScore(outputs), c.k, c.j); };
    CandidateScores<Candidate> scores(nets, kChinGridCount);
    const GridCells cells(ev->evalImage, kEvalSide);
    int32_t scored = 0;
    float image[kJawPointCount][2];
    for (int32_t k = range.start; k <= range.end; ++k) {
        for (const int32_t j : kChinSideOffsets) {
            chinCandidate(ev, T, k, j, ev->candidateJaw, image);
            if (!allowed(k, image))
                continue;
            // The grids sampled where placeChinGrid would put them.
            float centre[2];
            chinGridCentre(image, kEvalSide, kEvalSide, centre);
            for (int32_t g = 0; g < kChinGridCount; ++g)
                sampleMovedEvalGrid(cells, nets[g], ev->chinGrids[g].offsets, centre, scores.inputs(g));
            scores.add({k, j}, take);
            ++scored;
        }
    }
    scores.finish(take);
    return scored;
}

// One pass of searchJawSide over a grid of width indices and shifts. The
// coarse pass tests the picture's sides in the edge term and checks the
// shape against the side's table; the fine pass does neither.
struct SidePass {
    int32_t widthFirst, widthLast, widthStep;
    int32_t shiftFirst, shiftLast, shiftStep;
    bool fine;
    float tolerance;
};

// Whether a candidate reached the score, and whether one passed the edge
// term (and so reached the shape check).
struct SidePassOutcome {
    bool scored;
    bool metEdge;
};

// What every search of one side reads: the evaluation picture's cells and
// the area map's edge sums.
struct SideSearchInputs {
    const GridCells& cells;
    const SideEdgeSums& edgeSums;
};

SidePassOutcome runSidePass(PartPatternEvaluator* ev, const SideSearchInputs& in, float a, NeuralNet* net4,
    NeuralNet* net5, const float T[kJawPointCount][2], const SidePass& pass, BestCandidate& best)
{
    const int32_t side = in.edgeSums.side();
    struct Candidate {
        int32_t w, v;
        float edge;
    };
    const auto take = [&](Candidate c, const float* outputs) {
        best.consider(sideScore(ev, a, outputs[0], outputs[1], c.edge), c.w, c.v);
    };
    NeuralNet* nets[2] = {net4, net5};
    CandidateScores<Candidate> scores(nets, 2);
    const GridCells& cells = in.cells;
    const bool sameInputs = net4->InputLayer.NumberOfNodes == net5->InputLayer.NumberOfNodes;
    SidePassOutcome outcome = {false, false};
    SideShapeColumns shapes;
    if (!pass.fine)
        readEvaluatorShapeColumns(ev, side, shapes);
    float C[kJawPointCount][2];
    for (int32_t w = pass.widthFirst; w <= pass.widthLast; w += pass.widthStep) {
        for (int32_t v = pass.shiftFirst; v <= pass.shiftLast; v += pass.shiftStep) {
            if (!shiftAllowed(w, v))
                continue;
            buildSideShape(T, side, w, v, ev->candidateJaw);
            templateToImage(ev->anchor, ev->candidateJaw, C);
            float edge = 0.0f;
            if (ev->useEdgeTerm) {
                if (!sideEdgeTerm(ev, in.edgeSums, C, pass.fine, &edge))
                    continue;
                outcome.metEdge = true;
            }
            if (!pass.fine && !shapeInTable(ev, side, C, shapes, pass.tolerance))
                continue;
            outcome.scored = true;
            fillJawStripGrid(ev, side, kStripInside, kStripOutside, ev->candidateJaw, kEvalSide, kEvalSide);
            // Both nets read the same strip: sampled once when each takes
            // all of its inputs from it.
            sampleEvalGrid(cells, net4, ev->stripGrid, scores.inputs(0));
            if (sameInputs && ev->stripGrid.rows * ev->stripGrid.cols >= net4->InputLayer.NumberOfNodes)
                std::copy_n(scores.inputs(0), net4->InputLayer.NumberOfNodes, scores.inputs(1));
            else
                sampleEvalGrid(cells, net5, ev->stripGrid, scores.inputs(1));
            scores.add({w, v, edge}, take);
        }
    }
    scores.finish(take);
    return outcome;
}

// searchJawSide on the side of the inputs' edge sums.
int32_t searchSide(
    PartPatternEvaluator* ev, const SideSearchInputs& in, float a, NeuralNet* net4, NeuralNet* net5, float tolerance)
{
    const int32_t side = in.edgeSums.side();
    float T[kJawPointCount][2];
    copyJaw(ev->fittedJaw, T);
    BestCandidate best = {kSearchStartScore, kSideDefaultWidth, kSideDefaultShift};
    const SidePass coarsePass = {kSideWidthFirst, kSideWidthLast, kSideWidthStep, kSideShiftFirst, kSideShiftLast,
        kSideShiftStep, false, tolerance};
    const SidePassOutcome coarse = runSidePass(ev, in, a, net4, net5, T, coarsePass, best);
    commitSideShape(ev, T, side, best.first, best.second);

    // The side's anchor pair is unchanged, so the fine pass builds its shapes
    // from the committed jaw as the coarse pass did from T.
    copyJaw(ev->fittedJaw, T);
    const SidePass finePass = {best.first - kSideFineWidthRange, best.first + kSideFineWidthRange, 1,
        best.second - kSideFineShiftRange, best.second + kSideFineShiftRange, 1, true, 0.0f};
    best.score = kSearchStartScore;
    const SidePassOutcome fine = runSidePass(ev, in, a, net4, net5, T, finePass, best);
    commitSideShape(ev, T, side, best.first, best.second);

    ev->edgeTermMet = ev->useEdgeTerm && coarse.metEdge && fine.metEdge;
    return coarse.scored ? kSideShapePassed : kSideNoShapePassed;
}

// Searches again with the tolerance widened by kSideToleranceStep while
// nothing passes, at most kSideToleranceRetries times.
int32_t widenSideSearch(
    PartPatternEvaluator* ev, const SideSearchInputs& in, float a, NeuralNet* net4, NeuralNet* net5, int32_t result)
{
    float tolerance = kSideTolerance;
    for (int32_t retry = 0; result == kSideNoShapePassed && retry < kSideToleranceRetries; ++retry) {
        tolerance += kSideToleranceStep;
        result = searchSide(ev, in, a, net4, net5, tolerance);
    }
    return result;
}

float length(float x, float y)
{
    return std::sqrt(x * x + y * y);
}

} // namespace

void chinCandidate(const PartPatternEvaluator* ev, const float T[kJawPointCount][2], int32_t k, int32_t j,
    float candidate[kJawPointCount][2], float image[kJawPointCount][2])
{
    copyJaw(T, candidate);
    for (const int32_t p : {6, 7}) {
        candidate[p][0] = T[p][0] + chinOffset(j);
        candidate[p][1] = T[p][1] + chinOffset(k);
    }
    templateToImage(ev->anchor, candidate, image);
}

float chinHeight(const PartPatternEvaluator* ev, const float T[kJawPointCount][2], int32_t k)
{
    float candidate[kJawPointCount][2];
    float image[kJawPointCount][2];
    chinCandidate(ev, T, k, 0, candidate, image);
    return (image[6][1] + image[7][1]) / 2.0f;
}

ChinRange findChinRange(const PartPatternEvaluator* ev, const float T[kJawPointCount][2], int32_t first, int32_t last)
{
    const float lim = ev->pictureBounds[2];
    ChinRange range = {false, first, last};
    for (int32_t k = first; k <= last && !range.found; ++k)
        range.found = chinHeight(ev, T, k) > lim;
    if (lim > 0.0f && chinHeight(ev, T, first) < lim) {
        const int32_t bound = std::max(last, kChinOffsetBound);
        for (int32_t k = first + 1; k <= bound; ++k) {
            if (chinHeight(ev, T, k) > lim) {
                range.start = k;
                return range;
            }
        }
        return {false, 0, 0};
    }
    return range;
}

float scoreChinCandidate(PartPatternEvaluator* ev, const float image[kJawPointCount][2], NeuralNet* chinNets[3])
{
    float o[kChinGridCount];
    for (int32_t g = 0; g < kChinGridCount; ++g) {
        placeChinGrid(ev, g, image, kEvalSide, kEvalSide);
        o[g] = evalNetOnGrid(ev, chinNets[g], ev->chinGrids[g].positions);
    }
    return chinScore(o);
}

int32_t searchChin(PartPatternEvaluator* ev, NeuralNet* net0, NeuralNet* net1, NeuralNet* net2)
{
    NeuralNet* nets[kChinGridCount] = {net0, net1, net2};
    float T[kJawPointCount][2];
    copyJaw(ev->fittedJaw, T);
    buildChinGrids(ev, T);

    const ChinRange range = findChinRange(ev, T, kChinFirstOffset, kChinLastOffset);
    if (!range.found) {
        commitChin(ev, T, range.start, 0);
        return 0;
    }
    BestCandidate best = {kSearchStartScore, 0, 0};
    const int32_t scored = scoreChinRange(
        ev, T, range, nets, [](int32_t, const float(*)[2]) { return true; }, best);
    commitChin(ev, T, best.first, best.second);
    return scored;
}

void sideShiftRange(int32_t widthIndex, int32_t range[2])
{
    // Upper width index of each row, and its shift range.
    struct Row {
        int32_t lastIndex;
        int32_t from;
        int32_t to;
    };
    static constexpr Row kRows[] = {
        {31, -68, 32},
        {36, -72, 36},
        {42, -75, 50},
        {46, -85, 58},
        {51, -90, 40},
        {56, -95, 36},
    };
    for (const Row& row : kRows) {
        if (widthIndex <= row.lastIndex) {
            range[0] = row.from;
            range[1] = row.to;
            return;
        }
    }
    range[0] = -95;
    range[1] = 30;
}

void buildSideShape(
    const float T[kJawPointCount][2], int32_t side, int32_t widthIndex, int32_t v, float out[kJawPointCount][2])
{
    copyJaw(T, out);
    const float* top = T[kSideAnchorTop[side]];
    const float* bottom = T[kSideAnchorBottom[side]];
    const float h = top[1] - bottom[1];
    const float ct = (top[1] + bottom[1]) / 2.0f;
    const float cs = (top[0] + bottom[0]) / 2.0f;
    const float slope = (top[0] - bottom[0]) / h;
    const float w = static_cast<float>(widthIndex) * kSideWidthUnit;
    const float tLast = T[kSideLastPoint[side]][1];
    const float bend = w * std::cos(kPi * (tLast - ct - static_cast<float>(v) * kSideShiftUnit) / (kBendSpan * h));
    const float extra = std::max(0.0f, bend);
    for (const int32_t p : kSidePoints[side]) {
        const float t = T[p][1];
        const float line = cs + (t - ct) * slope;
        const float bulge = w + kBulgeFactor * w * std::cos(kBulgeFrequency * kPi * (t - ct) / h);
        out[p][0] = side == kJawSideRight ? line + bulge + extra : line - bulge - extra;
    }
}

SideEdgeSums::SideEdgeSums(const uint8_t* map, int32_t side)
    : m_side(side)
    , m_sums(static_cast<size_t>(kSumsRows + 1) * kSumsColumns, 0)
{
    // A row's columns from kSumsFirstColumn - kEdgeColumns on, clamped into
    // the map, and its runs of kEdgeColumns from each of them.
    constexpr int32_t kFirst = kSumsFirstColumn - kEdgeColumns;
    constexpr int32_t kRuns = kSumsColumns + 2 * kEdgeColumns;
    if (map == nullptr)
        return;
    const int32_t inward = side == kJawSideRight ? -1 : 1;
    int32_t difference[kSumsColumns] = {};
    for (int32_t i = 0; i < kSumsRows; ++i) {
        const int32_t r = kSumsFirstRow + i;
        // The rows above and below the map repeat its first and last.
        if (i == 0 || (r > 0 && r <= kEvalLast)) {
            const uint8_t* row = map + std::clamp(r, 0, kEvalLast) * kEvalSide;
            int32_t pixel[kRuns + kEdgeColumns];
            for (int32_t c = 0; c < kRuns + kEdgeColumns; ++c)
                pixel[c] = row[std::clamp(kFirst + c, 0, kEvalLast)];
            int32_t run[kRuns];
            for (int32_t c = 0; c < kRuns; ++c)
                run[c] = pixel[c] + pixel[c + 1] + pixel[c + 2] + pixel[c + 3];
            // The inner and the outer columns as runs from their leftmost
            // one, as in run[px - kFirst + offset].
            const int32_t innerOffset = inward > 0 ? 1 : -kEdgeColumns;
            const int32_t outerOffset = inward > 0 ? -kEdgeColumns : 1;
            for (int32_t c = 0; c < kSumsColumns; ++c) {
                const int32_t at = c + kSumsFirstColumn - kFirst;
                difference[c] = run[at + innerOffset] - run[at + outerOffset];
            }
        }
        const int32_t* above = m_sums.data() + static_cast<size_t>(i) * kSumsColumns;
        int32_t* sums = m_sums.data() + static_cast<size_t>(i + 1) * kSumsColumns;
        for (int32_t c = 0; c < kSumsColumns; ++c)
            sums[c] = above[c] + difference[c];
    }
}

int32_t SideEdgeSums::rows(int32_t px, int32_t py, int32_t rowsAbove) const
{
    const int32_t c = px - kSumsFirstColumn;
    if (c < 0 || c >= kSumsColumns)
        return 0;
    const int32_t y = std::clamp(py, -kEdgeRowsAboveFine, kEvalLast + kEdgeRowsBelow);
    const int32_t first = y - kEdgeRowsBelow - kSumsFirstRow;
    const int32_t end = y + rowsAbove + 1 - kSumsFirstRow;
    return m_sums[static_cast<size_t>(end) * kSumsColumns + c] - m_sums[static_cast<size_t>(first) * kSumsColumns + c];
}

bool sideEdgeTerm(
    const PartPatternEvaluator* ev, const SideEdgeSums& sums, const float C[kJawPointCount][2], bool fine, float* E)
{
    const int32_t side = sums.side();
    float control[kCurvePoints][2];
    for (int32_t i = 0; i < kCurvePoints; ++i) {
        control[i][0] = C[kEdgeCurve[side][i]][0];
        control[i][1] = C[kEdgeCurve[side][i]][1];
    }
    float samples[kEdgeSamples][2];
    interpCatmullRom(kCurvePoints, 2, &control[0][0], &samples[0][0], kEdgeCurveSteps);

    const int32_t inward = side == kJawSideRight ? -1 : 1;
    const int32_t rowsAbove = fine ? kEdgeRowsAboveFine : kEdgeRowsAboveCoarse;
    const float side128 = static_cast<float>(kEvalSide);
    int32_t sum = 0;
    for (const float* p : samples) {
        const int32_t px = truncPixel(side128 * p[0]);
        const int32_t py = truncPixel(side128 * p[1]);
        // The outer columns run away from the curve, so the last one is the
        // first to pass the picture's side.
        if (!fine) {
            const float x = static_cast<float>(std::clamp(px - inward * kEdgeColumns, 0, kEvalLast)) / side128;
            if (side == kJawSideRight ? x > ev->pictureBounds[1] : x < ev->pictureBounds[0])
                return false;
        }
        sum += sums.rows(px, py, rowsAbove);
    }
    *E = static_cast<float>(sum) / kEdgeNorm;
    return *E > 0.0f;
}

void readSideShapeColumns(const float (*table)[kSideShapeValues], int32_t count, SideShapeColumns& columns)
{
    count = std::clamp(count, 0, kSideShapeListSize);
    columns.blocks = (count + kShapeBlock - 1) / kShapeBlock;
    for (int32_t v = 0; v < kSideShapeValues; ++v) {
        for (int32_t r = 0; r < count; ++r)
            columns.values[v][r] = table[r][v];
        // |x - infinity| is never below a tolerance.
        std::fill(columns.values[v] + count, columns.values[v] + columns.blocks * kShapeBlock,
            std::numeric_limits<float>::infinity());
    }
}

bool sideShapeWithin(const SideShapeColumns& columns, const float x[kSideShapeValues], float tolerance)
{
    for (int32_t block = 0; block < columns.blocks; ++block) {
        if (shapeBlockPasses(columns, block * kShapeBlock, x, tolerance))
            return true;
    }
    return false;
}

bool sideShapePasses(const PartPatternEvaluator* ev, int32_t side, const float C[kJawPointCount][2], float tolerance)
{
    SideShapeColumns columns;
    readEvaluatorShapeColumns(ev, side, columns);
    return shapeInTable(ev, side, C, columns, tolerance);
}

int32_t searchJawSide(PartPatternEvaluator* ev, const uint8_t* map, int32_t side, float a, NeuralNet* net4,
    NeuralNet* net5, float tolerance)
{
    const GridCells cells(ev->evalImage, kEvalSide);
    const SideEdgeSums edgeSums(ev->useEdgeTerm ? map : nullptr, side);
    return searchSide(ev, {cells, edgeSums}, a, net4, net5, tolerance);
}

int32_t evalJawSides(PartPatternEvaluator* ev, const uint8_t* map, NeuralNet* net3, NeuralNet* net4, NeuralNet* net5)
{
    float blend[2];
    evalSideClassifier(ev, net3, blend);
    const GridCells cells(ev->evalImage, kEvalSide);
    int32_t result = kSideNoShapePassed;
    for (const int32_t side : {kJawSideRight, kJawSideLeft}) {
        const SideEdgeSums edgeSums(map, side);
        const SideSearchInputs in = {cells, edgeSums};
        ev->useEdgeTerm = true;
        ev->edgeTermMet = false;
        result = searchSide(ev, in, blend[side], net4, net5, kSideTolerance);
        if (!ev->edgeTermMet) {
            ev->useEdgeTerm = false;
            result = searchSide(ev, in, blend[side], net4, net5, kSideTolerance);
            result = widenSideSearch(ev, in, blend[side], net4, net5, result);
        } else if (result == kSideNoShapePassed) {
            ev->useEdgeTerm = true;
            result = widenSideSearch(ev, in, blend[side], net4, net5, result);
        }
    }
    return result;
}

int32_t recheckChinProportion(PartPatternEvaluator* ev, NeuralNet* net0, NeuralNet* net1, NeuralNet* net2, float e0x,
    float e0y, float e1x, float e1y, float mouthX, float mouthY, const char* mapPath, float c6, float c7)
{
    // The proportion.
    float(*jaw)[2] = ev->fittedJaw;
    const float width = jaw[3][0] - jaw[10][0];
    const float depth = -(jaw[6][1] + jaw[7][1]) / 2.0f;
    const float ratio = width / depth;
    if (ratio >= kChinProportionMin && ratio <= kChinProportionMax)
        return kChinProportionPlausible;

    // The prior, read before anything changes.
    const int32_t result = ratio < kChinProportionMin ? kChinFaceTooLong : kChinFaceTooShort;
    uint8_t prior[kChinPriorPixels];
    if (readChinPrior(mapPath, prior) != kRecogOk)
        return kChinPriorUnreadable;
    jaw[6][0] = c6;
    jaw[7][0] = c7;

    // The prior's row for this face.
    const float eyeMid[2] = {(e0x + e1x) / 2.0f, (e0y + e1y) / 2.0f};
    const float mouthToEyes = length(mouthX - eyeMid[0], mouthY - eyeMid[1]);
    const float eyeDistance = length(e0x - e1x, e0y - e1y);
    const float priorSide = static_cast<float>(kChinPriorSide);
    const int32_t row =
        std::clamp(truncPixel(priorSide * (mouthToEyes / eyeDistance - kChinPriorRowBase)), 0, kChinPriorSide - 1);
    const uint8_t* profile = prior + row * kChinPriorSide;

    // Chin grids.
    float T[kJawPointCount][2];
    copyJaw(ev->fittedJaw, T);
    buildChinGrids(ev, T);

    // The offsets that make the proportion 2.15 and 6.1.
    const float meanT = (T[6][1] + T[7][1]) / 2.0f;
    const int32_t kA = boundedChinOffset((width / -kChinProportionMin - meanT) / kChinOffsetStep);
    const int32_t kB = boundedChinOffset((width / -kChinProportionMax - meanT) / kChinOffsetStep);
    const ChinRange range = findChinRange(ev, T, kA - 1, kB + 1);

    // Candidates that keep the proportion and that the prior allows.
    BestCandidate best = {kSearchStartScore, 0, 0};
    if (!range.found) {
        best.first = range.start;
    } else {
        NeuralNet* nets[kChinGridCount] = {net0, net1, net2};
        const auto allowed = [&](int32_t k, const float(*image)[2]) {
            const float ratioK = width / (-(T[6][1] + chinOffset(k) + T[7][1] + chinOffset(k)) / 2.0f);
            if (!(ratioK >= kChinProportionMin && ratioK <= kChinProportionMax))
                return false;
            const float chinX = (image[6][0] + image[7][0]) / 2.0f;
            const float chinY = (image[6][1] + image[7][1]) / 2.0f;
            const float chinToEyes = length(chinX - eyeMid[0], chinY - eyeMid[1]);
            const int32_t column = std::clamp(
                truncPixel(priorSide * (chinToEyes / mouthToEyes - kChinPriorColumnBase)), 0, kChinPriorSide - 1);
            return static_cast<float>(profile[column]) / 255.0f >= kChinPriorMinimum;
        };
        scoreChinRange(ev, T, range, nets, allowed, best);
    }

    // The best candidate committed.
    commitChin(ev, T, best.first, best.second);
    return result;
}

void smoothJawSides(PartPatternEvaluator* ev)
{
    float(*jaw)[2] = ev->fittedJaw;
    jaw[5][0] = (jaw[4][0] + jaw[6][0]) / 2.0f + kSmoothSideOffset;
    jaw[5][1] = (jaw[4][1] + jaw[6][1]) / 2.0f;
    jaw[8][0] = (jaw[7][0] + jaw[9][0]) / 2.0f - kSmoothSideOffset;
    jaw[8][1] = (jaw[7][1] + jaw[9][1]) / 2.0f;
    templateToImage(ev->anchor, ev->fittedJaw, ev->fittedJawImage);
}

} // namespace engine
