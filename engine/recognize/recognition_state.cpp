#include "engine/recognize/recognition_state.h"

#include "engine/recognize/image_rotation.h"

#include <cstdio>
#include <cstring>

namespace engine {

namespace {

template<typename T>
void releaseBuffer(T*& buffer)
{
    delete[] buffer;
    buffer = nullptr;
}

void releasePyramid(RecognitionState& s)
{
    releaseBuffer(s.cropPacked512);
    releaseBuffer(s.cropPacked256);
    releaseBuffer(s.cropPacked128);
    releaseBuffer(s.cropGray512);
    releaseBuffer(s.cropGray256);
    releaseBuffer(s.cropGray128);
    releaseBuffer(s.cropGrayInverted512);
}

void clearSideShapeLists(RecognitionState& s)
{
    s.sideShapeListCount = 0;
    s.sideShapesReady = false;
}

void releaseSideShapes(RecognitionState& s)
{
    releaseBuffer(s.sideShapeTable);
    s.sideShapeCount = 0;
    clearSideShapeLists(s);
}

void releaseStage2Buffers(RecognitionState& s)
{
    releaseBuffer(s.stage2Buffer);
    releaseBuffer(s.eyeFit.eyePatch);
    releaseBuffer(s.agoAreaMap);
    releaseBuffer(s.headContourPoints);
    s.headContourCount = 0;
    releaseBuffer(s.headContourAux);
    s.headContourAuxCount = 0;
}

void constructNets(NeuralNet* nets, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        constructNeuronLayer(&nets[i].InputLayer);
        constructNeuronLayer(&nets[i].HiddenLayer);
        constructNeuronLayer(&nets[i].OutputLayer);
    }
}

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

// Maps a crop-normalised point to work-normalised coordinates in place.
void uncropPoint(const RecognitionState& s, float* p)
{
    p[0] = s.cropX0 + (s.cropX1 - s.cropX0) * p[0];
    p[1] = s.cropY0 + (s.cropY1 - s.cropY0) * p[1];
}

} // namespace

void constructRecognitionNets(RecognitionState& state)
{
    constructNets(state.mouOrgNets, kMouOrgNetCount);
    constructNets(state.bowOrgNets, kBowOrgNetCount);
    constructNets(state.agoOrg2Nets, kAgoOrg2NetCount);
    constructNets(state.eyeFit.eyeOrgNets, kEyeOrgNetCount);
}

void releaseRecognitionState(RecognitionState& state)
{
    freeRecognitionBuffers(state);
    for (NeuralNet& net : state.mouOrgNets)
        freeNet(&net);
    for (NeuralNet& net : state.bowOrgNets)
        freeNet(&net);
    for (NeuralNet& net : state.agoOrg2Nets)
        freeNet(&net);
    for (NeuralNet& net : state.eyeFit.eyeOrgNets)
        freeNet(&net);
}

void RecognitionStateDelete::operator()(RecognitionState* state) const
{
    releaseRecognitionState(*state);
    delete state;
}

RecognitionStateOwner makeRecognitionState()
{
    RecognitionStateOwner state(new RecognitionState());
    constructRecognitionNets(*state);
    return state;
}

void setEyePoints(RecognitionState& state, const float points[4])
{
    std::memcpy(state.eyePoints, points, sizeof state.eyePoints);
}

void setCropEyePoints(RecognitionState& state, const float points[4])
{
    std::memcpy(state.cropEyePoints, points, sizeof state.cropEyePoints);
}

void setMouthPoint(RecognitionState& state, const float point[2])
{
    std::memcpy(state.mouthPoint, point, sizeof state.mouthPoint);
}

uint32_t* getWorkImage(RecognitionState& state)
{
    return state.workImage;
}

float* getCropCenter(RecognitionState& state, float out[2])
{
    constexpr float kPixelToNormalised = 1.0f / static_cast<float>(kWorkSide);
    out[0] = state.faceCropCenterPx[0] * kPixelToNormalised;
    out[1] = state.faceCropCenterPx[1] * kPixelToNormalised;
    return out;
}

float* uncropMouthPoint(RecognitionState& state)
{
    uncropPoint(state, state.mouthPoint);
    return state.mouthPoint;
}

float* uncropEyePoints(RecognitionState& state)
{
    uncropPoint(state, state.cropEyePoints);
    uncropPoint(state, state.cropEyePoints + 2);
    return state.cropEyePoints;
}

int32_t loadWorkImage(RecognitionState& state, const uint32_t* pixels, int32_t w, int32_t h)
{
    if (!pixels || w != kWorkSide || h != kWorkSide) {
        std::fprintf(stderr, "work image refused: %d x %d pixels%s, expected %d x %d\n", w, h,
            pixels ? "" : " without data", kWorkSide, kWorkSide);
        return kRecogNoImage;
    }
    uint32_t* copy = new uint32_t[kWorkPixelCount];
    std::memcpy(copy, pixels, sizeof(uint32_t) * kWorkPixelCount);
    releaseBuffer(state.workImage);
    state.workImage = copy;
    return kRecogOk;
}

void freeWorkImage(RecognitionState& state)
{
    releaseBuffer(state.workImage);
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
    freeStage2Buffers(state);
    releaseSideShapes(state);
    return 0;
}

void rotatePyramid(RecognitionState& s, float angle)
{
    const auto centre = [](int32_t side) { return static_cast<float>(side / 2); };
    rotatePacked(s.cropPacked512, kCropSide512, centre(kCropSide512), centre(kCropSide512), angle);
    rotateGray(s.cropGray512, kCropSide512, angle);
    rotateGray(s.cropGray256, kCropSide256, angle);
    rotateGray(s.cropGray128, kCropSide128, angle);
    rotatePacked(s.cropPacked256, kCropSide256, centre(kCropSide256), centre(kCropSide256), angle);
    rotatePacked(s.cropPacked128, kCropSide128, centre(kCropSide128), centre(kCropSide128), angle);
    rotateGray(s.cropGrayInverted512, kCropSide512, angle);
}

void rotateWorkImage(RecognitionState& state, float angle)
{
    constexpr float kCentre = static_cast<float>(kWorkSide / 2);
    rotatePacked(state.workImage, kWorkSide, kCentre, kCentre, angle);
}

void rotateWorkImageAboutCrop(RecognitionState& s, float angle)
{
    rotatePacked(s.workImage, kWorkSide, s.faceCropCenterPx[0], s.faceCropCenterPx[1], angle);
}

void mapPointsToFrame(const RecognitionState& state, const float* src, float* dst, const float origin[2],
    const float axisX[2], float sx, float sy, const float axisY[2])
{
    for (int32_t i = 0; i < state.agoPointCount; ++i) {
        const float x = sx * src[2 * i];
        const float y = sy * src[2 * i + 1];
        dst[2 * i] = origin[0] + x * axisX[0] + y * axisY[0];
        dst[2 * i + 1] = origin[1] + x * axisX[1] + y * axisY[1];
    }
}

int32_t writePrmHook()
{
    return 0;
}

} // namespace engine
