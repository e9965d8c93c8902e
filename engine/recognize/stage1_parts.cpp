/*
 * Finds a face's mouth, brows and side shapes from its two eye points. The eyes set a square crop
 * window, the work image is sampled into it at three sizes, and small nets score gray samples read
 * on grids laid along the eye axis. Control runs from the eye check through crop, mouth and brows
 * to the face frame, which needs the mouth, and then the side shapes. Callers with an edited mouth
 * point, or with a crop built earlier, join that path further down. The sample grids and nets come
 * in through the tools and are shared scratch: a grid is refilled for the next position, and a net
 * group is loaded just before its search and freed after it.
 */
#include "engine/recognize/stage1_parts.h"

#include "engine/detect/engine_paths.h"
#include "engine/detect/image_sample.h"
#include "engine/detect/wide_lanes.h"
#include "engine/recognize/candidate_scores.h"
#include "engine/recognize/finite_values.h"
#include "engine/recognize/lip_colour.h"
#include "engine/recognize/recognition_state.h"
#include "engine/recognize/side_shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace engine {
namespace {

// 64 * 64 = 4096 inputs for a mouth or brow-face net and 32 * 32 = 1024 for a brow patch net. They
// serve both as a net's input size and as the number of grid positions to sample, so they must
// follow the grid sides.
constexpr int32_t kMouthNetInputs = kMouthGridSide * kMouthGridSide;
constexpr int32_t kBrowFaceNetInputs = kMouthGridSide * kMouthGridSide;
constexpr int32_t kBrowPatchNetInputs = kBrowPatchSide * kBrowPatchSide;

// The two eyes of face.cropEyes as a frame: unit eye axis u (toward eye 0),
// its normal v (toward the brows), midpoint and distance.
struct EyeAxes {
    float e0[2];
    float e1[2];
    float u[2];
    float v[2];
    float mid[2];
    float dist;
};

// Divides by the eye distance without a test, so the pair must have passed orderEyePoints first.
// Eyes at (0.7, 0.5) and (0.3, 0.5) give dist 0.4, u = (1, 0), v = (0, 1) and mid = (0.5, 0.5).
EyeAxes cropEyeAxes(const EyePair<CropPoint>& eyes)
{
    const std::array<float, 4> e = coordinates(eyes);
    EyeAxes a;
    a.e0[0] = e[0];
    a.e0[1] = e[1];
    a.e1[0] = e[2];
    a.e1[1] = e[3];
    const float dx = e[0] - e[2];
    const float dy = e[1] - e[3];
    a.dist = std::sqrt(dx * dx + dy * dy);
    a.u[0] = dx / a.dist;
    a.u[1] = dy / a.dist;
    a.v[0] = -a.u[1];
    a.v[1] = a.u[0];
    a.mid[0] = (e[0] + e[2]) / 2.0f;
    a.mid[1] = (e[1] + e[3]) / 2.0f;
    return a;
}

// A mouth point must keep its distance from the eye midpoint: the face frame
// divides by it.
template<typename Point>
int32_t checkMouthPoint(const EyePair<Point>& eyes, Point mouth)
{
    // Tested first so that the distance below is not taken from a NaN or an infinity.
    if (!allFinite(coordinates(mouth).data(), 2))
        return kRecogDegeneratePoints;
    const float dx = mouth.x - (eyes.eye0.x + eyes.eye1.x) / 2.0f;
    const float dy = mouth.y - (eyes.eye0.y + eyes.eye1.y) / 2.0f;
    return std::sqrt(dx * dx + dy * dy) >= kMinPointSeparation ? kRecogOk : kRecogDegeneratePoints;
}

// Orders the eye pair and checks it, and the mouth point when given; on
// refusal prints why and leaves both untouched.
template<typename Point>
int32_t acceptPoints(EyePair<Point>& eyes, const Point* mouth, const char* what)
{
    // The work is done on a copy, so a mouth refused after the eyes were swapped still leaves the
    // caller's pair in its old order. The mouth is measured against the ordered copy, and the
    // refusal message shows the eyes as they were given.
    EyePair<Point> ordered = eyes;
    if (orderEyePoints(ordered) != kRecogOk) {
        std::fprintf(
            stderr, "%s eye points refused: %g,%g  %g,%g\n", what, eyes.eye0.x, eyes.eye0.y, eyes.eye1.x, eyes.eye1.y);
        return kRecogDegeneratePoints;
    }
    if (mouth && checkMouthPoint(ordered, *mouth) != kRecogOk) {
        std::fprintf(stderr, "%s mouth point refused: %g,%g\n", what, mouth->x, mouth->y);
        return kRecogDegeneratePoints;
    }
    eyes = ordered;
    return kRecogOk;
}

template<typename Point>
void logPointPair(const EyePair<Point>& p)
{
    std::printf("%g,%g  %g,%g\n", p.eye0.x, p.eye0.y, p.eye1.x, p.eye1.y);
}

// Puts the eye with the larger x in eye0, then demands a horizontal gap of at least
// kMinPointSeparation and a tilt of at most 45 degrees. (0.3, 0.5) and (0.7, 0.6) are swapped and
// pass with dx = 0.4 and dy = 0.1; with dy = 0.5 they would be refused. On refusal the pair is not
// written.
template<typename Point>
int32_t orderPair(EyePair<Point>& eyes)
{
    if (!allFinite(coordinates(eyes).data(), 4))
        return kRecogDegeneratePoints;
    EyePair<Point> e = eyes;
    if (e.eye0.x < e.eye1.x)
        std::swap(e.eye0, e.eye1);
    const float dx = e.eye0.x - e.eye1.x;
    const float dy = std::fabs(e.eye0.y - e.eye1.y);
    if (!(dx >= kMinPointSeparation) || dy > dx)
        return kRecogDegeneratePoints;
    eyes = e;
    return kRecogOk;
}

// An existing buffer is kept whatever count is asked for, so a given buffer must be requested with
// the same count on later calls. New memory is uninitialised and has to be filled before it is
// read.
template<typename T>
void allocateOnce(std::unique_ptr<T[]>& buffer, int32_t count)
{
    if (!buffer)
        buffer = std::make_unique_for_overwrite<T[]>(count);
}

// The weights of one net group from their files, or kRecogNetsNotLoaded
// with every net of the group freed again.
int32_t loadStage1Nets(
    NeuralNet* nets, const int32_t* inputs, const char (*paths)[kDataPathSize], int32_t count, const char* group)
{
    // The whole group is initialised before the first file is read, so that a failed load can run
    // freeNet over all count nets, including those whose weights were not reached yet.
    for (int32_t i = 0; i < count; ++i) {
        initNet(&nets[i], inputs[i], kStage1NetHidden, 1);
        setNetRate(&nets[i], kNetStageRate);
        setNetFactor(&nets[i], true, kNetDefaultFactor);
    }
    for (int32_t i = 0; i < count; ++i) {
        if (loadNetWeights(&nets[i], paths[i]) != kNetLoadOk) {
            std::fprintf(stderr, "%s net %d not loaded from %s\n", group, i, paths[i]);
            for (int32_t k = 0; k < count; ++k)
                freeNet(&nets[k]);
            return kRecogNetsNotLoaded;
        }
    }
    return kRecogOk;
}

// Counterpart of a successful loadStage1Nets. After a failed load the group is already freed and
// this must not follow.
void freeNets(NeuralNet* nets, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        freeNet(&nets[i]);
}

// Eye-frame point (o, m) to crop-normalised coordinates with the eye frame f.
void eyeFramePoint(const float f[7], float o, float m, float out[2])
{
    // f holds u in 0 and 1, v in 2 and 3, the eye midpoint in 4 and 5 and the eye distance in 6,
    // so o and m count in eye distances. With level eyes 0.4 apart around (0.5, 0.5), the point
    // (0, -1) becomes (0.5, 0.1).
    out[0] = f[4] + f[6] * (o * f[0] + m * f[2]);
    out[1] = f[5] + f[6] * (o * f[1] + m * f[3]);
}

// The grid's first sample lies offset before p along both axes; columns then step along u and rows
// along v, so the grid turns and scales with the face. Positions are pixels of the 256 level and
// may fall outside it, which the samplers handle by clamping.
void fillMouthGrid(
    const float eyeFrame[7], float (*grid)[kMouthGridSide][2], const float p[2], float offset, float step)
{
    const float o0 = p[0] - offset;
    const float m0 = p[1] - offset;
    for (int32_t i = 0; i < kMouthGridSide; ++i) {
        for (int32_t j = 0; j < kMouthGridSide; ++j) {
            float q[2];
            eyeFramePoint(eyeFrame, o0 + step * static_cast<float>(j), m0 + step * static_cast<float>(i), q);
            grid[i][j][0] = static_cast<float>(kCropSide256) * q[0];
            grid[i][j][1] = static_cast<float>(kCropSide256) * q[1];
        }
    }
}

// The brow search with the BowOrg nets loaded and freed around it: face.brows
// from face.cropEyes.
int32_t findBrows(const CropPyramid& crop, const Stage1Tools& tools, FaceLocation& face, bool log)
{
    // A failed load has freed its nets itself, so returning here leaves nothing to release and
    // face.brows unchanged.
    const int32_t result = initBowOrgNets(tools.nets);
    if (result != kRecogOk)
        return result;
    face.brows = locateBrows(face.cropEyes, crop.gray128.get(), tools);
    // The brow points are plain coordinates by now, so the nets can go before they are logged or
    // used.
    freeNets(tools.nets.bowOrg, kBowOrgNetCount);
    if (log)
        logPointPair(face.brows);
    return kRecogOk;
}

// The brows, then the face frame and the side shapes from face.cropEyes and
// face.mouth.
int32_t findBrowsAndSides(
    const CropPyramid& crop, const Stage1Tools& tools, FaceLocation& face, SideShapeLists& sides, bool logBrows)
{
    // face.mouth must be set before this call, because the face frame is built from the eyes and
    // the mouth. If the brow nets fail to load, neither the frame nor the side shapes are
    // computed.
    const int32_t result = findBrows(crop, tools, face, logBrows);
    if (result != kRecogOk)
        return result;
    computeFaceFrame(face.cropEyes, face.mouth, face.frame);
    return searchSideShapes(crop, face.frame, sides);
}

} // namespace

