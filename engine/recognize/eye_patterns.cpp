/*
 * Turns eye geometry into gray samples and scores them with small neural nets. The build functions
 * place sample points for rings, fans and the upper side of an outline, and the sampling functions
 * read a work image there bilinearly into net inputs, one candidate at a time or interleaved in
 * columns. An image is first padded into cells that hold four neighbouring pixels, so the padded
 * samplers need no edge tests. Sampling dispatches on the processor's lane width, with four-lane
 * or scalar code as the fallback. The scoring functions write into the net's own input layer
 * before running it, so one net cannot serve two calls at once.
 */
#include "engine/recognize/eye_patterns.h"

#include "engine/detect/image_draw.h"
#include "engine/detect/image_sample.h"
#include "engine/detect/lanes.h"
#include "engine/detect/wide_lanes.h"
#include "engine/recognize/eye_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace engine {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The eye shape is a closed curve, so it has as many segments as points: the last one runs from
// point 5 back to point 0.
constexpr int32_t kEyeShapeSegments = kEyeShapePoints;
// The upper side of an outline: its segments 0-1 to 4-5.
constexpr int32_t kUpperSideSegments = 5;
// Five segments in a row are bounded by six points, outline points 0 to 5.
constexpr int32_t kUpperSidePoints = 6;

// The Q4 sampler's position (sixteenths of a pixel) of a pixel coordinate:
// negative and NaN positions read column or row 0, positions past the patch
// its last one.
constexpr float kQ4PerPixel = 16.0f;
// With a side of 128 pixels this is 2048, which selects cell 128 with fraction 0.
constexpr float kQ4Limit = kQ4PerPixel * static_cast<float>(kEyePatchSide);

// Adds up the row counts at compile time, so the assertions below can hold the per-row counts and
// the fixed input totals together.
constexpr int32_t rowTotal(int32_t rows, int32_t (*count)(int32_t))
{
    int32_t total = 0;
    for (int32_t j = 0; j < rows; ++j)
        total += count(j);
    return total;
}
// The build functions advance by the row counts while buffers and nets are sized by the totals. If
// the two differed, samples would run past an array or leave inputs unset.
static_assert(rowTotal(kEyeShapeRingRows, eyeShapeRingCount) == kEyeShapeRingInputs);
static_assert(rowTotal(kPointRingRows, pointRingCount) == kPointRingInputs);
static_assert(rowTotal(kFanRows, fanRowCount) == kFanInputs);
static_assert(rowTotal(kUpperSideRows, upperSideRowCount) == kUpperSideInputs);

// v / 255.0 for every gray value.
constexpr std::array<float, 256> kUnitGray = [] {
    // The quotient is taken in double and rounded once to float.
    std::array<float, 256> table{};
    for (int32_t v = 0; v < 256; ++v)
        table[static_cast<size_t>(v)] = static_cast<float>(v / 255.0);
    return table;
}();

// Float division by 255 gives the table's values, so lanes may divide.
constexpr bool unitGrayByDivision()
{
    // The comparison is exact on purpose: lane code divides while scalar code reads the table, and
    // both must give the same input for the same gray value.
    for (int32_t v = 0; v < 256; ++v)
        if (static_cast<float>(v) / 255.0f != kUnitGray[static_cast<size_t>(v)])
            return false;
    return true;
}
static_assert(unitGrayByDivision());

// Converts a pixel coordinate to sixteenths, cutting off the rest: 3.3 gives 52.8, then 52, which
// is cell 3 with fraction 4.
inline uint32_t toQ4(float pixel)
{
    const float q = kQ4PerPixel * pixel;
    // Written as a negated comparison because NaN fails every ordering test and so also ends up at
    // 0.
    if (!(q > 0.0f))
        return 0;
    // The limit is applied before the cast, since converting a float beyond the integer's range is
    // undefined.
    return static_cast<uint32_t>(q < kQ4Limit ? q : kQ4Limit);
}

// Reads the unpadded image, where sampleGrayQ4 is given both sides and does the edge handling
// itself.
inline float sampleAt(const uint8_t* work, float x, float y)
{
    return kUnitGray[static_cast<size_t>(sampleGrayQ4(work, toQ4(x), toQ4(y), kEyePatchSide, kEyePatchSide))];
}

// sampleAt on the padded work image's cells. The cell (x >> 4, y >> 4)
// reaches column and row kEyePatchSide (a position at the limit) and its
// neighbours one more, which the padding repeats from the last ones, as
// sampleGrayQ4's clamps do.
inline float sampleAtPadded(const uint32_t* padded, float x, float y)
{
    const uint32_t qx = toQ4(x), qy = toQ4(y);
    const uint32_t fx = qx & 15, fy = qy & 15;
    // The upper bits of the position select the cell and the low four are the weights. No bounds
    // check is needed, because toQ4 keeps the cell index at or below kEyePatchSide.
    const uint32_t cell = padded[(qy >> 4) * kEyePaddedSide + (qx >> 4)];
    // The four weights add up to 256. With fx = 4 and fy = 8 they are 96, 32, 96 and 32, so the
    // shift by 8 below returns a gray value, rounded down.
    const uint32_t sum = (cell & 255) * (16 - fx) * (16 - fy) + (cell >> 8 & 255) * fx * (16 - fy) +
        (cell >> 16 & 255) * (16 - fx) * fy + (cell >> 24) * fx * fy;
    return kUnitGray[(sum >> 8) & 0xFF];
}

