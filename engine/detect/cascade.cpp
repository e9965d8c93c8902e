#include "engine/detect/cascade.h"

#include "engine/detect/cascade_window.h"
#include "engine/detect/face_recognizer.h"
#include "engine/detect/lanes.h"

#include <algorithm>
#include <utility>

#if VESPERINE_WIDE_LANES
#include <immintrin.h>
#endif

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

// Sum of stage j's learners, starting at learner `first`; feature(i) gives
// learner i's feature value.
template<Rules R, typename Feature>
inline float stageSum(const MachineParam& m, Feature feature, int32_t first, int32_t count)
{
    float sum = 0.0f;
    for (int32_t i = first; i < first + count; ++i) {
        const int32_t v = feature(i);
        if constexpr (R == Rules::Lookup)
            sum += lookupOutput(m, i, v);
        else
            sum += stumpOutput(m, i, v);
    }
    return sum;
}

// Runs m's cascade on one window whose learner i has feature value
// feature(i). parentTotal is null for a classifier of its own, or the
// trunk's final total for a branch.
// ensures: true and total = the last stage's total when every stage passed.
template<Rules R, typename Feature>
inline bool passCascadeOf(const MachineParam& m, Feature feature, const float* parentTotal, float& total)
{
    float carry = 0.0f; // Lookup: the carried value
    if constexpr (R == Rules::Lookup)
        if (parentTotal)
            carry = *parentTotal - m.parentThreshold;
    float previous = 0.0f;
    int32_t first = 0;
    for (int32_t j = 0; j < m.stageCount; ++j) {
        float t = stageSum<R>(m, feature, first, m.stageLearnerCounts[j]);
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

// passCascadeOf on the window of the integral image whose top-left pixel is
// window.
template<Rules R>
inline bool passCascade(
    const MachineParam& m, const int32_t* window, const BlockGeometry& b, const float* parentTotal, float& total)
{
    return passCascadeOf<R>(
        m, [&](int32_t i) { return featureValue(window, m.blockOffsets, i, b); }, parentTotal, total);
}

inline float scoreOf(const MachineParam& m, float total)
{
    return total - m.stageThresholds[m.stageCount - 1];
}

// The block sums a scan reads (the sum of the block of the scale's size
// whose top-left pixel is that pixel, exactly as blockSum gives it), each row
// stored by column phase: windows stand `step` columns apart, so the columns
// of one phase (column mod step) lie side by side, and the windows of a row
// read neighbouring sums for every feature instead of sums `step` apart.
// Column X of row Y is at sums[Y * rowStride + (X % step) * phaseWidth + X / step].
struct BlockSumPlane {
    const int32_t* sums;
    int32_t rowStride; // step * phaseWidth
    int32_t phaseWidth;
    int32_t step;
    int32_t x0; // column of the rows' first window
};

// The most windows scanned at once: a row's last group reads up to this
// many sums past the plane's last window.
constexpr int32_t kMaxLanes = 16;

// The most windows that wait for the branches of a tree scan at once.
constexpr int32_t kMaxPooledWindows = 8 * kMaxLanes;

// Fills r.blockSums with the sums that the windows of range read: windows
// reach extentX columns and extentY rows beyond their top-left pixel.
BlockSumPlane buildBlockSums(
    FaceRecognizer& r, const BlockGeometry& b, const WindowRange& range, int32_t extentX, int32_t extentY, int32_t step)
{
    const int32_t x0 = range.x0, x1 = range.x1 + extentX - (b.size - 1);
    const int32_t y0 = range.y0, y1 = range.y1 + extentY - (b.size - 1);
    const int32_t width = r.currentImage->width;
    // A phase's columns and the lanes a row's last group reads past them.
    const int32_t phaseWidth = width / step + 1 + kMaxLanes;
    const int32_t rowStride = step * phaseWidth;
    const size_t size = static_cast<size_t>(rowStride) * static_cast<size_t>(r.currentImage->height);
    if (r.blockSums.size() < size)
        r.blockSums.assign(size, 0);
    int32_t* sums = r.blockSums.data();
    const BlockGeometry block = b; // held apart from the sums it fills
    for (int32_t y = y0; y <= y1; ++y) {
        const int32_t* corner = r.currentIntegral + static_cast<size_t>(y - 1) * width - 1;
        int32_t* row = sums + static_cast<size_t>(y) * rowStride;
        for (int32_t phase = 0; phase < step; ++phase) {
            // The row's first column of this phase at or after x0, and its
            // place in the phase; the next column of the phase goes next.
            const int32_t first = x0 + (phase - x0 % step + step) % step;
            int32_t* out = row + static_cast<size_t>(phase) * phaseWidth + first / step;
            for (int32_t x = first; x <= x1; x += step)
                *out++ = blockSum(corner + x, block);
        }
    }
    return {sums, rowStride, phaseWidth, step, x0};
}

// Appends to offsets where the windows of plane read m's features: feature
// i's blocks (scaled geometry, from the window's top-left pixel) lie at the
// appended entries 2 * i and 2 * i + 1 from the window's own place in the
// plane (windowInPlane). Returns where m's entries start.
size_t appendPlaneOffsets(const MachineParam& m, const BlockSumPlane& plane, std::vector<int32_t>& offsets)
{
    const size_t start = offsets.size();
    // column / step as a multiply: with M = 2^32 / step + 1 (M step = 2^32
    // + e, 0 < e <= step), column M / 2^32 exceeds column / step by less
    // than 1 / step while column step < 2^32, so its whole part is the
    // quotient. column step stays below the plane's row stride, an int32.
    const uint64_t reciprocal = (uint64_t{1} << 32) / static_cast<uint64_t>(plane.step) + 1;
    const auto at = [&](int32_t x, int32_t y) {
        const int32_t column = plane.x0 + x;
        const int32_t phaseColumn = static_cast<int32_t>((static_cast<uint64_t>(column) * reciprocal) >> 32);
        const int32_t phase = column - phaseColumn * plane.step;
        return y * plane.rowStride + phase * plane.phaseWidth + phaseColumn;
    };
    for (int32_t i = 0; i < m.featureCount; ++i) {
        const int32_t* g = m.scaledGeometry + i * m.geometryStride;
        offsets.push_back(at(g[0], g[1]));
        offsets.push_back(at(g[2], g[3]));
    }
    return start;
}

// Where the window whose top-left pixel is (x, y) (a window of the plane's
// range) reads its block sums from: row y at y * rowStride, the row's c-th
// window at c.
const int32_t* windowInPlane(const BlockSumPlane& plane, int32_t x, int32_t y)
{
    return plane.sums + static_cast<size_t>(y) * plane.rowStride + (x - plane.x0) / plane.step;
}

// Four lanes on every machine.
namespace lanes4 {

using LaneFloats = Floats4;
using LaneInts = Ints4;
constexpr int32_t kLanes = kLaneCount;

inline LaneInts laneSequence()
{
    return LaneInts{0, 1, 2, 3};
}

inline LaneInts loadLaneInts(const int32_t* p)
{
    return loadInts4(p);
}

// Through memory: each lane's load goes straight to its slot.
inline LaneFloats lookupLaneFloats(const float* base, int32_t, LaneInts offsets)
{
    int32_t at[kLanes];
    storeInts4(at, offsets);
    float out[kLanes];
    for (int32_t k = 0; k < kLanes; ++k)
        out[k] = base[at[k]];
    return loadFloats4(out);
}

inline LaneInts gatherLaneInts(const int32_t* base, LaneInts at)
{
    return LaneInts{base[at[0]], base[at[1]], base[at[2]], base[at[3]]};
}

inline bool anyLane(LaneInts mask)
{
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
}

#include "engine/detect/cascade_lanes.h"

} // namespace lanes4

#if VESPERINE_WIDE_LANES
// Eight lanes where the processor has AVX2, with its gathers.
VESPERINE_TARGET_AVX2_BEGIN
namespace lanes8 {

using LaneFloats = float __attribute__((vector_size(32)));
using LaneInts = int32_t __attribute__((vector_size(32)));
constexpr int32_t kLanes = 8;

inline LaneInts laneSequence()
{
    return LaneInts{0, 1, 2, 3, 4, 5, 6, 7};
}

inline LaneInts loadLaneInts(const int32_t* p)
{
    return reinterpret_cast<LaneInts>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

inline LaneFloats lookupLaneFloats(const float* base, int32_t, LaneInts offsets)
{
    return reinterpret_cast<LaneFloats>(_mm256_i32gather_ps(base, reinterpret_cast<__m256i>(offsets), 4));
}

inline LaneInts gatherLaneInts(const int32_t* base, LaneInts at)
{
    return reinterpret_cast<LaneInts>(_mm256_i32gather_epi32(base, reinterpret_cast<__m256i>(at), 4));
}

inline bool anyLane(LaneInts mask)
{
    return !_mm256_testz_si256(reinterpret_cast<__m256i>(mask), reinterpret_cast<__m256i>(mask));
}

#include "engine/detect/cascade_lanes.h"

} // namespace lanes8
VESPERINE_TARGET_END

// Sixteen lanes where the processor has AVX-512: a table of up to 32
// entries is looked up by permuting two registers.
VESPERINE_TARGET_AVX512_BEGIN
namespace lanes16 {

using LaneFloats = float __attribute__((vector_size(64)));
using LaneInts = int32_t __attribute__((vector_size(64)));
constexpr int32_t kLanes = 16;
// The intrinsics' mask of every lane (their forms with a mask and a source
// leave nothing undefined).
constexpr __mmask16 kAllLanes = 0xFFFF;

inline LaneInts laneSequence()
{
    return LaneInts{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
}

inline LaneInts loadLaneInts(const int32_t* p)
{
    return reinterpret_cast<LaneInts>(_mm512_loadu_si512(p));
}

inline LaneFloats lookupLaneFloats(const float* row, int32_t bins, LaneInts at)
{
    const __m512i index = reinterpret_cast<__m512i>(at);
    if (bins == 32)
        return reinterpret_cast<LaneFloats>(
            _mm512_permutex2var_ps(_mm512_loadu_ps(row), index, _mm512_loadu_ps(row + 16)));
    if (bins == 16)
        return reinterpret_cast<LaneFloats>(_mm512_maskz_permutexvar_ps(kAllLanes, index, _mm512_loadu_ps(row)));
    return reinterpret_cast<LaneFloats>(_mm512_mask_i32gather_ps(_mm512_setzero_ps(), kAllLanes, index, row, 4));
}

inline LaneInts gatherLaneInts(const int32_t* base, LaneInts at)
{
    return reinterpret_cast<LaneInts>(
        _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), kAllLanes, reinterpret_cast<__m512i>(at), base, 4));
}

inline bool anyLane(LaneInts mask)
{
    return _mm512_test_epi32_mask(reinterpret_cast<__m512i>(mask), reinterpret_cast<__m512i>(mask)) != 0;
}

#include "engine/detect/cascade_lanes.h"

} // namespace lanes16
VESPERINE_TARGET_END
#endif

// Calls each(x, y, total) for every window of range that passes m's
// look-up cascade, in row order, on the widest lanes the processor has.
template<typename Each>
void forPassingWindows(const MachineParam& m, const int32_t* offsets, const BlockSumPlane& plane,
    const WindowRange& range, float inverseArea, Each each)
{
#if VESPERINE_WIDE_LANES
    switch (laneWidth()) {
    case lanes16::kLanes:
        lanes16::forPassingWindows(m, offsets, plane, range, inverseArea, each);
        return;
    case lanes8::kLanes:
        lanes8::forPassingWindows(m, offsets, plane, range, inverseArea, each);
        return;
    default:
        break;
    }
#endif
    lanes4::forPassingWindows(m, offsets, plane, range, inverseArea, each);
}

// Windows the trunk of a tree scan passed, waiting in scan order for the
// branches: each one's place in the plane (windowInPlane), position and
// trunk total.
struct PooledWindows {
    int32_t count = 0;
    int32_t at[kMaxPooledWindows];
    int32_t x[kMaxPooledWindows];
    int32_t y[kMaxPooledWindows];
    float trunkTotals[kMaxPooledWindows];
};

// Runs branch m, whose features lie at offsets in plane, on every pooled
// window from its trunk total: passed[w] and, for a window that passes,
// totals[w] as passCascade gives them; on the widest lanes the processor
// has.
void passBranchWindows(const MachineParam& m, const int32_t* offsets, const BlockSumPlane& plane, float inverseArea,
    const PooledWindows& pool, bool* passed, float* totals)
{
    const auto run = [&](auto pass) {
        pass(m, offsets, plane.sums, inverseArea, pool.count, pool.at, pool.trunkTotals, passed, totals);
    };
    const bool unit = inverseArea == 1.0f;
#if VESPERINE_WIDE_LANES
    switch (laneWidth()) {
    case lanes16::kLanes:
        return unit ? run(lanes16::passLookupWindows<true>) : run(lanes16::passLookupWindows<false>);
    case lanes8::kLanes:
        return unit ? run(lanes8::passLookupWindows<true>) : run(lanes8::passLookupWindows<false>);
    default:
        break;
    }
#endif
    return unit ? run(lanes4::passLookupWindows<true>) : run(lanes4::passLookupWindows<false>);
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
    const int32_t count = m.featureCount, stride = m.geometryStride;
    const int32_t* scaled = m.scaledGeometry;
    int32_t* offsets = m.blockOffsets;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t* g = scaled + i * stride;
        // Offsets of the integral value just above and left of each block.
        offsets[2 * i] = blockOffset(g[0], g[1], imageWidth);
        offsets[2 * i + 1] = blockOffset(g[2], g[3], imageWidth);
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
            const BlockSumPlane plane = buildBlockSums(r, b, range, m->scaledExtentX, m->scaledExtentY, sc.step);
            r.planeOffsets.clear();
            appendPlaneOffsets(*m, plane, r.planeOffsets);
            forPassingWindows(
                *m, r.planeOffsets.data(), plane, range, b.inverseArea, [&](int32_t x, int32_t y, float total) {
                    const float score = scoreOf(*m, total);
                    if (score > 0.0f)
                        appendCandidate(list, score, x, y, sc, *m, nullptr);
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
        // Whether a window the trunk passed goes on to the branches: with
        // trunkOnly it is appended with the trunk's score instead.
        const auto toBranches = [&](int32_t x, int32_t y, float trunkTotal) {
            if (scoreOf(*trunk, trunkTotal) < 0.0f)
                return false;
            if (trunkOnly) {
                appendCandidate(list, scoreOf(*trunk, trunkTotal), x, y, sc, *trunk, nullptr);
                return false;
            }
            return true;
        };
        // Appends window (x, y) for branch k when the branch passed it with
        // total and scores it above 0.
        const auto appendBranch = [&](int32_t k, int32_t x, int32_t y, bool passed, float total) {
            if (passed && scoreOf(*branches[k], total) > 0.0f)
                appendCandidate(list, scoreOf(*branches[k], total), x, y, sc, centreOf, &list.branchAngles[k]);
        };
        if constexpr (R == Rules::Lookup) {
            // The branches read the trunk's plane too: it holds every block
            // sum the windows' branches read.
            const BlockSumPlane plane = buildBlockSums(r, b, range, extentX, extentY, sc.step);
            r.planeOffsets.clear();
            appendPlaneOffsets(*trunk, plane, r.planeOffsets);
            size_t branchStarts[kTreeBranches] = {};
            for (int32_t k = 0; k < evaluated; ++k)
                branchStarts[k] = appendPlaneOffsets(*branches[k], plane, r.planeOffsets);
            const int32_t* offsets = r.planeOffsets.data();
            // The windows the trunk passes wait in a pool, so that the
            // branches run on full lanes; they are appended in scan order.
            // A branch that is not appended is not run.
            PooledWindows pool;
            const auto runBranches = [&] {
                bool passed[kTreeBranches][kMaxPooledWindows];
                float totals[kTreeBranches][kMaxPooledWindows];
                for (int32_t k = 0; k < appended; ++k)
                    passBranchWindows(
                        *branches[k], offsets + branchStarts[k], plane, b.inverseArea, pool, passed[k], totals[k]);
                for (int32_t w = 0; w < pool.count; ++w)
                    for (int32_t k = 0; k < appended; ++k)
                        appendBranch(k, pool.x[w], pool.y[w], passed[k][w], totals[k][w]);
                pool.count = 0;
            };
            forPassingWindows(
                *trunk, offsets, plane, range, b.inverseArea, [&](int32_t x, int32_t y, float trunkTotal) {
                    if (!toBranches(x, y, trunkTotal))
                        return;
                    const int32_t w = pool.count++;
                    pool.at[w] = static_cast<int32_t>(windowInPlane(plane, x, y) - plane.sums);
                    pool.x[w] = x;
                    pool.y[w] = y;
                    pool.trunkTotals[w] = trunkTotal;
                    if (pool.count == kMaxPooledWindows)
                        runBranches();
                });
            runBranches();
            continue;
        }
        const auto branch = [&](int32_t x, int32_t y, float trunkTotal) {
            if (!toBranches(x, y, trunkTotal))
                return;
            bool passed[kTreeBranches];
            float totals[kTreeBranches];
            for (int32_t k = 0; k < evaluated; ++k) {
                const int32_t* window = r.currentIntegral + static_cast<size_t>(y) * width + x;
                passed[k] = passCascade<R>(*branches[k], window, b, &trunkTotal, totals[k]);
            }
            for (int32_t k = 0; k < appended; ++k)
                appendBranch(k, x, y, passed[k], totals[k]);
        };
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

// rotateWindowPoint for a window of width x height.
inline void turnPoint(int32_t p[2], int32_t orientation, int32_t width, int32_t height)
{
    const int32_t x = p[0], y = p[1];
    switch (orientation) {
    case 1:
        p[0] = height - 1 - y;
        p[1] = x;
        break;
    case 2:
        p[0] = y;
        p[1] = width - 1 - x;
        break;
    case 3:
        p[0] = width - 1 - x;
        p[1] = height - 1 - y;
        break;
    default:
        break;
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
    turnPoint(p, orientation, m.windowWidth, m.windowHeight);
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
    // Held in locals: the stores into the scaled geometry could otherwise
    // change them, for all the compiler knows.
    const int32_t h = m.windowHeight, orientation = list.orientation, count = m.featureCount, stride = m.geometryStride;
    const int32_t* geometry = m.geometry;
    int32_t* scaled = m.scaledGeometry;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t* source = geometry + i * stride;
        int32_t* out = scaled + i * stride;
        int32_t p0[2] = {source[0], source[1]};
        int32_t p1[2] = {source[2], source[3]};
        if (mirror == 1) {
            p0[0] = w - 1 - p0[0];
            p1[0] = w - 1 - p1[0];
        }
        turnPoint(p0, orientation, w, h);
        turnPoint(p1, orientation, w, h);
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