// Both overloads apply the same rule, but kMinPointSeparation is measured in the coordinates of
// the point type: work image here, crop below.
int32_t orderEyePoints(EyePair<WorkPoint>& eyes)
{
    return orderPair(eyes);
}

int32_t orderEyePoints(EyePair<CropPoint>& eyes)
{
    return orderPair(eyes);
}

// The side comes from the horizontal eye distance alone, so the pair must be ordered already:
// swapped eyes would give a negative side. The window is centred on the eye midpoint and is not
// cut to the work image, so its corners may lie outside it.
float setCropWindow(const EyePair<WorkPoint>& eyes, CropPyramid& crop)
{
    const std::array<float, 4> e = coordinates(eyes);
    const float side = (e[0] - e[2]) / kEyeDistanceToCropSide;
    const float midX = (e[0] + e[2]) / 2.0f;
    const float midY = (e[1] + e[3]) / 2.0f;
    crop.x0 = midX - side / 2.0f;
    crop.y0 = midY - side / 2.0f;
    crop.x1 = crop.x0 + side;
    crop.y1 = crop.y0 + side;
    return side;
}

// The crop window must be set and side must be the value setCropWindow returned for it. Buffers
// are reused from one face to the next, and their full contents are rewritten here.
void buildCropPyramid(const WorkImage& work, float side, CropPyramid& crop)
{
    constexpr int32_t n512 = kCropSide512 * kCropSide512;
    constexpr int32_t n256 = kCropSide256 * kCropSide256;
    constexpr int32_t n128 = kCropSide128 * kCropSide128;
    allocateOnce(crop.packed512, n512);
    allocateOnce(crop.packed256, n256);
    allocateOnce(crop.packed128, n128);
    allocateOnce(crop.gray512, n512);
    allocateOnce(crop.gray256, n256);
    allocateOnce(crop.gray128, n128);
    allocateOnce(crop.grayInverted512, n512);

    constexpr float kWork = static_cast<float>(kWorkSide);
    constexpr float kCrop = static_cast<float>(kCropSide512);
    // Every row samples the same columns.
    float xs[kCropSide512];
    // Maps column j to the window and then to work-image pixels. The column at half of
    // kCropSide512 lands on the middle of the window, x0 + side / 2.
    for (int32_t j = 0; j < kCropSide512; ++j)
        xs[j] = (crop.x0 + side * static_cast<float>(j) / kCrop) * kWork;
    for (int32_t i = 0; i < kCropSide512; ++i) {
        const float y = (crop.y0 + side * static_cast<float>(i) / kCrop) * kWork;
        sampleRgbaBilinearRow(work.pixels.get(), kWorkSide, kWorkSide, xs, kCropSide512, y,
            crop.packed512.get() + static_cast<size_t>(i) * kCropSide512);
    }
    // Each smaller level is halved from the one above it, so this order matters. Gray levels are
    // halved from gray, not converted again from the smaller colour images.
    rgbaToGray(crop.packed512.get(), crop.gray512.get(), n512);
    halveRgbaImage(crop.packed512.get(), crop.packed256.get(), kCropSide512);
    halveRgbaImage(crop.packed256.get(), crop.packed128.get(), kCropSide256);
    halveGrayImage(crop.gray512.get(), crop.gray256.get(), kCropSide512);
    halveGrayImage(crop.gray256.get(), crop.gray128.get(), kCropSide256);
    // 0 becomes 255 and 200 becomes 55. The inversion reads gray512, so it must come after the
    // conversion above.
    for (int32_t k = 0; k < n512; ++k)
        crop.grayInverted512[k] = static_cast<uint8_t>(255 - crop.gray512[k]);
}

