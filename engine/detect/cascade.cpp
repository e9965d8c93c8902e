#include "engine/detect/cascade.h"

#include "engine/detect/cascade_window.h"
#include "engine/detect/face_recognizer.h"
#include "engine/detect/lanes.h"

#include <algorithm>
#include <utility>

namespace engine {

namespace {

// Which learner and carry rules a scan applies.
enum class Rules { Lookup, Carry, Stump };

// Window positions of one scale: x0 <= x <= x1, y0 <= y <= y1.
struct WindowRange {
    int32_t x0, x1, y0, y1;
};

// Which of the tree's classifiers a window is scored with.
constexpr int32_t kTreeBranches = 3;
constexpr int32_t kTreeListSlots[kTreeBranches] = {kListBranch0, kListBranch1, kListBranch2};
constexpr int32_t kTreeMirrors[kTreeBranches] = {0, 0, 1};
constexpr float kNoBranchScore = -1.0f;

bool fitsRules(const MachineParam* m, Rules rules)
{
    if (!m || !machineLoaded(*m))
        return false;
    switch (rules) {
    case Rules::Lookup:
        return m->table != nullptr;
    case Rules::Carry:
        return m->learnerWeights != nullptr && m->carryWeights != nullptr;
    case Rules::Stump:
        return m->learnerWeights != nullptr;
    }
    return false;
}

// Difference of the mean gray levels of feature i's two blocks in the window
// whose top-left pixel is window.
inline int32_t featureValue(const int32_t* window, const int32_t* offsets, int32_t i, const BlockGeometry& b)
{
    return meanDifference(blockSum(window + offsets[2 * i], b) - blockSum(window + offsets[2 * i + 1], b), b);
}

inline float lookupOutput(const MachineParam& m, int32_t i, int32_t v)
{
    return m.table[i * m.tableBins + lookupBin(v, m.tableRange, m.tableShift)];
}

inline float stumpOutput(const MachineParam& m, int32_t i, int32_t v)
{
    const float value = static_cast<float>(v);
    const float t = m.stumpThresholds[i];
    const float a = m.learnerWeights[i];
    switch (m.polarities[i]) {
    case 1:
        return value <= t ? a : -a;
    case 0:
        return value < t ? -a : a;
    default:
        return 0.0f;
    }
}

// Sum of stage j's learners, starting at learner `first`.
template<Rules R>
inline float stageSum(
    const MachineParam& m, const int32_t* window, const BlockGeometry& b, int32_t first, int32_t count)
{
    float sum = 0.0f;
    for (int32_t i = first; i < first + count; ++i) {
        const int32_t v = featureValue(window, m.blockOffsets, i, b);
        if constexpr (R == Rules::Lookup)
            sum += lookupOutput(m, i, v);
        else
            sum += stumpOutput(m, i, v);
    }
    return sum;
}

// Runs m's cascade on one window. parentTotal is null for a classifier of
// its own, or the trunk's final total for a branch.
// ensures: true and total = the last stage's total when every stage passed.
template<Rules R>
inline bool passCascade(
    const MachineParam& m, const int32_t* window, const BlockGeometry& b, const float* parentTotal, float& total)
{
    float carry = 0.0f; // Lookup: the carried value
    if constexpr (R == Rules::Lookup)
        if (parentTotal)
            carry = *parentTotal - m.parentThreshold;
    float previous = 0.0f;
    int32_t first = 0;
    for (int32_t j = 0; j < m.stageCount; ++j) {
        float t = stageSum<R>(m, window, b, first, m.stageLearnerCounts[j]);
        first += m.stageLearnerCounts[j];
        if constexpr (R == Rules::Lookup) {
            t += carry;
        } else if constexpr (R == Rules::Carry) {
            if (j > 0)
                t = previous >= m.carryThresholds[j - 1] ? t + m.carryWeights[j - 1] : t - m.carryWeights[j - 1];
            else if (parentTotal)
                t = *parentTotal - m.parentThreshold >= 0.0f ? t + m.parentWeight : t - m.parentWeight;
        }
        if (t < m.stageThresholds[j])
            return false;
        if constexpr (R == Rules::Lookup)
            carry = t - m.carryThresholds[j];
        previous = t;
    }
    total = previous;
    return true;
}

inline float scoreOf(const MachineParam& m, float total)
{
    return total - m.stageThresholds[m.stageCount - 1];
}

// Look-up-table cascades on four windows at once, one per lane. The windows
// read a plane of block sums (the sum of the block of the scale's size whose
// top-left pixel is that pixel, exactly as blockSum gives it), so a feature
// costs two reads per window; with a step of 1 the four windows' reads are
// neighbours. Each lane sums its learners in order and decides its stages as
// passCascade does, so lanes give passCascade's results to the bit.

// The block sums a scan reads, and where window (x, y) reads them: block
// offsets (blockOffset) are relative to sums + y * width + x.
struct BlockSumPlane {
    const int32_t* sums;
    int32_t width;
};

// Fills r.blockSums with the sums of the blocks of b's size that the
// windows of range read: windows reach extentX columns and extentY rows
// beyond their top-left pixel.
BlockSumPlane buildBlockSums(
    FaceRecognizer& r, const BlockGeometry& b, const WindowRange& range, int32_t extentX, int32_t extentY)
{
    const int32_t x0 = range.x0, x1 = range.x1 + extentX - (b.size - 1);
    const int32_t y0 = range.y0, y1 = range.y1 + extentY - (b.size - 1);
    const int32_t width = r.currentImage->width;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(r.currentImage->height);
    // Lanes past a row's last window read up to kLaneCount - 1 sums further.
    if (r.blockSums.size() < pixels + kLaneCount)
        r.blockSums.assign(pixels + kLaneCount, 0);
    int32_t* sums = r.blockSums.data();
    for (int32_t y = y0; y <= y1; ++y) {
        const int32_t* corner = r.currentIntegral + static_cast<size_t>(y - 1) * width - 1;
        int32_t* out = sums + static_cast<size_t>(y) * width;
        for (int32_t x = x0; x <= x1; ++x)
            out[x] = blockSum(corner + x, b);
    }
    return {sums + width + 1, width};
}

// The four windows' reads at p: adjacent windows read four neighbouring
// sums, others the sums at the lanes' offsets from the first window.
template<bool Adjacent>
inline Ints4 readLanes(const int32_t* p, const int32_t (&lanes)[kLaneCount])
{
    if constexpr (Adjacent)
        return loadInts4(p);
    return Ints4{p[lanes[0]], p[lanes[1]], p[lanes[2]], p[lanes[3]]};
}

// passCascade (look-up rules, no parent) on the lanes `live` of four
// windows starting at sums + window; returns the lanes that pass every stage
// and their last stage totals in total.
template<bool Adjacent>
Ints4 passLookupLanes(const MachineParam& m, const int32_t* window, const int32_t (&lanes)[kLaneCount],
    float inverseArea, Ints4 live, Floats4& total)
{
    const float low = static_cast<float>(1 - m.tableRange);
    const float high = static_cast<float>(m.tableRange - 1);
    Floats4 carry = splat4(0.0f);
    Floats4 previous = splat4(0.0f);
    int32_t i = 0;
    for (int32_t j = 0; j < m.stageCount; ++j) {
        Floats4 sum = splat4(0.0f);
        const int32_t end = i + m.stageLearnerCounts[j];
        for (; i < end; ++i) {
            const Ints4 difference = readLanes<Adjacent>(window + m.blockOffsets[2 * i], lanes) -
                readLanes<Adjacent>(window + m.blockOffsets[2 * i + 1], lanes);
            // lookupBin: clamping before truncation gives the same bin, as
            // the bounds are whole numbers.
            Floats4 v = toFloats4(difference) * inverseArea;
            v = v < low ? splat4(low) : v;
            v = v > high ? splat4(high) : v;
            int32_t bins[kLaneCount];
            storeInts4(bins, (truncToInts4(v) + m.tableRange) >> m.tableShift);
            const float* row = m.table + static_cast<size_t>(i) * m.tableBins;
            float out[kLaneCount];
            for (int32_t k = 0; k < kLaneCount; ++k)
                out[k] = row[bins[k]];
            sum += loadFloats4(out);
        }
        const Floats4 t = sum + carry;
        live &= ~(t < m.stageThresholds[j]);
        if (!(live[0] | live[1] | live[2] | live[3]))
            return live;
        carry = t - m.carryThresholds[j];
        previous = t;
    }
    total = previous;
    return live;
}

// Calls each(k) for the lanes set in mask, in lane order.
template<typename Each>
inline void forLanes(Ints4 mask, Each each)
{
    for (int32_t k = 0; k < kLaneCount; ++k)
        if (mask[k])
            each(k);
}

bool usableScale(const ScanScale& sc)
{
    return sc.blockSize != 0 && sc.widthFactor > 0.0f && sc.scanRangeX >= 0 && sc.scanRangeY >= 0;
}

bool scanReady(const FaceRecognizer& r)
{
    return r.currentImage && r.currentIntegral && r.currentImage->width > 0 && r.currentImage->height > 0;
}

// Scales m's features for one scale and derives, for windows of an image
// imageWidth wide, each feature's block offsets and the farthest column and
// row a window reads.
void prepareClassifier(CandidateList& list, MachineParam& m, const ScanScale& sc, int32_t mirror, int32_t imageWidth)
{
    scaleFeatures(list, m, sc.windowScale, sc.widthFactor, mirror);
    const int32_t last = sc.blockSize - 1;
    int32_t extentX = 0, extentY = 0;
    for (int32_t i = 0; i < m.featureCount; ++i) {
        const int32_t* g = m.scaledGeometry + i * m.geometryStride;
        // Offsets of the integral value just above and left of each block.
        m.blockOffsets[2 * i] = blockOffset(g[0], g[1], imageWidth);
        m.blockOffsets[2 * i + 1] = blockOffset(g[2], g[3], imageWidth);
        extentX = std::max({extentX, g[0] + last, g[2] + last});
        extentY = std::max({extentY, g[1] + last, g[3] + last});
    }
    m.scaledExtentX = extentX;
    m.scaledExtentY = extentY;
}

// Window positions of a scale. Positions start at 1 because a block sum
// reads the integral row and column before the block. The far ends are also
// held where the farthest block (extentX, extentY from the window corner)
// stays inside the image, which the scan ranges alone guarantee only for
// classifiers whose window matches the scale's base width.
bool windowRange(const FaceRecognizer& r, const ScanScale& sc, int32_t extentX, int32_t extentY, WindowRange& out)
{
    out.x0 = std::max(sc.scanStartX, 1);
    out.y0 = std::max(sc.scanStartY, 1);
    out.x1 = std::min(out.x0 + sc.scanRangeX, r.currentImage->width - 1 - extentX);
    out.y1 = std::min(out.y0 + sc.scanRangeY, r.currentImage->height - 1 - extentY);
    return out.x0 <= out.x1 && out.y0 <= out.y1;
}

// Appends window (x, y) of scale sc with its score, the centre given by
// centreOf's scaled reference point and, when aux is set, the auxiliary word.
// A full list drops the window.
void appendCandidate(CandidateList& list, float score, int32_t x, int32_t y, const ScanScale& sc,
    const MachineParam& centreOf, const int32_t* aux)
{
    if (list.candidateCount < 0 || list.candidateCount >= kMaxCandidates)
        return;
    const int32_t n = list.candidateCount++;
    list.scores[n] = score;
    if (aux)
        list.auxValues[n] = *aux;
    int32_t w = static_cast<int32_t>(static_cast<float>(sc.scanWidth) * sc.widthFactor);
    int32_t h = sc.scanHeight;
    if (list.orientation == 1 || list.orientation == 2)
        std::swap(w, h);
    list.rects[n][0] = x;
    list.rects[n][1] = y;
    list.rects[n][2] = w;
    list.rects[n][3] = h;
    list.centres[n][0] =
        static_cast<float>(x) + sc.halfScale + sc.windowScale * static_cast<float>(centreOf.scaledReferenceX);
    list.centres[n][1] =
        static_cast<float>(y) + sc.halfScale + sc.windowScale * static_cast<float>(centreOf.scaledReferenceY);
}

// Four windows of a row, x, x + step, x + 2 step and x + 3 step: the
// sums at the first, each lane's offset from it and the lanes that lie in
// the scan range (a lane past it reads the last window's sums).
struct WindowGroup {
    const int32_t* window;
    int32_t x, y, step;
    int32_t lanes[kLaneCount];
    Ints4 live;
};

// The windows of one scale in rows and in groups of four along a row.
template<typename Each>
void forWindowGroups(const WindowRange& range, int32_t step, const BlockSumPlane& plane, Each each)
{
    WindowGroup g;
    g.step = step;
    for (g.y = range.y0; g.y <= range.y1; g.y += step) {
        const int32_t* row = plane.sums + static_cast<size_t>(g.y) * plane.width;
        for (g.x = range.x0; g.x <= range.x1; g.x += kLaneCount * step) {
            g.window = row + g.x;
            for (int32_t k = 0; k < kLaneCount; ++k) {
                g.live[k] = g.x + k * step <= range.x1 ? -1 : 0;
                g.lanes[k] = std::min(k * step, range.x1 - g.x);
            }
            each(g);
        }
    }
}

// The lanes of the group that pass m's cascade, and their totals.
inline Ints4 passLookupGroup(const MachineParam& m, const WindowGroup& g, float inverseArea, Floats4& total)
{
    return g.step == 1 ? passLookupLanes<true>(m, g.window, g.lanes, inverseArea, g.live, total)
                       : passLookupLanes<false>(m, g.window, g.lanes, inverseArea, g.live, total);
}

template<Rules R>
void scanFlat(FaceRecognizer& r, CandidateList& list, const ScanScale* table, int32_t count)
{
    MachineParam* m = list.listClassifiers[kListBranch0];
    if (!fitsRules(m, R) || !scanReady(r))
        return;
    const int32_t width = r.currentImage->width;
    for (int32_t n = 0; n < count; ++n) {
        const ScanScale& sc = table[n];
        if (!usableScale(sc))
            continue;
        prepareClassifier(list, *m, sc, list.mirror, width);
        WindowRange range;
        if (!windowRange(r, sc, m->scaledExtentX, m->scaledExtentY, range))
            continue;
        const BlockGeometry b = blockGeometry(sc, width);
        if constexpr (R == Rules::Lookup) {
            const BlockSumPlane plane = buildBlockSums(r, b, range, m->scaledExtentX, m->scaledExtentY);
            forWindowGroups(range, sc.step, plane, [&](const WindowGroup& g) {
                Floats4 total;
                forLanes(passLookupGroup(*m, g, b.inverseArea, total), [&](int32_t k) {
                    const float score = scoreOf(*m, total[k]);
                    if (score > 0.0f)
                        appendCandidate(list, score, g.x + k * g.step, g.y, sc, *m, nullptr);
                });
            });
            continue;
        }
        for (int32_t y = range.y0; y <= range.y1; y += sc.step) {
            const int32_t* row = r.currentIntegral + static_cast<size_t>(y) * width;
            for (int32_t x = range.x0; x <= range.x1; x += sc.step) {
                float total;
                if (!passCascade<R>(*m, row + x, b, nullptr, total))
                    continue;
                const float score = scoreOf(*m, total);
                if (score > 0.0f)
                    appendCandidate(list, score, x, y, sc, *m, nullptr);
            }
        }
    }
}

template<Rules R>
void scanTree(FaceRecognizer& r, CandidateList& list, const ScanScale* table, int32_t count, int32_t trunkOnly)
{
    MachineParam* trunk = list.listClassifiers[kListTrunk];
    // Branches 0 and 1 are always evaluated, branch 2 with more than two.
    const int32_t evaluated = trunkOnly ? 0 : (list.branchCount > 2 ? kTreeBranches : 2);
    const int32_t appended = std::clamp(list.branchCount, 0, evaluated);
    MachineParam* branches[kTreeBranches] = {};
    if (!fitsRules(trunk, R) || !scanReady(r))
        return;
    for (int32_t k = 0; k < evaluated; ++k) {
        branches[k] = list.listClassifiers[kTreeListSlots[k]];
        if (!fitsRules(branches[k], R))
            return;
    }
    // Every branch candidate takes its centre from the last branch evaluated.
    const MachineParam& centreOf = evaluated > 0 ? *branches[evaluated - 1] : *trunk;
    const int32_t width = r.currentImage->width;

    for (int32_t n = 0; n < count; ++n) {
        const ScanScale& sc = table[n];
        if (!usableScale(sc))
            continue;
        prepareClassifier(list, *trunk, sc, 0, width);
        int32_t extentX = trunk->scaledExtentX, extentY = trunk->scaledExtentY;
        for (int32_t k = 0; k < evaluated; ++k) {
            prepareClassifier(list, *branches[k], sc, kTreeMirrors[k], width);
            extentX = std::max(extentX, branches[k]->scaledExtentX);
            extentY = std::max(extentY, branches[k]->scaledExtentY);
        }
        WindowRange range;
        if (!windowRange(r, sc, extentX, extentY, range))
            continue;
        const BlockGeometry b = blockGeometry(sc, width);
        // A window that passes the trunk goes on to the branches.
        const auto branch = [&](int32_t x, int32_t y, float trunkTotal) {
            if (scoreOf(*trunk, trunkTotal) < 0.0f)
                return;
            if (trunkOnly) {
                appendCandidate(list, scoreOf(*trunk, trunkTotal), x, y, sc, *trunk, nullptr);
                return;
            }
            const int32_t* window = r.currentIntegral + static_cast<size_t>(y) * width + x;
            float scores[kTreeBranches];
            for (int32_t k = 0; k < evaluated; ++k) {
                float total;
                scores[k] = kNoBranchScore;
                if (passCascade<R>(*branches[k], window, b, &trunkTotal, total) && scoreOf(*branches[k], total) > 0.0f)
                    scores[k] = scoreOf(*branches[k], total);
            }
            for (int32_t k = 0; k < appended; ++k)
                if (scores[k] > 0.0f)
                    appendCandidate(list, scores[k], x, y, sc, centreOf, &list.branchAngles[k]);
        };
        if constexpr (R == Rules::Lookup) {
            const BlockSumPlane plane = buildBlockSums(r, b, range, extentX, extentY);
            forWindowGroups(range, sc.step, plane, [&](const WindowGroup& g) {
                Floats4 total;
                forLanes(passLookupGroup(*trunk, g, b.inverseArea, total),
                    [&](int32_t k) { branch(g.x + k * g.step, g.y, total[k]); });
            });
            continue;
        }
        for (int32_t y = range.y0; y <= range.y1; y += sc.step) {
            const int32_t* row = r.currentIntegral + static_cast<size_t>(y) * width;
            for (int32_t x = range.x0; x <= range.x1; x += sc.step) {
                float trunkTotal;
                if (passCascade<R>(*trunk, row + x, b, nullptr, trunkTotal))
                    branch(x, y, trunkTotal);
            }
        }
    }
}

} // namespace

void buildIntegralImage(const int32_t* gray, int32_t* integral, const RgbaImage& geometry)
{
    const int32_t width = geometry.width;
    const int32_t height = geometry.height;
    if (width <= 0 || height <= 0)
        return;
    // Row sums plus the integral row above; unsigned, so that a very large
    // image wraps (block sums stay exact) instead of overflowing.
    for (int32_t y = 0; y < height; ++y) {
        const int32_t* g = gray + static_cast<size_t>(y) * width;
        int32_t* out = integral + static_cast<size_t>(y) * width;
        const int32_t* above = y > 0 ? out - width : nullptr;
        uint32_t rowSum = 0;
        for (int32_t x = 0; x < width; ++x) {
            rowSum += static_cast<uint32_t>(g[x]);
            out[x] = static_cast<int32_t>(above ? rowSum + static_cast<uint32_t>(above[x]) : rowSum);
        }
    }
}

void initScanScales(int32_t count, ScanScale* table, int32_t baseWidth, int32_t useHeight, float stepFactor)
{
    for (int32_t n = 0; n < count; ++n) {
        ScanScale& sc = table[n];
        const int32_t size = useHeight ? sc.scanHeight : sc.scanWidth;
        sc.windowScale = static_cast<float>(size) / static_cast<float>(baseWidth);
        sc.blockSize = roundToInt(sc.windowScale);
        sc.step = std::max(roundToInt(stepFactor * sc.windowScale), 1);
        sc.halfScale = sc.windowScale * 0.5f;
        sc.blockArea = sc.blockSize * sc.blockSize;
        sc.widthFactor = 1.0f;
        std::fill(sc.reserved, sc.reserved + 3, -1.0f);
    }
}

void initPartScanScales(int32_t count, ScanScale* table, int32_t baseWidth, int32_t useHeight, float stepFactor,
    float widthFactor, float reserved0, float reserved1, float reserved2)
{
    initScanScales(count, table, baseWidth, useHeight, stepFactor);
    for (int32_t n = 0; n < count; ++n) {
        table[n].widthFactor = widthFactor;
        table[n].reserved[0] = reserved0;
        table[n].reserved[1] = reserved1;
        table[n].reserved[2] = reserved2;
    }
}

void setScanRanges(
    FaceRecognizer& r, int32_t count, ScanScale* table, const int32_t area[4], int32_t refX, int32_t refY)
{
    const int32_t width = r.currentImage ? r.currentImage->width : 0;
    const int32_t height = r.currentImage ? r.currentImage->height : 0;
    for (int32_t n = 0; n < count; ++n) {
        ScanScale& sc = table[n];
        const float f = sc.windowScale;
        const int32_t sx =
            static_cast<int32_t>(static_cast<float>(area[0]) - static_cast<float>(refX) * f - sc.halfScale);
        const int32_t sy =
            static_cast<int32_t>(static_cast<float>(area[1]) - static_cast<float>(refY) * f - sc.halfScale);

        sc.scanStartX = std::max(sx, 0);
        int32_t ex = sx + area[2];
        if (ex + sc.scanWidth >= width)
            ex = width - 1 - sc.scanWidth;
        sc.scanRangeX = ex - sc.scanStartX;

        sc.scanStartY = std::max(sy, 0);
        int32_t ey = sy + area[3];
        if (ey + sc.scanHeight >= height)
            ey = height - 1 - sc.scanHeight;
        sc.scanRangeY = ey - sc.scanStartY;
    }
}

void rotateWindowPoint(int32_t p[2], int32_t orientation, const MachineParam& m)
{
    const int32_t x = p[0], y = p[1];
    switch (orientation) {
    case 1:
        p[0] = m.windowHeight - 1 - y;
        p[1] = x;
        break;
    case 2:
        p[0] = y;
        p[1] = m.windowWidth - 1 - x;
        break;
    case 3:
        p[0] = m.windowWidth - 1 - x;
        p[1] = m.windowHeight - 1 - y;
        break;
    default:
        break;
    }
}

void scaleFeatures(CandidateList& list, MachineParam& m, float scale, float widthFactor, int32_t mirror)
{
    const int32_t w = m.windowWidth;
    int32_t reference[2] = {m.referenceX, m.referenceY};
    if (mirror == 1)
        reference[0] = w - reference[0] - 1;
    rotateWindowPoint(reference, list.orientation, m);
    m.scaledReferenceX =
        widthFactor > 0.0f ? static_cast<int32_t>(widthFactor * static_cast<float>(reference[0])) : reference[0];
    m.scaledReferenceY = reference[1];

    const float g = widthFactor < 0.0f ? scale : scale * widthFactor;
    for (int32_t i = 0; i < m.featureCount; ++i) {
        const int32_t* source = m.geometry + i * m.geometryStride;
        int32_t* out = m.scaledGeometry + i * m.geometryStride;
        int32_t p0[2] = {source[0], source[1]};
        int32_t p1[2] = {source[2], source[3]};
        if (mirror == 1) {
            p0[0] = w - 1 - p0[0];
            p1[0] = w - 1 - p1[0];
        }
        rotateWindowPoint(p0, list.orientation, m);
        rotateWindowPoint(p1, list.orientation, m);
        out[0] = static_cast<int32_t>(g * static_cast<float>(p0[0]));
        out[1] = static_cast<int32_t>(scale * static_cast<float>(p0[1]));
        out[2] = static_cast<int32_t>(g * static_cast<float>(p1[0]));
        out[3] = static_cast<int32_t>(scale * static_cast<float>(p1[1]));
    }
}

void scanLookupCascade(FaceRecognizer& r, CandidateList& list, const ScanScale* table, int32_t count)
{
    scanFlat<Rules::Lookup>(r, list, table, count);
}

void scanCarryCascade(FaceRecognizer& r, CandidateList& list, const ScanScale* table, int32_t count)
{
    scanFlat<Rules::Carry>(r, list, table, count);
}

void scanStumpCascade(FaceRecognizer& r, CandidateList& list, const ScanScale* table, int32_t count)
{
    scanFlat<Rules::Stump>(r, list, table, count);
}

void scanLookupTree(FaceRecognizer& r, CandidateList& list, const ScanScale* table, int32_t count, int32_t trunkOnly)
{
    scanTree<Rules::Lookup>(r, list, table, count, trunkOnly);
}

void scanCarryTree(FaceRecognizer& r, CandidateList& list, const ScanScale* table, int32_t count, int32_t trunkOnly)
{
    scanTree<Rules::Carry>(r, list, table, count, trunkOnly);
}

} // namespace engine