// toQ4 in four lanes.
inline Ints4 toQ4Lanes(Floats4 pixel)
{
    const Floats4 q = kQ4PerPixel * pixel;
    // NaN compares false and takes the zero, as in the scalar toQ4.
    const Floats4 positive = q > 0.0f ? q : splat4(0.0f);
    return truncToInts4(positive < kQ4Limit ? positive : splat4(kQ4Limit));
}

// sampleAtPadded in four lanes. The weighted sum of the four neighbours is
// made of integers below 2^16, so single precision holds it exactly.
inline Floats4 samplePadded4(const uint32_t* padded, Floats4 x, Floats4 y)
{
    const Ints4 qx = toQ4Lanes(x), qy = toQ4Lanes(y);
    const Ints4 row = qy >> 4;
    // Multiplies the row by 130 as 128 + 2. The shifts are tied to the padded side, which the
    // assertion below guards.
    const Ints4 offset = (row << 7) + (row << 1) + (qx >> 4);
    static_assert(kEyePaddedSide == 130);
    // Each lane's cell holds its four neighbours; they are unpacked in lanes.
    int32_t offsets[kLaneCount], cells[kLaneCount];
    storeInts4(offsets, offset);
    for (int32_t k = 0; k < kLaneCount; ++k)
        cells[k] = static_cast<int32_t>(padded[offsets[k]]);
    const Ints4 cell = loadInts4(cells);
    const Floats4 p00 = toFloats4(cell & 255), p10 = toFloats4(cell >> 8 & 255);
    // The mask is needed even after the shift by 24: the lanes are signed, so a top byte of 128 or
    // more would otherwise arrive as a negative number.
    const Floats4 p01 = toFloats4(cell >> 16 & 255), p11 = toFloats4(cell >> 24 & 255);
    const Floats4 fx = toFloats4(qx & 15), fy = toFloats4(qy & 15);
    const Floats4 gx = 16.0f - fx, gy = 16.0f - fy;
    const Floats4 sum = (p00 * gx + p10 * fx) * gy + (p01 * gx + p11 * fx) * fy;
    // Scaling by 1/256 is exact in binary, so the truncation matches the scalar shift by 8. The
    // division by 255 then matches kUnitGray, as unitGrayByDivision checks.
    return toFloats4(truncToInts4(sum * (1.0f / 256.0f))) / 255.0f;
}

// Four (x, y) pairs as their x and their y lanes.
inline void loadPositions4(const float (*positions)[2], Floats4& x, Floats4& y)
{
    // Each load takes two pairs, x0 y0 x1 y1 and x2 y2 x3 y3; the shuffles then pick the even
    // entries as x and the odd ones as y.
    const Floats4 a = loadFloats4(positions[0]);
    const Floats4 b = loadFloats4(positions[2]);
    x = __builtin_shufflevector(a, b, 0, 2, 4, 6);
    y = __builtin_shufflevector(a, b, 1, 3, 5, 7);
}

// The Catmull-Rom weights of every upper-side ring sample, the same for
// every outline: sample k lies on segment segment[k] at t = (j + 0.5) / count
// of its segment's run, with h[0..3][k] the weights of p1, m1, p2 and m2 as
// catmullRomClosedPoints computes them.
constexpr int32_t kUpperSideWeights = 4;
struct UpperSideCurve {
    float h[kUpperSideWeights][kUpperSideInputs];
    int32_t segment[kUpperSideInputs];
};

// Rows of whole lane sets end on the last row: the lanes may write a row's
// last set past its end into the next row, never past the last.
static_assert(upperSideRowCount(kUpperSideRows - 1) % 16 == 0);