// The window is set first because the conversion of the eyes and the sampling both depend on it.
// The eyes must already be ordered and the work image must have pixels.
float cropAroundEyes(const WorkImage& work, const EyePair<WorkPoint>& eyes, CropPyramid& crop, FaceLocation& face)
{
    const float side = setCropWindow(eyes, crop);
    face.eyes = eyes;
    face.cropEyes = toCrop(crop, eyes);
    buildCropPyramid(work, side, crop);
    return side;
}

// Packs the axes into the seven floats eyeFramePoint reads. Entries 2 and 3 are v, written out
// from u. The ordering of the pair is needed here too, since the distance is divided by.
void computeEyeFrame(const EyePair<CropPoint>& cropEyes, float eyeFrame[7])
{
    const EyeAxes a = cropEyeAxes(cropEyes);
    float* f = eyeFrame;
    f[0] = a.u[0];
    f[1] = a.u[1];
    f[2] = -a.u[1];
    f[3] = a.u[0];
    f[4] = a.mid[0];
    f[5] = a.mid[1];
    f[6] = a.dist;
}

// Grids A and B are centred through the same p and differ in offset and step, so the two mouth
// nets see the same place at their own extents.
void fillMouthGridA(const float eyeFrame[7], const float p[2], Stage1Grids& grids)
{
    fillMouthGrid(eyeFrame, grids.mouthA, p, kMouthGridAOffset, kMouthGridAStep);
}

void fillMouthGridB(const float eyeFrame[7], const float p[2], Stage1Grids& grids)
{
    fillMouthGrid(eyeFrame, grids.mouthB, p, kMouthGridBOffset, kMouthGridBStep);
}

// Position k of a row-major grid sits at floats 2k and 2k + 1: k = 65 in a 64-wide grid is row 1,
// column 1, at floats 130 and 131. Positions outside the image take the nearest edge pixel's
// value, and gray 0 to 255 becomes 0 to 1.
float gridSample(const float* grid, int32_t k, const uint8_t* gray, int32_t side)
{
    const float last = static_cast<float>(side - 1);
    const float x = std::clamp(grid[2 * k], 0.0f, last);
    const float y = std::clamp(grid[2 * k + 1], 0.0f, last);
    return sampleGrayF(gray, x, y, side, side) / 255.0f;
}

