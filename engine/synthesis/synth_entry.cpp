/*
 * Turns a photo and its face data text into the images and measures a face package is made from,
 * then has the package written. Everything passes through one SynthState: prepareSynthesis stores
 * the arguments, parses the points, places the window, measures the eyes and resamples the pixels,
 * and later steps read what earlier ones left there. The window is either the photo's centred
 * square or a smaller one around the face, and points and pixels must use the same one to stay
 * aligned. synthOnlyMain adds the writing and the cleanup after a failure.
 */
#include "engine/synthesis/synth_entry.h"

#include "engine/detect/image_sample.h"
#include "engine/recognize/image_rotation.h"
#include "engine/synthesis/face_data_prm_reader.h"
#include "engine/synthesis/face_package.h"
#include "engine/synthesis/synth_math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace engine {
namespace {

constexpr int32_t kRgbaBytes = 4;
// Points of the eye slots that give an eye's centre for the eye distance:
// the four lid points.
constexpr int32_t kLidPoints[] = {1, 2, 4, 5};
constexpr int32_t kEyeCornerInner = 0;
constexpr int32_t kEyeCornerOuter = 3;
constexpr int32_t kEyePointCount = 6;
constexpr int32_t kMouthMiddle = 2;
constexpr int32_t kOutlinePointCount = 12;

// A sample's red, green, blue, alpha bytes as the word 0xRRGGBBAA.
uint32_t packSynthWord(const uint8_t s[4])
{
    // The bytes 0x11, 0x22, 0x33, 0xFF become 0x112233FF. The casts come first because shifting a
    // promoted int by 24 could reach its sign bit.
    return static_cast<uint32_t>(s[0]) << 24 | static_cast<uint32_t>(s[1]) << 16 | static_cast<uint32_t>(s[2]) << 8 |
        static_cast<uint32_t>(s[3]);
}

// A view of the same memory, not a copy. The order of the channels within a pixel follows the byte
// order of the host.
uint8_t* bytesOf(uint32_t* words)
{
    return reinterpret_cast<uint8_t*>(words);
}

// Arguments: checks the arguments first, so a refused call changes nothing.
bool storeArguments(SynthState& state, const SynthArguments& args, std::string& error)
{
    if (args.image == nullptr || args.width < 1 || args.height < 1) {
        error = "no photo to make the face from";
        return false;
    }
    if (args.outputPath == nullptr || args.outputPath[0] == '\0') {
        error = "no face package path";
        return false;
    }
    const size_t pathLength = std::strlen(args.outputPath);
    // strlen leaves out the terminator, so a length equal to the buffer size is already one byte
    // too long. This is what lets the copy below take pathLength + 1 bytes.
    if (pathLength >= kSynthPathSize) {
        error = "the face package path is longer than " + std::to_string(kSynthPathSize - 1) + " bytes";
        return false;
    }

    state.isDrillEyes = args.isDrillEyes;
    state.isFilterUsed = args.isFilterUsed;
    state.outputDataType = args.ouputDataType;
    state.faceY = args.y;
    state.faceP = args.scale;
    state.wholeImageWindow = isWholeImageWindow(args.y, args.scale);
    state.modelSize = roundSynthSize(args.modelSize);
    state.textureSize = roundSynthSize(args.textureSize);
    std::memcpy(state.outputPath, args.outputPath, pathLength + 1);
    // Only the pointer is kept: the caller's pixels must stay alive until the resampling is done.
    state.inputPixels = args.image;
    state.inputWidth = args.width;
    state.inputHeight = args.height;
    return true;
}

// Eye measures.
void measureEyes(SynthState& state)
{
    const PointSlot& right = state.pointTable[kRightEyeSlot];
    const PointSlot& left = state.pointTable[kLeftEyeSlot];
    float dx = 0.0f, dy = 0.0f;
    for (int32_t i : kLidPoints) {
        dx += right.x(i);
        dy += right.y(i);
    }
    for (int32_t i : kLidPoints) {
        dx -= left.x(i);
        dy -= left.y(i);
    }
    // Dividing the summed differences by four gives the difference of the two means.
    dx *= 0.25f;
    dy *= 0.25f;
    state.eyeDistance = std::sqrt(dx * dx + dy * dy);
    state.mouthPointY = state.pointTable[kMouthSlot].y(kMouthMiddle);
}

// Resampling, whole-image window: the square of side `height` centred on the
// photo, its last row at the bottom.
void resampleWholePhoto(const SynthState& state, int32_t side, uint32_t* out)
{
    const int32_t w = state.inputWidth, h = state.inputHeight;
    const float step = static_cast<float>(h) / static_cast<float>(side);
    const double halfSpan = static_cast<double>(step * static_cast<float>(side)) / 2.0;
    std::vector<float> xs(static_cast<size_t>(side));
    for (int32_t c = 0; c < side; ++c)
        xs[c] = static_cast<float>(w / 2.0 + static_cast<float>(c) * step - halfSpan);
    std::vector<uint8_t> samples(static_cast<size_t>(side) * kRgbaBytes);
    for (int32_t r = 0; r < side; ++r) {
        // Photo rows run downwards and output rows upwards, so row 0 reads near the bottom: in the
        // same example y = 798.
        const auto y = static_cast<float>(h / 2.0 + static_cast<float>(side - 1 - r) * step - halfSpan);
        sampleRgbaEdgeFadeRow(state.inputPixels, w, h, xs.data(), side, y, samples.data());
        uint32_t* row = out + static_cast<size_t>(r) * static_cast<size_t>(side);
        for (int32_t c = 0; c < side; ++c)
            row[c] = packSynthWord(samples.data() + static_cast<size_t>(c) * kRgbaBytes);
    }
}

// Resampling, face window. Pass 1 resamples the photo into the work image's
// square (side `height`, centred on the photo, bottom row first), in which
// the points are given, and turns it by the edit rotation about the face-crop
// centre; pass 2 cuts the window out of it.
//
// The square is the work image's for every photo shape. (Taking the square
// of side `width` for photos narrower than they are tall, with the step of
// `height`, would reach past the photo's right edge and place the window
// away from the points.)
void resampleFaceWindow(const SynthState& state, const SynthArguments& args, int32_t side, uint32_t* out)
{
    const int32_t w = state.inputWidth, h = state.inputHeight;
    const float step = static_cast<float>(h) / static_cast<float>(side);
    // The left edge of the centred square; negative when the photo is narrower than it is tall.
    const int32_t offX = (w - h) / 2;
    std::vector<uint8_t> scratch(static_cast<size_t>(side) * static_cast<size_t>(side) * kRgbaBytes);
    std::vector<float> xs(static_cast<size_t>(side));
    for (int32_t i = 0; i < side; ++i)
        xs[i] = static_cast<float>(offX) + static_cast<float>(i) * step;
    for (int32_t j = 0; j < side; ++j) {
        // Counts up from the last photo row, so the scratch image has its bottom row first, like
        // the points.
        const float y = static_cast<float>(h - 1) - static_cast<float>(j) * step;
        sampleRgbaEdgeFadeRow(state.inputPixels, w, h, xs.data(), side, y,
            scratch.data() + static_cast<size_t>(j) * static_cast<size_t>(side) * kRgbaBytes);
    }
    // Turned before the cut, because the window was placed from points that belong to the turned
    // image. The centre is a fraction of the side and is scaled to pixels here.
    if (args.rotation != 0.0f)
        rotateRgbaImage(args.faceCropCenter[0] * static_cast<float>(side),
            args.faceCropCenter[1] * static_cast<float>(side), scratch.data(), side, args.rotation);

    const CropWindow& window = state.cropWindow;
    const auto m = static_cast<float>(side);
    // The window's lower left corner in scratch pixels. With side 512, centre 0.5 and window side
    // 0.8 it is 256 - 204.8 = 51.2.
    const float x0 = window.centreX * m - window.side * m / 2.0f;
    const float y0 = window.centreY * m - window.side * m / 2.0f;
    // One output pixel spans window.side scratch pixels, as both images have the same side: 0.8 in
    // that example, so the face is enlarged.
    for (int32_t i = 0; i < side; ++i)
        xs[i] = x0 + static_cast<float>(i) * window.side;
    std::vector<uint8_t> samples(static_cast<size_t>(side) * kRgbaBytes);
    for (int32_t j = 0; j < side; ++j) {
        // No flip this time, since scratch and output both start at the bottom.
        const float y = y0 + static_cast<float>(j) * window.side;
        sampleRgbaEdgeFadeRow(scratch.data(), side, side, xs.data(), side, y, samples.data());
        uint32_t* row = out + static_cast<size_t>(j) * static_cast<size_t>(side);
        for (int32_t i = 0; i < side; ++i)
            row[i] = packSynthWord(samples.data() + static_cast<size_t>(i) * kRgbaBytes);
    }
}

// Part centres (the lid outlines are made with the textures).
void placePartCentres(SynthState& state, const SynthArguments& args)
{
    partCentreAndSize(state.pointTable[kRightEyeSlot], state.rEyeInfo);
    partCentreAndSize(state.pointTable[kLeftEyeSlot], state.lEyeInfo);
    const PointSlot& mouth = state.pointTable[kMouthSlot];
    // The mouth's middle takes x from points 0 and 4 but y from points 1 and 3.
    state.mouthCentre[0] = (mouth.x(0) + mouth.x(4)) / 2.0f;
    state.mouthCentre[1] = (mouth.y(1) + mouth.y(3)) / 2.0f;
    // The levels are multiplied by the eye distance, so the effect follows the size of the face:
    // level 100 at a distance of 0.25 gives 25.
    state.expandRadius = truncToInt32(static_cast<float>(args.expandLevel) * state.eyeDistance);
    state.blurRadius = truncToInt32(static_cast<float>(args.bokashiLevel) * state.eyeDistance);
}

} // namespace

