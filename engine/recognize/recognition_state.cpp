/*
 * Builds, empties, resets and deletes the recognition record, and holds the small operations on
 * its images and points. Each helper in the unnamed namespace empties one group of buffers, and
 * the public releases are combinations of those helpers, so a buffer added to a helper is covered
 * by each release that calls it. Net layers are constructed before a record is handed out, and
 * releasing the record frees the nets but leaves its recogniser in place. The rotations work in
 * place and pass over absent images.
 */
#include "engine/recognize/recognition_state.h"
#include "engine/detect/face_recognizer.h"

#include "engine/recognize/image_rotation.h"

#include <cstdio>
#include <cstring>

namespace engine {

namespace {

// The crop window's corners stay as they are; only the images go.
void releasePyramid(RecognitionState& s)
{
    s.crop.packed512.reset();
    s.crop.packed256.reset();
    s.crop.packed128.reset();
    s.crop.gray512.reset();
    s.crop.gray256.reset();
    s.crop.gray128.reset();
    s.crop.grayInverted512.reset();
}

// Leaves the table and its count alone, which lets freeStage2Buffers empty the lists while the
// shapes they were ranked from stay loaded.
void clearSideShapeLists(RecognitionState& s)
{
    s.sides.listCount = 0;
    s.sides.ready = false;
}

// The count drops to 0 with the table, so it never promises rows that are gone.
void releaseSideShapes(RecognitionState& s)
{
    s.sides.table.reset();
    s.sides.count = 0;
    clearSideShapeLists(s);
}

void releaseStage2Buffers(RecognitionState& s)
{
    s.stage2.image.reset();
    s.eyeFit.eyePatch.reset();
    s.head.points.reset();
    s.head.count = 0;
    s.head.aux.reset();
    s.head.auxCount = 0;
}

void constructNets(NeuralNet* nets, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        constructNeuronLayer(&nets[i].InputLayer);
        constructNeuronLayer(&nets[i].HiddenLayer);
        constructNeuronLayer(&nets[i].OutputLayer);
    }
}

// cx and cy are pixels of this image, not normalised coordinates.
void rotatePacked(uint32_t* pixels, int32_t side, float cx, float cy, float angle)
{
    if (pixels)
        rotatePackedImage(cx, cy, pixels, side, angle);
}

void rotateGray(uint8_t* pixels, int32_t side, float angle)
{
    const float centre = static_cast<float>(side / 2);
    if (pixels)
        rotateGrayImage(centre, centre, pixels, side, angle);
}

} // namespace

void constructRecognitionNets(RecognitionState& state)
{
    constructNets(state.nets.mouOrg, kMouOrgNetCount);
    constructNets(state.nets.bowOrg, kBowOrgNetCount);
    constructNets(state.nets.agoOrg2, kAgoOrg2NetCount);
    constructNets(state.eyeFit.eyeOrgNets, kEyeOrgNetCount);
}

void releaseRecognitionState(RecognitionState& state)
{
    freeRecognitionBuffers(state);
    for (NeuralNet& net : state.nets.mouOrg)
        freeNet(&net);
    for (NeuralNet& net : state.nets.bowOrg)
        freeNet(&net);
    for (NeuralNet& net : state.nets.agoOrg2)
        freeNet(&net);
    for (NeuralNet& net : state.eyeFit.eyeOrgNets)
        freeNet(&net);
}

// Defined here because the header only declares FaceRecognizer, and delete needs the complete
// type.
void FaceRecognizerDelete::operator()(FaceRecognizer* recognizer) const
{
    destroyRecognizer(*recognizer);
    delete recognizer;
}

void resetRecognitionState(RecognitionState& state)
{
    // Has to come first: the assignment below overwrites the net layers, and their weights must be
    // freed before that.
    releaseRecognitionState(state);
    RecognitionState fresh{};
    // The recogniser and the eye-fit scratch are moved across, so both survive the reset without
    // being made again.
    fresh.recognizer = std::move(state.recognizer);
    fresh.eyeFit.scratch = std::move(state.eyeFit.scratch);
    state = std::move(fresh);
    // The layers just moved in from fresh were never constructed, so this must follow the
    // assignment.
    constructRecognitionNets(state);
}

void RecognitionStateDelete::operator()(RecognitionState* state) const
{
    releaseRecognitionState(*state);
    delete state;
}