namespace {

// inputs[k] := gridSample(grid, k, gray, side) for k < n, four at a time.
void sampleGridFourLanes(const float* grid, int32_t n, const uint8_t* gray, int32_t side, float* inputs)
{
    const float last = static_cast<float>(side - 1);
    int32_t k = 0;
    for (; k + kLaneCount <= n; k += kLaneCount) {
        // Two loads bring in four (x, y) pairs. The even entries are the x values and the odd ones
        // the y values, which the shuffles below pull apart.
        const Floats4 a = loadFloats4(grid + 2 * k);
        const Floats4 b = loadFloats4(grid + 2 * k + kLaneCount);
        const Floats4 x = clamp4(__builtin_shufflevector(a, b, 0, 2, 4, 6), 0.0f, last);
        const Floats4 y = clamp4(__builtin_shufflevector(a, b, 1, 3, 5, 7), 0.0f, last);
        storeFloats4(inputs + k, sampleGrayF4(gray, x, y, side, side) / 255.0f);
    }
    // The rest that does not fill a batch goes one at a time: with n = 10, two batches cover 0 to
    // 7 and this loop does 8 and 9.
    for (; k < n; ++k)
        inputs[k] = gridSample(grid, k, gray, side);
}

// sampleGridFourLanes on the cells' image at the grid's positions moved by
// shift, a stretch of moved positions at a time.
void sampleMovedGridFourLanes(const float* grid, int32_t n, const float shift[2], const GridCells& cells, float* inputs)
{
    // Keeps the moved positions in a small fixed stack buffer whatever n is; n = 100 runs as 64
    // and then 36. As 64 is a multiple of four, the one-by-one tail can occur just in the last
    // stretch.
    constexpr int32_t kStretch = 64;
    float moved[kStretch][2];
    for (int32_t k = 0; k < n; k += kStretch) {
        const int32_t count = std::min(kStretch, n - k);
        for (int32_t q = 0; q < count; ++q) {
            // The shift is added before the clamp inside sampleGridFourLanes, so a moved grid
            // reads the same edge pixels as one filled at the new place.
            moved[q][0] = grid[2 * (k + q)] + shift[0];
            moved[q][1] = grid[2 * (k + q) + 1] + shift[1];
        }
        sampleGridFourLanes(&moved[0][0], count, cells.gray, cells.side, inputs + k);
    }
}

} // namespace

#if VESPERINE_WIDE_LANES
namespace {

// Eight lanes where the processor has AVX2, sixteen where it has AVX-512.
VESPERINE_TARGET_AVX2_BEGIN
namespace lanes8 {
using namespace wide8;
#include "engine/recognize/grid_sample_lanes.h"
} // namespace lanes8
VESPERINE_TARGET_END

VESPERINE_TARGET_AVX512_BEGIN
namespace lanes16 {
using namespace wide16;
#include "engine/recognize/grid_sample_lanes.h"
} // namespace lanes16
// The header's text is compiled once for each region, and the two namespaces keep the resulting
// functions apart so that laneWidth() can choose between them at run time.
VESPERINE_TARGET_END

} // namespace
#endif

namespace {

// inputs[k] := gridSample(grid, k, gray, side) for k < n, on the widest lanes.
void sampleGrid(const float* grid, int32_t n, const uint8_t* gray, int32_t side, float* inputs)
{
#if VESPERINE_WIDE_LANES
    // The case labels are the lane counts of the two wide builds; another width falls back to four
    // lanes, which must give the same result.
    switch (laneWidth()) {
    case lanes16::kLanes:
        lanes16::sampleGrid(grid, n, gray, side, inputs);
        break;
    case lanes8::kLanes:
        lanes8::sampleGrid(grid, n, gray, side, inputs);
        break;
    default:
        sampleGridFourLanes(grid, n, gray, side, inputs);
        break;
    }
#else
    sampleGridFourLanes(grid, n, gray, side, inputs);
#endif
}

} // namespace

// Writes the samples straight into the net's own input layer, so the net is changed and can hold
// one position at a time. Taking the smaller of count and the input size keeps the write inside
// that layer. Output 0 is the score.
float evaluateNetOnGrid(NeuralNet* net, const float* grid, int32_t count, const uint8_t* gray, int32_t side)
{
    // Inputs past the net's are not set.
    sampleGrid(grid, std::min(count, net->InputLayer.NumberOfNodes), gray, side, net->InputLayer.values);
    setNetTarget(net, 0, kStage1NetTarget);
    forwardNet(net);
    return getNetOutput(net, 0);
}

// Fills a caller's buffer instead of the net, so several positions can be prepared for one net.
// The buffer needs room for the net's full input count.
void sampleNetOnGrid(
    const NeuralNet* net, const float* grid, int32_t count, const uint8_t* gray, int32_t side, float* inputs)
{
    const int32_t inputCount = net->InputLayer.NumberOfNodes;
    const int32_t n = std::min(count, inputCount);
    sampleGrid(grid, n, gray, side, inputs);
    // Inputs beyond the grid are taken from the net's present values, which are what
    // evaluateNetOnGrid would have left in place. With 1024 samples and 4096 inputs, entries 1024
    // to 4095 are copied.
    std::copy(net->InputLayer.values + n, net->InputLayer.values + inputCount, inputs + n);
}

// Packs the four pixels a bilinear sample needs into one word per pixel, so one read fetches them
// together. The image pointer is kept, so the image must outlive this object, and the words do not
// follow later changes to it.
GridCells::GridCells(const uint8_t* image, int32_t imageSide)
    : gray(image)
    , side(imageSide)
    , cells(static_cast<size_t>(imageSide) * static_cast<size_t>(imageSide))
{
    const int32_t last = side - 1;
    for (int32_t y = 0; y < side; ++y) {
        const uint8_t* top = gray + y * side;
        // The last row has none below it and uses itself, so a sample on the bottom edge blends
        // equal values.
        const uint8_t* bottom = gray + std::min(y + 1, last) * side;
        uint32_t* row = cells.data() + y * side;
        // Lowest byte first: top left, top right, bottom left, bottom right. Pixels 10, 20 over
        // 30, 40 pack to 0x281E140A.
        for (int32_t x = 0; x < last; ++x)
            row[x] = uint32_t{top[x]} | uint32_t{top[x + 1]} << 8 | uint32_t{bottom[x]} << 16 |
                uint32_t{bottom[x + 1]} << 24;
        // The last column has no right neighbour, so its pixel is doubled: times 0x101 fills the
        // two low bytes, times 0x1010000 the two high ones. A top value of 0x20 gives 0x2020 in
        // the low half.
        row[last] = uint32_t{top[last]} * 0x101u | uint32_t{bottom[last]} * 0x1010000u;
    }
}