#if VESPERINE_WIDE_LANES
// Eight lanes where the processor has AVX2, sixteen where it has AVX-512.
// bilinearBytes(cell, across, down) takes each lane's four bytes of cell
// (top left, top right, bottom left, bottom right) and gives
// (b0 a0 + b1 a1) d0 + (b2 a2 + b3 a3) d1, where a0 to a3 are the signed bytes
// of across and d0, d1 the 16-bit halves of down; each bracket must stay
// below 2^15.
VESPERINE_TARGET_AVX2_BEGIN
namespace lanes8 {
using namespace wide8;
// The two multiply-add steps do the whole bilinear sum without unpacking bytes. The order of
// operands matters: the first step reads cell as unsigned and across as signed bytes.
inline LaneInts bilinearBytes(LaneInts cell, LaneInts across, LaneInts down)
{
    // This step saturates at 16 bits, hence the bound on each bracket. Weights that add up to 16
    // stay far below it, at most 255 * 16 = 4080.
    const __m256i rows = _mm256_maddubs_epi16(reinterpret_cast<__m256i>(cell), reinterpret_cast<__m256i>(across));
    return reinterpret_cast<LaneInts>(_mm256_madd_epi16(rows, reinterpret_cast<__m256i>(down)));
}
// The 32-bit words at base + offsets and the ones after them, one 64-bit
// gather for every two words: a gather's cost follows its element count.
inline void gatherCellPairs(const uint8_t* base, LaneInts offsets, LaneInts& first, LaneInts& second)
{
    using Half = int32_t __attribute__((vector_size(16)));
    // The gather scale is 1, so offsets count bytes, not cells. Eight bytes are read at each
    // offset, so all eight must lie inside the buffer.
    const auto pairs = [base](Half at) {
        return reinterpret_cast<LaneInts>(_mm256_mask_i32gather_epi64(_mm256_setzero_si256(),
            reinterpret_cast<const long long*>(base), reinterpret_cast<__m128i>(at), _mm256_set1_epi64x(-1), 1));
    };
    const LaneInts low = pairs(__builtin_shufflevector(offsets, offsets, 0, 1, 2, 3));
    const LaneInts high = pairs(__builtin_shufflevector(offsets, offsets, 4, 5, 6, 7));
    // Each 64-bit element holds the word at its offset in the low half and the following word in
    // the high half, so even entries form first and odd ones second, in lane order.
    first = __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14);
    second = __builtin_shufflevector(low, high, 1, 3, 5, 7, 9, 11, 13, 15);
}
#include "engine/recognize/eye_sample_lanes.h"
} // namespace lanes8
VESPERINE_TARGET_END

VESPERINE_TARGET_AVX512_BEGIN
namespace lanes16 {
using namespace wide16;
// Has the same name and contract as the eight-lane version. The lane header is included inside
// both namespaces and compiles against whichever helpers are in scope, so the two sets must stay
// interchangeable.
inline LaneInts bilinearBytes(LaneInts cell, LaneInts across, LaneInts down)
{
    const __m512i rows = _mm512_maddubs_epi16(reinterpret_cast<__m512i>(cell), reinterpret_cast<__m512i>(across));
    return reinterpret_cast<LaneInts>(_mm512_madd_epi16(rows, reinterpret_cast<__m512i>(down)));
}
// Works as in lanes8 with eight 64-bit elements per gather; the mask 0xFF turns all eight on, so
// the zero source never shows through.
inline void gatherCellPairs(const uint8_t* base, LaneInts offsets, LaneInts& first, LaneInts& second)
{
    using Half = int32_t __attribute__((vector_size(32)));
    const auto pairs = [base](Half at) {
        return reinterpret_cast<LaneInts>(
            _mm512_mask_i32gather_epi64(_mm512_setzero_si512(), 0xFF, reinterpret_cast<__m256i>(at), base, 1));
    };
    const LaneInts low = pairs(__builtin_shufflevector(offsets, offsets, 0, 1, 2, 3, 4, 5, 6, 7));
    const LaneInts high = pairs(__builtin_shufflevector(offsets, offsets, 8, 9, 10, 11, 12, 13, 14, 15));
    first = __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    second = __builtin_shufflevector(low, high, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
}
#include "engine/recognize/eye_sample_lanes.h"
} // namespace lanes16
VESPERINE_TARGET_END
#endif

inline float evaluate(NeuralNet* net)
{
    // The inputs must already be in net->InputLayer.values; this runs the net on whatever is
    // there.
    forwardNet(net);
    return getNetOutput(net, 0);
}

// Builders work in patch units while the samplers expect pixels; the conversion happens here,
// once, when a position is stored.
inline void storePixels(float (*positions)[2], int32_t index, EyeVec p)
{
    positions[index][0] = kEyePatchUnit * p.x;
    positions[index][1] = kEyePatchUnit * p.y;
}

// First sample of piece k when n samples are cut into `pieces` nearly equal
// runs: trunc(k n / pieces + 0.5).
inline int32_t breakpoint(int32_t k, int32_t n, int32_t pieces)
{
    // Neighbouring runs share a breakpoint, so their lengths always add up to n. For n = 16 and 5
    // pieces the breakpoints are 0, 3, 6, 10, 13, 16 and the runs 3, 3, 4, 3, 3.
    return static_cast<int32_t>(static_cast<float>(k) * (static_cast<float>(n) / static_cast<float>(pieces)) + 0.5f);
}

// Samples of the closed curve through `points` on segments first..first +
// segments - 1, `n` in all, segment i taking its share at t = (j + 0.5) / N;
// each sample goes through `place` with its running index.
template<typename Place>
void sampleCurve(const float* points, int32_t pointCount, int32_t segments, int32_t n, Place place)
{
    // Size of the stack buffers, not a limit on the samples: longer runs are handled in chunks.
    constexpr int32_t kMaxRun = 256;
    float t[kMaxRun];
    float p[kMaxRun][2];
    int32_t index = 0;
    for (int32_t i = 0; i < segments; ++i) {
        // A segment may get no samples; the loop below then does not run, and nothing is divided
        // by the zero count.
        const int32_t count = breakpoint(i + 1, n, segments) - breakpoint(i, n, segments);
        for (int32_t first = 0; first < count; first += kMaxRun) {
            const int32_t run = std::min(count - first, kMaxRun);
            // The parameter uses the index within the whole segment, first + j, so cutting a run
            // into chunks does not move its samples.
            for (int32_t j = 0; j < run; ++j)
                t[j] = (static_cast<float>(first + j) + 0.5f) / static_cast<float>(count);
            catmullRomClosedPoints(pointCount, 2, points, i, t, run, p);
            for (int32_t j = 0; j < run; ++j, ++index)
                place(index, EyeVec{p[j][0], p[j][1]});
        }
    }
}

} // namespace