// Rounds down to an entry of the ascending table. A size below the first entry still gives the
// first, and one beyond the last gives the last.
int32_t roundSynthSize(int32_t size)
{
    for (int32_t i = 0; i + 1 < static_cast<int32_t>(std::size(kSynthSizes)); ++i)
        if (size < kSynthSizes[i + 1])
            return kSynthSizes[i];
    return kSynthSizes[std::size(kSynthSizes) - 1];
}

bool isWholeImageWindow(float y, float scale)
{
    // Both values must lie strictly between 0 and 1 to ask for a face window; 0, 1 and NaN all
    // select the whole image.
    return !(y > 0.0f && y < 1.0f && scale > 0.0f && scale < 1.0f);
}

// Chooses a square in which the face takes the share `scale` of the side and the point midway
// between eyes and mouth lies at height `y`. It then rewrites the points as fractions of that
// square, so calling it twice on the same points would convert them twice.
bool placeFaceWindow(SynthState& state, float y, float scale, std::string& error)
{
    const PointSlot& right = state.pointTable[kRightEyeSlot];
    const PointSlot& left = state.pointTable[kLeftEyeSlot];
    const PointSlot& mouth = state.pointTable[kMouthSlot];
    std::printf("%f %f\n", right.x(0), right.y(0));
    std::printf("%f %f\n", left.x(0), left.y(0));
    std::printf("%f %f\n", mouth.x(kMouthMiddle), mouth.y(kMouthMiddle));

    const float eyeMidX = (right.x(0) + left.x(0)) / 2.0f;
    const float eyeMidY = (right.y(0) + left.y(0)) / 2.0f;
    const float mouthX = mouth.x(kMouthMiddle), mouthY = mouth.y(kMouthMiddle);
    const float dx = mouthX - eyeMidX, dy = mouthY - eyeMidY;
    // Twice the distance from the eye midpoint to the mouth. For eyes at height 0.6 and a mouth at
    // 0.4 it is 0.4, and a scale of 0.5 then makes the window side 0.8.
    const float faceSize = 2.0f * std::sqrt(dx * dx + dy * dy);
    std::printf("FaceP FaceY facesiz are %f %f %f\n", scale, y, faceSize);
    // The negated test also stops NaN, before the size is used as a divisor.
    if (!(faceSize >= kMinFaceSize)) {
        error = "the mouth point lies on the eye midpoint: the face window has no size";
        return false;
    }

    const float side = faceSize / scale;
    const float centreX = (mouthX + eyeMidX) / 2.0f;
    // With y = 0.5 in that example the centre is 0.5 - 0.4 + 0.4 = 0.5 and the bottom 0.1. The
    // middle of the face then maps to (0.5 - 0.1) / 0.8 = 0.5, the y asked for.
    const auto centreY = static_cast<float>((mouthY + eyeMidY) / 2.0f - static_cast<double>(y) * side + side / 2.0);
    const double windowLeft = centreX - side / 2.0;
    const double windowBottom = centreY - side / 2.0;
    const auto toWindow = [&](PointSlot& slot) {
        for (int32_t i = 0; i < slot.count; ++i) {
            float* p = slot.points.data() + 2 * i;
            p[0] = static_cast<float>((p[0] - windowLeft) / side);
            p[1] = static_cast<float>((p[1] - windowBottom) / side);
        }
    };
    for (int32_t k = 0; k < kFaceDataBlockCount; ++k)
        toWindow(state.pointTable[k]);
    toWindow(state.pointTable[kHeadContourSlot]);
    // Taken after the conversion, so these points are in window coordinates too.
    state.contourPoints = state.pointTable[kHeadContourSlot].points;
    state.cropWindow = {centreX, side, centreY};
    return true;
}