void sampleNetOnGrid(const NeuralNet* net, const float* grid, int32_t count, const GridCells& cells, float* inputs)
{
    const float none[2] = {0.0f, 0.0f};
    sampleNetOnMovedGrid(net, grid, count, none, cells, inputs);
}

// Samples position k at grid[k] + shift, in pixels of the cells' image, so a grid filled once can
// serve several places without being refilled. The buffer must hold the net's full input count.
void sampleNetOnMovedGrid(
    const NeuralNet* net, const float* grid, int32_t count, const float shift[2], const GridCells& cells, float* inputs)
{
    const int32_t inputCount = net->InputLayer.NumberOfNodes;
    const int32_t n = std::min(count, inputCount);
#if VESPERINE_WIDE_LANES
    // The wide versions get the whole GridCells; the four-lane fallback reads its gray image and
    // ignores the packed words.
    switch (laneWidth()) {
    case lanes16::kLanes:
        lanes16::sampleGridCells(grid, n, shift, cells, inputs);
        break;
    case lanes8::kLanes:
        lanes8::sampleGridCells(grid, n, shift, cells, inputs);
        break;
    default:
        sampleMovedGridFourLanes(grid, n, shift, cells, inputs);
        break;
    }
#else
    sampleMovedGridFourLanes(grid, n, shift, cells, inputs);
#endif
    std::copy(net->InputLayer.values + n, net->InputLayer.values + inputCount, inputs + n);
}

// p is in eye-frame units. The product asks both nets to agree: 0.9 and 0.2 give 0.18 and lose to
// 0.5 and 0.5 with 0.25. The call overwrites both mouth grids and the input layers of both nets.
float scoreMouthPosition(const MouthSearchParts& parts, const float p[2])
{
    fillMouthGridA(parts.eyeFrame, p, parts.grids);
    const float a = evaluateNetOnGrid(
        &parts.mouOrg[0], &parts.grids.mouthA[0][0][0], kMouthNetInputs, parts.crop.gray256.get(), kCropSide256);
    fillMouthGridB(parts.eyeFrame, p, parts.grids);
    const float b = evaluateNetOnGrid(
        &parts.mouOrg[1], &parts.grids.mouthB[0][0][0], kMouthNetInputs, parts.crop.gray256.get(), kCropSide256);
    return a * b;
}

namespace {

// Mouth positions (t, s) from the prior, scored as scoreMouthPosition does
// but several positions a net call; the first best is kept (a later candidate
// must score strictly higher to replace it).
class MouthSearch {
public:
    struct Offset {
        float t;
        float s;
    };

    // start is what best() returns when no candidate scores above kSearchStartScore.
    MouthSearch(const MouthSearchParts& parts, Offset start)
        : m_parts(parts)
        , m_scores(std::array<NeuralNet*, kMouOrgNetCount>{&parts.mouOrg[0], &parts.mouOrg[1]}.data(), kMouOrgNetCount)
        , m_best(start)
    {
    }

    // Both input slots must be filled before add() hands the candidate over. The samples are
    // copied into those slots, so the shared grids can be refilled for the next position while
    // this one still waits for its scores.
    void consider(float t, float s)
    {
        const float p[2] = {kMouthPriorO + t, kMouthPriorM + s};
        fillMouthGridA(m_parts.eyeFrame, p, m_parts.grids);
        sampleNetOnGrid(&m_parts.mouOrg[0], &m_parts.grids.mouthA[0][0][0], kMouthNetInputs, m_parts.crop.gray256.get(),
            kCropSide256, m_scores.inputs(0));
        fillMouthGridB(m_parts.eyeFrame, p, m_parts.grids);
        sampleNetOnGrid(&m_parts.mouOrg[1], &m_parts.grids.mouthB[0][0][0], kMouthNetInputs, m_parts.crop.gray256.get(),
            kCropSide256, m_scores.inputs(1));
        m_scores.add({t, s}, [this](Offset c, const float* outputs) { take(c, outputs); });
    }

    // Scores that are still waiting are worked off first; reading m_best without that could miss
    // the last candidates.
    Offset best()
    {
        m_scores.finish([this](Offset c, const float* outputs) { take(c, outputs); });
        return m_best;
    }

private:
    void take(Offset candidate, const float* outputs)
    {
        const float score = outputs[0] * outputs[1];
        // An equal score does not replace the earlier candidate, and a NaN score fails the
        // comparison, so it cannot become the best.
        if (score > m_score) {
            m_score = score;
            m_best = candidate;
        }
    }

    // A reference, so the parts must live as long as the search.
    const MouthSearchParts& m_parts;
    CandidateScores<Offset> m_scores;
    float m_score = kSearchStartScore;
    Offset m_best;
};

// Gray value of crop.gray512 at eye-frame point (o, m).
float eyeFrameGray(const float eyeFrame[7], const CropPyramid& crop, float o, float m)
{
    // Crop coordinate 1.0 scales to one past the last pixel, so the position is clamped to the
    // last one before sampling.
    constexpr float kScale = static_cast<float>(kCropSide512);
    constexpr float kLast = static_cast<float>(kCropSide512 - 1);
    float p[2];
    eyeFramePoint(eyeFrame, o, m, p);
    return sampleGrayF(crop.gray512.get(), std::clamp(kScale * p[0], 0.0f, kLast),
        std::clamp(kScale * p[1], 0.0f, kLast), kCropSide512, kCropSide512);
}

// How much darker column o of row m is than the rows kMouthLineSpan above
// and below it; 0 where it is lighter.
float columnDarkness(const float eyeFrame[7], const CropPyramid& crop, float o, float m)
{
    // Rows at 180 and 160 around a value of 120 give 170 - 120 = 50. A value of 190 gives 0 rather
    // than -20, so bright columns cannot cancel dark ones when columns are summed.
    const float around =
        (eyeFrameGray(eyeFrame, crop, o, m + kMouthLineSpan) + eyeFrameGray(eyeFrame, crop, o, m - kMouthLineSpan)) /
        2.0f;
    return std::max(0.0f, around - eyeFrameGray(eyeFrame, crop, o, m));
}

// Counts the positions with both ends included; the half guards against a quotient just below a
// whole number. Range 1.0 and step 0.1 give 10 + 1 = 11.
int32_t stepsWithin(float range, float step)
{
    return static_cast<int32_t>(range / step + 0.5f) + 1;
}

} // namespace