// Gives the number of inputs of the sampling pattern that belongs to net k, and 0 for an index
// without one. The tests go by net index, so renumbering the nets changes the answer.
int32_t eyeOrgNetInputCount(int32_t k)
{
    if (k == kEyeShapeNet)
        return kEyeShapeRingInputs;
    if (k > kEyeShapeNet && k < kInnerEndNet)
        return kPointRingInputs;
    if (k == kInnerEndNet || k == kOuterEndNet)
        return kFanInputs;
    if (k == kUpperSideNet)
        return kUpperSideInputs;
    return 0;
}

// The range test comes with the exclusions, so a negative or too large index gives false.
bool eyeOrgNetRuns(int32_t k)
{
    constexpr int32_t kNeverRun[2] = {1, 6};
    return k >= 0 && k < kEyeOrgNetCount && k != kNeverRun[0] && k != kNeverRun[1];
}

// Takes x and y in pixels, not patch units.
float sampleEyeWork(const uint8_t* work, float x, float y)
{
    return sampleAt(work, x, y);
}

// Pads the whole image into a fresh buffer on each call. For many candidates on one image, pad
// once and call scorePaddedPattern, which gives the same score.
float scoreEyePattern(
    NeuralNet* net, const uint8_t* work, const float (*positions)[2], int32_t count, float dx, float dy)
{
    std::vector<uint32_t> padded(kEyePaddedCells);
    padEyeWorkImage(work, padded.data());
    return scorePaddedPattern(net, padded.data(), positions, count, dx, dy);
}

// Packs into each cell the pixel, its right neighbour, the one below and the one below right, from
// the lowest byte up. The samplers depend on this byte order. The result is a copy, so it must be
// rebuilt when work changes.
void padEyeWorkImage(const uint8_t* work, uint32_t* padded)
{
    // The same clamp serves rows and columns, as the patch is square.
    const auto column = [](int32_t x) { return std::min(x, kEyePatchSide - 1); };
    for (int32_t y = 0; y < kEyePaddedSide; ++y) {
        const uint8_t* top = work + column(y) * kEyePatchSide;
        const uint8_t* bottom = work + column(y + 1) * kEyePatchSide;
        uint32_t* cells = padded + y * kEyePaddedSide;
        // Cells whose right neighbour lies inside the patch need no clamp.
        constexpr int32_t kInner = kEyePatchSide - 1;
        // Bytes are widened to uint32_t before shifting, because a byte of 128 or more shifted by
        // 24 does not fit a signed int.
        for (int32_t x = 0; x < kInner; ++x)
            cells[x] = uint32_t{top[x]} | uint32_t{top[x + 1]} << 8 | uint32_t{bottom[x]} << 16 |
                uint32_t{bottom[x + 1]} << 24;
        // From the last patch column on, left and right neighbour are the same pixel, so
        // interpolating across them returns its value whatever the fraction.
        for (int32_t x = kInner; x < kEyePaddedSide; ++x) {
            const int32_t x0 = column(x), x1 = column(x + 1);
            cells[x] =
                uint32_t{top[x0]} | uint32_t{top[x1]} << 8 | uint32_t{bottom[x0]} << 16 | uint32_t{bottom[x1]} << 24;
        }
    }
}

// Overwrites the net's input layer, which must have room for count values, and returns output 0.
float scorePaddedPattern(
    NeuralNet* net, const uint32_t* padded, const float (*positions)[2], int32_t count, float dx, float dy)
{
    samplePaddedPattern(padded, positions, count, dx, dy, net->InputLayer.values);
    return evaluate(net);
}