RecognitionStateOwner makeRecognitionState()
{
    // The owner takes the record at once; should a later allocation throw, its deleter runs on
    // nets that are already constructed.
    RecognitionStateOwner state(new RecognitionState());
    constructRecognitionNets(*state);
    state->recognizer.reset(new FaceRecognizer());
    constructRecognizer(*state->recognizer);
    return state;
}

uint32_t* getWorkImage(RecognitionState& state)
{
    return state.work.pixels.get();
}

WorkPoint cropCenterOf(const FaceLocation& face)
{
    constexpr float kPixelToNormalised = 1.0f / static_cast<float>(kWorkSide);
    return {face.cropCenterPx.x * kPixelToNormalised, face.cropCenterPx.y * kPixelToNormalised};
}

int32_t loadWorkImage(RecognitionState& state, const uint32_t* pixels, int32_t w, int32_t h)
{
    if (!pixels || w != kWorkSide || h != kWorkSide) {
        std::fprintf(stderr, "work image refused: %d x %d pixels%s, expected %d x %d\n", w, h,
            pixels ? "" : " without data", kWorkSide, kWorkSide);
        return kRecogNoImage;
    }
    // The copy is complete before the old image is released, so a failed allocation leaves the
    // record unchanged and pixels may even be the current work image.
    auto copy = std::make_unique_for_overwrite<uint32_t[]>(kWorkPixelCount);
    std::memcpy(copy.get(), pixels, sizeof(uint32_t) * kWorkPixelCount);
    state.work.pixels = std::move(copy);
    return kRecogOk;
}

void freeWorkImage(RecognitionState& state)
{
    state.work.pixels.reset();
}

void freeStage1Buffers(RecognitionState& state)
{
    freeWorkImage(state);
    freeStage1BuffersKeepImage(state);
}

void freeStage1BuffersKeepImage(RecognitionState& state)
{
    releasePyramid(state);
    releaseSideShapes(state);
}

void freeStage2Buffers(RecognitionState& state)
{
    freeWorkImage(state);
    releasePyramid(state);
    clearSideShapeLists(state);
    releaseStage2Buffers(state);
}

int32_t freeRecognitionBuffers(RecognitionState& state)
{
    // This leaves only the side-shape table, which the next call releases; clearing the lists
    // twice does no harm.
    freeStage2Buffers(state);
    releaseSideShapes(state);
    return 0;
}

void rotatePyramid(CropPyramid& crop, float angle)
{
    const auto centre = [](int32_t side) { return static_cast<float>(side / 2); };
    rotatePacked(crop.packed512.get(), kCropSide512, centre(kCropSide512), centre(kCropSide512), angle);
    rotateGray(crop.gray512.get(), kCropSide512, angle);
    rotateGray(crop.gray256.get(), kCropSide256, angle);
    rotateGray(crop.gray128.get(), kCropSide128, angle);
    rotatePacked(crop.packed256.get(), kCropSide256, centre(kCropSide256), centre(kCropSide256), angle);
    rotatePacked(crop.packed128.get(), kCropSide128, centre(kCropSide128), centre(kCropSide128), angle);
    rotateGray(crop.grayInverted512.get(), kCropSide512, angle);
}

void rotateWorkImage(WorkImage& work, float angle)
{
    constexpr float kCentre = static_cast<float>(kWorkSide / 2);
    rotatePacked(work.pixels.get(), kWorkSide, kCentre, kCentre, angle);
}

// cropCentre is in work-image pixels, unlike the normalised result of cropCenterOf.
void rotateWorkImageAboutCrop(WorkImage& work, WorkPixel cropCentre, float angle)
{
    rotatePacked(work.pixels.get(), kWorkSide, cropCentre.x, cropCentre.y, angle);
}

void mapPointsToFrame(const float* src, int32_t count, float* dst, const float origin[2], const float axisX[2],
    float sx, float sy, const float axisY[2])
{
    for (int32_t i = 0; i < count; ++i) {
        // Both coordinates are read before dst is written, so dst may be src itself. With origin
        // (0.5, 0.5), axes (1, 0) and (0, 1), sx 0.5 and sy 1, the point (2, 1) becomes (1.5,
        // 1.5).
        const float x = sx * src[2 * i];
        const float y = sy * src[2 * i + 1];
        dst[2 * i] = origin[0] + x * axisX[0] + y * axisY[0];
        dst[2 * i + 1] = origin[1] + x * axisX[1] + y * axisY[1];
    }
}

} // namespace engine