// Averages the darkness over evenly spaced columns from kMouthLineHalfWidth left to the same
// distance right of o. A line across the full width therefore scores higher than a short dark spot
// of equal depth.
float mouthLineDarkness(const float eyeFrame[7], const CropPyramid& crop, float o, float m)
{
    const int32_t columns = stepsWithin(2.0f * kMouthLineHalfWidth, kMouthLineColumnStep);
    float sum = 0.0f;
    for (int32_t j = 0; j < columns; ++j)
        sum +=
            columnDarkness(eyeFrame, crop, o - kMouthLineHalfWidth + kMouthLineColumnStep * static_cast<float>(j), m);
    return sum / static_cast<float>(columns);
}

// Moves the offset to the dark line of the mouth when the nets' row is clearly lighter than
// another row in reach. Rows are scanned from kMouthReachBottom to kMouthReachTop at the offset's
// own column, and offset is both input and result.
void checkMouthRow(const float eyeFrame[7], const CropPyramid& crop, float offset[2])
{
    constexpr float kTop = kMouthReachTop;
    constexpr float kBottom = kMouthReachBottom;
    constexpr int32_t kRows = static_cast<int32_t>((kTop - kBottom) / kMouthLineRowStep + 0.5f) + 1;
    float darkness[kRows];
    int32_t darkest = 0;
    float nearNets = 0.0f;
    for (int32_t i = 0; i < kRows; ++i) {
        const float row = kBottom + kMouthLineRowStep * static_cast<float>(i);
        darkness[i] = mouthLineDarkness(eyeFrame, crop, offset[0], row);
        if (darkness[i] > darkness[darkest])
            darkest = i;
        // The extra half step keeps a row that lies kMouthLineNear away from being lost to
        // rounding.
        if (std::fabs(row - offset[1]) <= kMouthLineNear + kMouthLineRowStep / 2.0f)
            nearNets = std::max(nearNets, darkness[i]);
    }
    // The offset stays as it is when no row is darker than its surroundings, or when a row near
    // the nets' choice is already dark enough compared with the darkest.
    if (!(darkness[darkest] > 0.0f) || nearNets >= kMouthLineKeepShare * darkness[darkest])
        return;

    // An open mouth's gap is a band: its middle, where the rows around the
    // darkest stay at least half as dark.
    int32_t low = darkest;
    // With darknesses 10, 25, 30, 40, 22, 8 the limit is 20, so the band grows from the 40 to the
    // 25 on one side and the 22 on the other. It stops at the first row below the limit, so a
    // separate dark band further off is not joined.
    int32_t high = darkest;
    while (low > 0 && darkness[low - 1] >= darkness[darkest] / 2.0f)
        --low;
    while (high < kRows - 1 && darkness[high + 1] >= darkness[darkest] / 2.0f)
        ++high;
    // The sum is halved as a float, so the middle can fall between two rows: low 3 and high 6 give
    // 4.5 steps above the bottom.
    const float lineRow = kBottom + kMouthLineRowStep * static_cast<float>(low + high) / 2.0f;

    // The line's centre on its row.
    const int32_t columns = stepsWithin(2.0f * kMouthLineCentreReach, kMouthLineColumnStep);
    // The centre is the mean column weighted by darkness, searched around column 0, the midline of
    // the eyes, and not around the nets' column. Darkness 10 at -0.1 and 30 at 0.1 give 2 / 40 =
    // 0.05.
    float weight = 0.0f;
    float moment = 0.0f;
    for (int32_t j = 0; j < columns; ++j) {
        const float column = -kMouthLineCentreReach + kMouthLineColumnStep * static_cast<float>(j);
        const float columnDark = columnDarkness(eyeFrame, crop, column, lineRow);
        weight += columnDark;
        moment += columnDark * column;
    }
    offset[1] = lineRow;
    // On a row without a dark column the old column is kept, which also avoids dividing by zero.
    if (weight > 0.0f)
        offset[0] = moment / weight;
}

// A coarse pass over the whole reach picks a region, a fine pass refines it, and the image itself
// then gets a say through the line and colour checks. The result is an eye-frame point, not an
// offset from the prior.
void searchMouthOffset(const MouthSearchParts& parts, float offset[2])
{
    MouthSearch coarse(parts, {0.0f, 0.0f});
    for (const float t : kMouthCoarseT) {
        float s = kMouthCoarseSStart;
        for (int32_t k = 0; k < kMouthCoarseSCount; ++k, s += kMouthCoarseSStep)
            coarse.consider(t, s);
    }
    const MouthSearch::Offset centre = coarse.best();

    // The fine window stays centred on the coarse result.
    MouthSearch fine(parts, centre);
    for (float t = centre.t - kMouthFineTRange; t <= centre.t + kMouthFineTRange; t += kMouthFineTStep)
        for (float s = centre.s - kMouthFineSRange; s <= centre.s + kMouthFineSRange; s += kMouthFineSStep)
            fine.consider(t, s);
    const MouthSearch::Offset found = fine.best();
    // t and s are relative to the prior; from here on offset is in eye-frame units, which the
    // checks below expect.
    offset[0] = kMouthPriorO + found.t;
    offset[1] = kMouthPriorM + found.s;
    // The coarse rows are summed step by step: compare within half a step.
    const float lastS = kMouthCoarseSStart + kMouthCoarseSStep * (kMouthCoarseSCount - 1);
    // A best on the first or last coarse row may mean that the true mouth lies beyond the rows
    // searched, so just then the dark line is looked for.
    const auto isRow = [&centre](float s) { return std::fabs(centre.s - s) < kMouthCoarseSStep / 2.0f; };
    if (isRow(kMouthCoarseSStart) || isRow(lastS))
        checkMouthRow(parts.eyeFrame, parts.crop, offset);
    // Comes after the row check, so it starts from the corrected offset. It needs the colour crop
    // and is skipped without one.
    if (parts.crop.packed512)
        checkMouthColour(parts.eyeFrame, parts.crop, offset, kMouthReachTop, kMouthReachBottom);
}