// Reads positions shifted by (dx, dy) pixels, so one built pattern can be tried at many places
// without building it again.
void samplePaddedPattern(
    const uint32_t* padded, const float (*positions)[2], int32_t count, float dx, float dy, float* inputs)
{
#if VESPERINE_WIDE_LANES
    switch (laneWidth()) {
    case lanes16::kLanes:
        lanes16::samplePattern(padded, positions, count, dx, dy, inputs);
        return;
    case lanes8::kLanes:
        lanes8::samplePattern(padded, positions, count, dx, dy, inputs);
        return;
    default:
        break;
    }
#endif
    int32_t i = 0;
    for (; i + kLaneCount <= count; i += kLaneCount) {
        Floats4 x, y;
        loadPositions4(positions + i, x, y);
        storeFloats4(inputs + i, samplePadded4(padded, x + dx, y + dy));
    }
    // Takes the last count % kLaneCount samples one by one; for count = 10 and four lanes, samples
    // 8 and 9.
    for (; i < count; ++i)
        inputs[i] = sampleAtPadded(padded, positions[i][0] + dx, positions[i][1] + dy);
}

// Samples one pattern under kNetColumns shifts, with x shifts in shifts[0] and y shifts in
// shifts[1]. The values of one sample lie side by side: sample i under shift c goes to i *
// kNetColumns + c, so columns needs count * kNetColumns floats.
void samplePaddedPatternColumns(const uint32_t* padded, const float (*positions)[2], int32_t count,
    const float (*shifts)[kNetColumns], float* columns)
{
#if VESPERINE_WIDE_LANES
    switch (laneWidth()) {
    case lanes16::kLanes:
        lanes16::sampleShiftColumns(padded, positions, count, shifts, columns);
        return;
    case lanes8::kLanes:
        lanes8::sampleShiftColumns(padded, positions, count, shifts, columns);
        return;
    default:
        break;
    }
#endif
    for (int32_t i = 0; i < count; ++i)
        for (int32_t c = 0; c < kNetColumns; ++c)
            columns[static_cast<size_t>(i) * kNetColumns + static_cast<size_t>(c)] =
                sampleAtPadded(padded, positions[i][0] + shifts[0][c], positions[i][1] + shifts[1][c]);
}

// Covers kNetColumns candidates one pixel apart along x: column c is shifted by (dx + c, dy). The
// output layout is that of samplePaddedPatternColumns.
void samplePaddedPatternRowColumns(
    const uint32_t* padded, const float (*positions)[2], int32_t count, float dx, float dy, float* columns)
{
#if VESPERINE_WIDE_LANES
    switch (laneWidth()) {
    case lanes16::kLanes:
        lanes16::sampleRowColumns(padded, positions, count, dx, dy, columns);
        return;
    case lanes8::kLanes:
        lanes8::sampleRowColumns(padded, positions, count, dx, dy, columns);
        return;
    default:
        break;
    }
#endif
    // Without wide lanes the row is written out as general shifts and handed on.
    float shifts[2][kNetColumns];
    for (int32_t c = 0; c < kNetColumns; ++c) {
        shifts[0][c] = dx + static_cast<float>(c);
        shifts[1][c] = dy;
    }
    samplePaddedPatternColumns(padded, positions, count, shifts, columns);
}

// Stores the rings as pixel offsets from the lid centre in the axes of the corner line, apart from
// the frame that puts them back. Candidates can then stretch, turn or move the pattern by changing
// the frame or the gains, without computing the curves again.
void buildEyeShapeRings(const float points[12], float frame[6], float (*offsets)[2])
{
    // Coinciding corners give no direction; the image's x axis is then the fallback.
    const EyeVec axis = unitOr(pointAt(points, 0) - pointAt(points, 3), {1.0f, 0.0f});
    const float c = axis.x;
    const float s = axis.y;
    const EyeVec centre = lidCentre(points);
    // The frame holds the unit axis in 0 and 1, the axis turned a quarter in 2 and 3, and the
    // centre in pixels in 4 and 5.
    frame[0] = c;
    frame[1] = s;
    frame[2] = -s;
    frame[3] = c;
    frame[4] = kEyePatchUnit * centre.x;
    frame[5] = kEyePatchUnit * centre.y;

    int32_t rowStart = 0;
    for (int32_t row = 0; row < kEyeShapeRingRows; ++row) {
        const float sigma = kEyeShapeRingFirstScale + static_cast<float>(row) * kEyeShapeRingScaleStep;
        float scaled[2 * kEyeShapePoints];
        // Each ring is scaled about the lid centre from the original points, so scales do not
        // build up from row to row.
        for (int32_t i = 0; i < kEyeShapePoints; ++i)
            storePoint(scaled, i, centre + sigma * (pointAt(points, i) - centre));
        const int32_t n = eyeShapeRingCount(row);
        sampleCurve(scaled, kEyeShapePoints, kEyeShapeSegments, n, [&](int32_t index, EyeVec p) {
            const EyeVec d = kEyePatchUnit * (p - centre);
            // Projects onto axis and normal, the inverse of the frame. With the axis (0, 1), an
            // offset of (0, 5) is stored as (5, 0), and sampling with both gains 1 turns it back
            // to (0, 5).
            offsets[rowStart + index][0] = c * d.x + s * d.y;
            offsets[rowStart + index][1] = -s * d.x + c * d.y;
        });
        rowStart += n;
    }
}