void resampleWindow(const SynthState& state, const SynthArguments& args, int32_t side, uint32_t* out)
{
    if (!state.wholeImageWindow) {
        resampleFaceWindow(state, args, side, out);
        return;
    }
    resampleWholePhoto(state, side, out);
    // The face window has turned its pixels already, about a different centre, and returned above.
    if (args.rotation != 0.0f)
        rotateRgbaImage(args.centreX * static_cast<float>(side), args.centreY * static_cast<float>(side), bytesOf(out),
            side, args.rotation);
}

// Doubles the outline with a cubic through its points: even outputs are the given points, odd ones
// lie on the curve halfway to the next point.
void resampleOutline24(const float* points12, float out[2 * kOutline24Points])
{
    const auto at = [&](int32_t k, int32_t axis) {
        // The outline is open, so an index past either end repeats the end point instead of
        // wrapping round.
        return points12[2 * std::clamp(k, 0, kOutlinePointCount - 1) + axis];
    };
    for (int32_t i = 0; i < kOutline24Points; ++i) {
        const int32_t k = i / 2;
        // At 0.5 the weights come to 0.5625 for each of the two nearest points and -0.0625 for
        // each of the two beyond them.
        const float f = (i % 2 == 0) ? 0.0f : 0.5f;
        const float f2 = f * f, f3 = f2 * f;
        const float h00 = 2.0f * f3 - 3.0f * f2 + 1.0f;
        const float h01 = -2.0f * f3 + 3.0f * f2;
        const float h10 = f3 - 2.0f * f2 + f;
        const float h11 = f3 - f2;
        for (int32_t axis = 0; axis < 2; ++axis)
            out[2 * i + axis] = h00 * at(k, axis) + h01 * at(k + 1, axis) +
                h10 * (at(k + 1, axis) - at(k - 1, axis)) / 2.0f + h11 * (at(k + 2, axis) - at(k, axis)) / 2.0f;
    }
}