// Needs ordered face.cropEyes and a built crop. The nets are loaded before face is written, so a
// failed load leaves it unchanged. On success it sets eyeFrame, mouthOffset in eye-frame units and
// mouth in crop coordinates.
int32_t locateMouth(const CropPyramid& crop, const Stage1Tools& tools, FaceLocation& face)
{
    constexpr int32_t kInputs[kMouOrgNetCount] = {kMouthNetInputs, kMouthNetInputs};
    NeuralNet(&nets)[kMouOrgNetCount] = tools.nets.mouOrg;
    const int32_t result = loadStage1Nets(nets, kInputs, mouOrgNetPaths, kMouOrgNetCount, "mouth");
    if (result != kRecogOk)
        return result;
    computeEyeFrame(face.cropEyes, face.eyeFrame);
    searchMouthOffset({face.eyeFrame, crop, nets, tools.grids}, face.mouthOffset);
    freeNets(nets, kMouOrgNetCount);
    float mouth[2];
    eyeFramePoint(face.eyeFrame, face.mouthOffset[0], face.mouthOffset[1], mouth);
    face.mouth = {mouth[0], mouth[1]};
    std::printf("%g %g\n", face.mouthOffset[0], face.mouthOffset[1]);
    std::printf("%g %g\n", face.mouth.x, face.mouth.y);
    return kRecogOk;
}

// Net 0 takes the 64 x 64 face grid and nets 1 and 2 the 32 x 32 patch; the order must match the
// file paths and the indices used in the brow search. After success the caller frees the group.
int32_t initBowOrgNets(RecognitionNets& nets)
{
    constexpr int32_t kInputs[kBowOrgNetCount] = {kBrowFaceNetInputs, kBrowPatchNetInputs, kBrowPatchNetInputs};
    return loadStage1Nets(nets.bowOrg, kInputs, bowOrgNetPaths, kBowOrgNetCount, "brow");
}

// Covers two eye distances each way in steps of 1/32 of the distance, starting one distance before
// the midpoint on both axes. Row 32, column 32 therefore falls on the midpoint. Positions are
// pixels of the 128 level.
void fillBrowFaceGrid(const EyePair<CropPoint>& cropEyes, Stage1Grids& grids)
{
    const EyeAxes a = cropEyeAxes(cropEyes);
    const float cell = a.dist / 32.0f;
    constexpr float kScale = static_cast<float>(kCropSide128);
    for (int32_t i = 0; i < kMouthGridSide; ++i) {
        const float fi = static_cast<float>(i);
        for (int32_t j = 0; j < kMouthGridSide; ++j) {
            const float fj = static_cast<float>(j);
            for (int32_t c = 0; c < 2; ++c)
                grids.browFace[i][j][c] =
                    kScale * (a.mid[c] - a.dist * a.u[c] - a.dist * a.v[c] + cell * (fi * a.v[c] + fj * a.u[c]));
        }
    }
}

// Lays the patch for search step k around one eye, moved k * kBrowStepUnit along v. It starts half
// an eye distance to the side of that point and half a distance below it along v.
void fillBrowPatchGrid(const EyePair<CropPoint>& cropEyes, int32_t k, int32_t side, Stage1Grids& grids)
{
    const EyeAxes a = cropEyeAxes(cropEyes);
    const float* eye = side == 0 ? a.e0 : a.e1;
    // Eye 1's patch runs its columns the other way: the mirror image of eye 0's.
    const float across = side == 0 ? -1.0f : 1.0f;
    const float h = a.dist / 2.0f;
    // The sample spacing grows with the eye distance, whereas the lift below is in crop units and
    // does not.
    const float step = a.dist * kBrowPatchStep;
    constexpr float kScale = static_cast<float>(kCropSide128);
    const float lift = static_cast<float>(k) * kBrowStepUnit;
    for (int32_t i = 0; i < kBrowPatchSide; ++i) {
        const float fi = static_cast<float>(i);
        for (int32_t j = 0; j < kBrowPatchSide; ++j) {
            const float fj = static_cast<float>(j);
            for (int32_t c = 0; c < 2; ++c) {
                const float p = eye[c] + lift * a.v[c];
                grids.browPatch[i][j][c] =
                    kScale * (p + across * h * a.u[c] - h * a.v[c] + step * (fi * a.v[c] - across * fj * a.u[c]));
            }
        }
    }
}

// The face grid is evaluated once, and its output steers the net mix for both eyes. The brow nets
// must be loaded, and gray128 must be the crop's 128 level, since the grids are in its pixels.
EyePair<CropPoint> locateBrows(const EyePair<CropPoint>& cropEyes, const uint8_t* gray128, const Stage1Tools& tools)
{
    fillBrowFaceGrid(cropEyes, tools.grids);
    const float select = evaluateNetOnGrid(
        &tools.nets.bowOrg[0], &tools.grids.browFace[0][0][0], kBrowFaceNetInputs, gray128, kCropSide128);
    return {searchBrowPoint(cropEyes, select, 0, gray128, tools), searchBrowPoint(cropEyes, select, 1, gray128, tools)};
}