// Pads the image on each call, like scoreEyePattern; searches over many candidates should use
// scorePaddedShapeRings.
float scoreEyeShapeRings(
    NeuralNet* net, const uint8_t* work, const float frame[6], const float (*offsets)[2], float ga, float gc)
{
    std::vector<uint32_t> padded(kEyePaddedCells);
    padEyeWorkImage(work, padded.data());
    return scorePaddedShapeRings(net, padded.data(), frame, offsets, ga, gc);
}

float scorePaddedShapeRings(
    NeuralNet* net, const uint32_t* padded, const float frame[6], const float (*offsets)[2], float ga, float gc)
{
    samplePaddedShapeRings(padded, frame, offsets, ga, gc, net->InputLayer.values);
    return evaluate(net);
}

// Places each offset (u, v) at centre + ga u axis + gc v normal. The gains ga and gc stretch the
// pattern along and across the corner line independently; both at 1 give the rings as built.
void samplePaddedShapeRings(
    const uint32_t* padded, const float frame[6], const float (*offsets)[2], float ga, float gc, float* inputs)
{
    const float alongX = frame[0] * ga, alongY = frame[1] * ga;
    const float acrossX = frame[2] * gc, acrossY = frame[3] * gc;
    const float tx = frame[4], ty = frame[5];
#if VESPERINE_WIDE_LANES
    // The transform as two rows of three: x from entries 0 to 2, y from 3 to 5.
    const float m[6] = {alongX, acrossX, tx, alongY, acrossY, ty};
    switch (laneWidth()) {
    case lanes16::kLanes:
        lanes16::sampleTransformed(padded, offsets, kEyeShapeRingInputs, m, inputs);
        return;
    case lanes8::kLanes:
        lanes8::sampleTransformed(padded, offsets, kEyeShapeRingInputs, m, inputs);
        return;
    default:
        break;
    }
#endif
    // The loop has no scalar tail, so the input count must be a multiple of the lane count.
    static_assert(kEyeShapeRingInputs % kLaneCount == 0);
    for (int32_t i = 0; i < kEyeShapeRingInputs; i += kLaneCount) {
        Floats4 u, v;
        loadPositions4(offsets + i, u, v);
        storeFloats4(inputs + i, samplePadded4(padded, alongX * u + acrossX * v + tx, alongY * u + acrossY * v + ty));
    }
}

// Swaps x and y before padding, so that a move along y becomes a move along the rows of the padded
// image. Samplers must then be given the coordinates swapped as well.
void padTransposedEyeWorkImage(const uint8_t* work, uint32_t* padded)
{
    uint8_t transposed[kEyePatchPixels];
    for (int32_t y = 0; y < kEyePatchSide; ++y)
        for (int32_t x = 0; x < kEyePatchSide; ++x)
            transposed[x * kEyePatchSide + y] = work[y * kEyePatchSide + x];
    padEyeWorkImage(transposed, padded);
}

// Samples two placements that differ in one translation, sharing the rest of the transform. For
// axis 0 padded must come from padEyeWorkImage, otherwise from padTransposedEyeWorkImage.
// nextTranslation is the full second translation in pixels, replacing frame[4] or frame[5], not a
// difference to it.
void samplePaddedShapeRingsPair(const uint32_t* padded, const float frame[6], const float (*offsets)[2], float ga,
    float gc, int32_t axis, float nextTranslation, float* inputs, float* nextInputs)
{
    const float alongX = frame[0] * ga, alongY = frame[1] * ga;
    const float acrossX = frame[2] * gc, acrossY = frame[3] * gc;
    const float tx = frame[4], ty = frame[5];
    // The first row gives the coordinate that moves, along the rows of
    // padded: x, or y on the transposed image.
    const float xRow[3] = {alongX, acrossX, tx}, yRow[3] = {alongY, acrossY, ty};
    const float* moving = axis == 0 ? xRow : yRow;
    const float* fixed = axis == 0 ? yRow : xRow;
    // The moving coordinate always takes the place of x. Swapping both image and coordinates
    // leaves the bilinear sum unchanged, because the two middle neighbours trade places along with
    // their weights.
    const float m[6] = {moving[0], moving[1], moving[2], fixed[0], fixed[1], fixed[2]};
#if VESPERINE_WIDE_LANES
    switch (laneWidth()) {
    case lanes16::kLanes:
        lanes16::sampleTransformedPair(padded, offsets, kEyeShapeRingInputs, m, nextTranslation, inputs, nextInputs);
        return;
    case lanes8::kLanes:
        lanes8::sampleTransformedPair(padded, offsets, kEyeShapeRingInputs, m, nextTranslation, inputs, nextInputs);
        return;
    default:
        break;
    }
#endif
    // This loop has no tail either and relies on the assertion in samplePaddedShapeRings.
    for (int32_t i = 0; i < kEyeShapeRingInputs; i += kLaneCount) {
        Floats4 u, v;
        loadPositions4(offsets + i, u, v);
        // The moving coordinate is kept without its translation, so that both placements can add
        // their own.
        const Floats4 x = m[0] * u + m[1] * v, y = m[3] * u + m[4] * v + m[5];
        storeFloats4(inputs + i, samplePadded4(padded, x + m[2], y));
        storeFloats4(nextInputs + i, samplePadded4(padded, x + nextTranslation, y));
    }
}