void partCentreAndSize(const PointSlot& eye, float info[4])
{
    float sx = 0.0f, sy = 0.0f;
    for (int32_t i = 0; i < kEyePointCount; ++i) {
        sx += eye.x(i);
        sy += eye.y(i);
    }
    const float dx = eye.x(kEyeCornerOuter) - eye.x(kEyeCornerInner);
    const float dy = eye.y(kEyeCornerOuter) - eye.y(kEyeCornerInner);
    // The centre is the mean of all six points, while the size below uses just the distance
    // between the corners.
    info[0] = sx / kEyePointCount;
    info[1] = sy / kEyePointCount;
    info[2] = static_cast<float>(kEyeSizeFactor * std::sqrt(dx * dx + dy * dy));
    info[3] = kEyeInfoConstant;
}

// Fills the state for the package writer. A failure can leave it partly filled, and giving buffers
// back is then up to the caller, as synthOnlyMain does.
int32_t prepareSynthesis(SynthState& state, const SynthArguments& args, std::string& error)
{
    if (!storeArguments(state, args, error))
        return kSynthBadArguments;
    if (!parseFaceDataPrm(args.prm, args.prmLength, state, error))
        return kSynthBadFaceData;

    const int32_t m = state.modelSize, t = state.textureSize;
    // Allocated before the window is placed, so a refused window leaves this buffer behind.
    state.modelImage.assign(static_cast<size_t>(m) * static_cast<size_t>(m), 0);
    if (state.wholeImageWindow)
        state.cropWindow = {0.5f, 1.0f, 0.5f};
    else if (!placeFaceWindow(state, args.y, args.scale, error))
        return kSynthBadFaceData;
    measureEyes(state);

    resampleWindow(state, args, m, state.modelImage.data());
    // Equal sizes would give the same pixels again, so no second image is made and one from an
    // earlier run is dropped.
    if (t != m) {
        state.textureImage.assign(static_cast<size_t>(t) * static_cast<size_t>(t), 0);
        resampleWindow(state, args, t, state.textureImage.data());
    } else {
        state.textureImage = {};
    }
    // Set only now, when the points are in their final coordinates and no step is left that can
    // fail.
    state.pointsReady = true;
    placePartCentres(state, args);
    return kSynthDone;
}

int32_t synthOnlyMain(SynthState& state, const SynthArguments& args, std::string& error)
{
    int32_t status = prepareSynthesis(state, args, error);
    // The && keeps the writer from running on a state that preparation did not finish.
    if (status == kSynthDone && writeFacePackage(state, engineWorkFiles(args.expressionText), error) != 0)
        status = kSynthPackageFailed;
    if (status != kSynthDone) {
        std::fprintf(stderr, "synthOnlyMain: %s\n", error.c_str());
        // Covers failures of both stages, so the caller never has to release after an error.
        releaseSynthBuffers(state);
        return status;
    }
    std::printf("synthOnlyMain finished \n");
    return kSynthDone;
}

} // namespace engine