CropPoint searchBrowPoint(
    const EyePair<CropPoint>& cropEyes, float select, int32_t side, const uint8_t* gray128, const Stage1Tools& tools)
{
    // Turns select into the weight of net 2. At 0.5 or less the weight is 0 and net 1 decides
    // alone; at 0.75, w2 is 0.5 and the weight is 0.5 / kBrowMixSpan, capped at 1.
    const float w = select - 0.5f;
    const float w2 = w < 0.0f ? 0.0f : 2.0f * w;
    const float mix = std::min(1.0f, w2 / kBrowMixSpan);

    const EyeAxes a = cropEyeAxes(cropEyes);
    const float* eye = side == 0 ? a.e0 : a.e1;

    float best = kSearchStartScore;
    int32_t bestK = kBrowFirstStep;
    for (int32_t k = kBrowFirstStep; k <= kBrowLastStep; ++k) {
        fillBrowPatchGrid(cropEyes, k, side, tools.grids);
        const float* grid = &tools.grids.browPatch[0][0][0];
        // A net whose weight is zero is not run; its 0 then drops out of the sum. With mix 0.25,
        // outputs 0.8 and 0.4 give 0.6 + 0.1 = 0.7.
        const float o1 = mix < 1.0f
            ? evaluateNetOnGrid(&tools.nets.bowOrg[1], grid, kBrowPatchNetInputs, gray128, kCropSide128)
            : 0.0f;
        const float o2 = mix > 0.0f
            ? evaluateNetOnGrid(&tools.nets.bowOrg[2], grid, kBrowPatchNetInputs, gray128, kCropSide128)
            : 0.0f;
        const float score = (1.0f - mix) * o1 + mix * o2;
        // Equal scores keep the lower step, and if no score beats the start value the result is
        // kBrowFirstStep.
        if (score > best) {
            best = score;
            bestK = k;
        }
    }
    // Must stay the same shift as in fillBrowPatchGrid, so that the returned point is the one the
    // best patch was laid around.
    const float lift = static_cast<float>(bestK) * kBrowStepUnit;
    return {eye[0] + lift * a.v[0], eye[1] + lift * a.v[1]};
}

// The eyes are taken by value, so ordering them does not reach the caller. When a net group fails
// to load, the crop and the parts of face found up to then remain written.
int32_t locatePartsStage1(
    const WorkImage& work, EyePair<WorkPoint> eyes, const Stage1Tools& tools, const Stage1Results& out)
{
    if (!work.pixels) {
        std::fprintf(stderr, "stage 1: no work image\n");
        return kRecogNoImage;
    }
    // The type is spelled out because Point cannot be deduced from nullptr.
    if (acceptPoints<WorkPoint>(eyes, nullptr, "stage 1:") != kRecogOk)
        return kRecogDegeneratePoints;
    const float side = cropAroundEyes(work, eyes, out.crop, out.face);
    logPointPair(out.face.eyes);
    logPointPair(out.face.cropEyes);

    // The centre is kept in double, so the pixel centre is rounded once from the exact sum and not
    // a second time from the rounded crop centre.
    const double half = static_cast<double>(side / 2.0f);
    const double centreX = static_cast<double>(out.crop.x0) + half;
    const double centreY = static_cast<double>(out.crop.y0) + half;
    out.face.cropCenter.x = static_cast<float>(centreX);
    out.face.cropCenter.y = static_cast<float>(centreY);
    out.face.cropCenterPx.x = static_cast<float>(centreX * kWorkSide);
    out.face.cropCenterPx.y = static_cast<float>(centreY * kWorkSide);

    // Has to run before the brows and sides, which need the face.mouth it sets.
    const int32_t result = locateMouth(out.crop, tools, out.face);
    if (result != kRecogOk)
        return result;
    return findBrowsAndSides(out.crop, tools, out.face, out.sides, true);
}

// Takes the mouth from the caller and runs no mouth search, so the mouth nets are not loaded, and
// eyeFrame, mouthOffset and the crop centre in out.face are not written here.
int32_t locatePartsStage1FromEdit(
    const WorkImage& work, const EyeMouthPoints& points, const Stage1Tools& tools, const Stage1Results& out)
{
    if (!work.pixels) {
        std::fprintf(stderr, "stage 1: no work image\n");
        return kRecogNoImage;
    }
    EyePair<WorkPoint> eyes = {points.eye0, points.eye1};
    if (acceptPoints(eyes, &points.mouth, "stage 1:") != kRecogOk)
        return kRecogDegeneratePoints;
    cropAroundEyes(work, eyes, out.crop, out.face);
    logPointPair(out.face.eyes);
    logPointPair(out.face.cropEyes);
    // The conversion uses the window set by cropAroundEyes, so it must follow that call.
    out.face.mouth = toCrop(out.crop, points.mouth);
    return findBrowsAndSides(out.crop, tools, out.face, out.sides, true);
}

int32_t locatePartsStage1Tail(
    const CropPyramid& crop, const Stage1Tools& tools, FaceLocation& face, SideShapeLists& sides)
{
    if (!crop.packed512 || !crop.gray128) {
        std::fprintf(stderr, "stage 1: no face-crop images\n");
        return kRecogNoImage;
    }
    if (acceptPoints(face.cropEyes, &face.mouth, "stage 1:") != kRecogOk)
        return kRecogDegeneratePoints;
    return findBrowsAndSides(crop, tools, face, sides, false);
}

} // namespace engine