// Places circles around p and stretches them by along in direction u and by across at right angles
// to it. u must be a unit vector, since it serves both to project and to rebuild. The angles start
// at the image's x axis, so turning u turns the stretch but not the first sample.
void buildPointRings(const float p[2], const float u[2], float along, float across, float (*positions)[2])
{
    const EyeVec centre = {p[0], p[1]};
    const EyeVec axis = {u[0], u[1]};
    const EyeVec normal = perpendicular(axis);
    int32_t index = 0;
    for (int32_t j = 0; j < kPointRingRows; ++j) {
        // The radius starts at one step, so no ring shrinks to the centre itself.
        const float r = static_cast<float>(j + 1) * kPointRingRadiusStep;
        const int32_t n = pointRingCount(j);
        for (int32_t k = 0; k < n; ++k, ++index) {
            const float t = 2.0f * kPi * static_cast<float>(k) / static_cast<float>(n);
            const EyeVec d = {r * std::cos(t), r * std::sin(t)};
            // With u = (1, 0), along = 2 and across = 1, the sample at (r, 0) moves to (2r, 0)
            // while the one at (0, r) stays.
            storePixels(positions, index, centre + (along * dot(d, axis)) * axis + (across * dot(d, normal)) * normal);
        }
    }
}

// Spreads arcs around the direction from centre to end. Radii are fractions of that distance, so
// the fan grows with it; when both points coincide, all samples fall on the centre and the
// fallback direction has no effect.
void buildFan(const float centre[2], const float end[2], float (*positions)[2])
{
    const EyeVec c = {centre[0], centre[1]};
    const EyeVec toEnd = EyeVec{end[0], end[1]} - c;
    const float reach = length(toEnd);
    const EyeVec v = unitOr(toEnd, {1.0f, 0.0f});
    int32_t index = 0;
    for (int32_t j = 0; j < kFanRows; ++j) {
        const float rho = reach * (kFanFirstRadius + static_cast<float>(j) * kFanRadiusStep);
        const int32_t n = fanRowCount(j);
        // Dividing by n - 1 puts samples on both edges of the fan, so a row needs at least two.
        // With n = 5 the angles are -1, -1/2, 0, 1/2 and 1 times the half angle.
        const float step = 2.0f * kFanHalfAngle / static_cast<float>(n - 1);
        for (int32_t k = 0; k < n; ++k, ++index) {
            const float phi = -kFanHalfAngle + static_cast<float>(k) * step;
            const float cs = std::cos(phi), sn = std::sin(phi);
            storePixels(positions, index, c + rho * EyeVec{v.x * cs - v.y * sn, v.x * sn + v.y * cs});
        }
    }
}

namespace {

// Goes through rows, segments and samples in the same order and with the same breakpoints as
// buildUpperSideRings. Both count k on their own, so a change to one order must be made in the
// other.
UpperSideCurve makeUpperSideCurve()
{
    UpperSideCurve curve{};
    int32_t k = 0;
    for (int32_t row = 0; row < kUpperSideRows; ++row) {
        const int32_t n = upperSideRowCount(row);
        for (int32_t i = 0; i < kUpperSideSegments; ++i) {
            const int32_t count = breakpoint(i + 1, n, kUpperSideSegments) - breakpoint(i, n, kUpperSideSegments);
            for (int32_t j = 0; j < count; ++j, ++k) {
                const float u = (static_cast<float>(j) + 0.5f) / static_cast<float>(count);
                const float u2 = u * u;
                const float u3 = u2 * u;
                // Halfway along a segment, at u = 0.5, the four weights are 0.5, 0.125, 0.5 and
                // -0.125. The two point weights add up to 1 at any u, so moving all points moves
                // the curve with them.
                curve.h[0][k] = 2.0f * u3 - 3.0f * u2 + 1.0f;
                curve.h[1][k] = u3 - 2.0f * u2 + u;
                curve.h[2][k] = -2.0f * u3 + 3.0f * u2;
                curve.h[3][k] = u3 - u2;
                curve.segment[k] = i;
            }
        }
    }
    return curve;
}

// Only the points move from one outline to the next: the weights are made
// once.
const UpperSideCurve& upperSideCurve()
{
    // Built on the first call; the language makes this initialization safe when several threads
    // arrive together.
    static const UpperSideCurve curve = makeUpperSideCurve();
    return curve;
}

} // namespace

// Places the samples of the upper side for all rows, in pixels, scaling points 0 to 5 about centre
// row by row. positions must hold kUpperSideInputs pairs.
void buildUpperSideRings(const float outline[24], const float centre[2], float (*positions)[2])
{
    const UpperSideCurve& curve = upperSideCurve();
#if VESPERINE_WIDE_LANES
    switch (laneWidth()) {
    case lanes16::kLanes:
        lanes16::placeUpperSideRings(curve, outline, centre, positions);
        return;
    case lanes8::kLanes:
        lanes8::placeUpperSideRings(curve, outline, centre, positions);
        return;
    default:
        break;
    }
#endif
    const EyeVec c = {centre[0], centre[1]};
    float ring[2 * kEyeOutlinePoints];
    // All twelve points are copied although the rows rescale just 0 to 5: points 11 and 6 keep
    // their outline positions and shape the tangents at the two ends.
    for (int32_t i = 0; i < 2 * kEyeOutlinePoints; ++i)
        ring[i] = outline[i];
    int32_t k = 0;
    for (int32_t row = 0; row < kUpperSideRows; ++row) {
        const float sigma = kUpperSideFirstScale + static_cast<float>(row) * kUpperSideScaleStep;
        // Reads from outline, not from ring, so each row's scale applies to the original points.
        for (int32_t i = 0; i < kUpperSidePoints; ++i)
            storePoint(ring, i, c + sigma * (pointAt(outline, i) - c));
        const int32_t n = upperSideRowCount(row);
        for (int32_t i = 0; i < kUpperSideSegments; ++i) {
            // Segment 0 needs the wrap to reach point 11. The other neighbours go no further than
            // point 6, so they need none.
            const EyeVec p0 = pointAt(ring, (i - 1 + kEyeOutlinePoints) % kEyeOutlinePoints);
            const EyeVec p1 = pointAt(ring, i);
            const EyeVec p2 = pointAt(ring, i + 1);
            const EyeVec p3 = pointAt(ring, i + 2);
            const EyeVec m1 = {(p2.x - p0.x) / 2.0f, (p2.y - p0.y) / 2.0f};
            const EyeVec m2 = {(p3.x - p1.x) / 2.0f, (p3.y - p1.y) / 2.0f};
            // The end comes from the same breakpoints as the stored weights, so k reads the
            // weights made for this segment.
            const int32_t end = k + breakpoint(i + 1, n, kUpperSideSegments) - breakpoint(i, n, kUpperSideSegments);
            for (; k < end; ++k) {
                const float h0 = curve.h[0][k], h1 = curve.h[1][k], h2 = curve.h[2][k], h3 = curve.h[3][k];
                storePixels(positions, k,
                    {h0 * p1.x + h1 * m1.x + h2 * p2.x + h3 * m2.x, h0 * p1.y + h1 * m1.y + h2 * p2.y + h3 * m2.y});
            }
        }
    }
}

// Samples kNetColumns outlines at once: outlines[i][c] is coordinate i of candidate c, and its
// sample k goes to k * kNetColumns + c. All candidates share one centre.
void sampleUpperSideColumns(
    const uint32_t* padded, const float (*outlines)[kNetColumns], const float centre[2], float* columns)
{
#if VESPERINE_WIDE_LANES
    switch (laneWidth()) {
    case lanes16::kLanes:
        lanes16::upperSideColumns(upperSideCurve(), padded, outlines, centre, columns);
        return;
    case lanes8::kLanes:
        lanes8::upperSideColumns(upperSideCurve(), padded, outlines, centre, columns);
        return;
    default:
        break;
    }
#endif
    float outline[2 * kEyeOutlinePoints];
    float positions[kUpperSideInputs][2];
    float samples[kUpperSideInputs];
    for (int32_t c = 0; c < kNetColumns; ++c) {
        for (int32_t i = 0; i < 2 * kEyeOutlinePoints; ++i)
            outline[i] = outlines[i][c];
        buildUpperSideRings(outline, centre, positions);
        // The shift is zero because the rings are already at their final pixel positions.
        samplePaddedPattern(padded, positions, kUpperSideInputs, 0.0f, 0.0f, samples);
        for (int32_t k = 0; k < kUpperSideInputs; ++k)
            columns[static_cast<size_t>(k) * kNetColumns + static_cast<size_t>(c)] = samples[k];
    }
}

} // namespace engine
