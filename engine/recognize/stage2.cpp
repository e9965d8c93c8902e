#include "engine/recognize/stage2.h"

#include "engine/detect/engine_input.h"
#include "engine/recognize/mouth_line.h"
#include "engine/recognize/stage2_eyes.h"
#include "engine/recognize/stage2_image.h"
#include "engine/recognize/stage2_jaw.h"
#include "os/core/log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engine {
namespace {

// The last work pixel, work-normalised.
constexpr float kWorkLast = static_cast<float>(kWorkSide - 1) / static_cast<float>(kWorkSide);

int32_t blockCount(const RecognitionState& state, int32_t k)
{
    return std::clamp(static_cast<int32_t>(state.prmBlockCounts[k]), 0, kPrmBlockPoints);
}

void printFinalBlock(const RecognitionState& s, const char* title, int32_t k)
{
    const int32_t n = blockCount(s, k);
    std::printf("%s%d\n", title, n);
    for (int32_t i = 0; i < n; ++i) {
        printPointLine(i, s.prmBlocks[k][i][0], s.prmBlocks[k][i][1]);
        printPointLine(i, s.stage2Blocks[k][i][0], s.stage2Blocks[k][i][1]);
    }
}

bool stage1ImagesPresent(const RecognitionState& s)
{
    return s.workImage && s.cropPacked512 && s.cropGray512 && s.cropGray128 && s.cropGrayInverted512;
}

} // namespace

int32_t setStage2Header(RecognitionState& s, float contourFactor)
{
    if (!(contourFactor > 0.0f && contourFactor <= kStage2MaxContourFactor)) {
        std::fprintf(stderr, "stage 2: contour image factor %g refused\n", contourFactor);
        return kRecogBadSetting;
    }
    const double f = contourFactor;
    s.prmFlag = true;
    s.prmScale = 1.0f;
    s.prmContourTop = static_cast<float>(0.5 + 0.5 * f);
    s.prmContourBottom = static_cast<float>(0.5 - 0.5 * f);
    return kRecogOk;
}

void computePictureBounds(RecognitionState& s)
{
    const float w = s.cropX1 - s.cropX0;
    const float h = s.cropY1 - s.cropY0;
    s.pictureBounds[0] = (0.0f - s.cropX0) / w;
    s.pictureBounds[1] = (kWorkLast - s.cropX0) / w;
    s.pictureBounds[2] = (0.0f - s.cropY0) / h;
    s.pictureBounds[3] = (kWorkLast - s.cropY0) / h;
}

void convertStage2Blocks(RecognitionState& s)
{
    const float f = s.prmContourTop - s.prmContourBottom;
    const float left = 0.5f - 0.5f * f;
    for (int32_t k = 0; k < kPrmBlockCount; ++k) {
        const int32_t n = blockCount(s, k);
        for (int32_t i = 0; i < n; ++i) {
            float* p = s.prmBlocks[k][i];
            const float x = s.cropX0 + (s.cropX1 - s.cropX0) * p[0];
            const float y = s.cropY0 + (s.cropY1 - s.cropY0) * p[1];
            p[0] = x;
            p[1] = y;
            s.stage2Blocks[k][i][0] = (x - left) / f;
            s.stage2Blocks[k][i][1] = (y - s.prmContourBottom) / f;
        }
    }
}

void printPointLine(int32_t i, float x, float y)
{
    std::printf("%d %g, %g\n", i, static_cast<double>(x), static_cast<double>(y));
}

void printPointLines(const float (*points)[2], int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        printPointLine(i, points[i][0], points[i][1]);
}

void printStage2Result(const RecognitionState& state)
{
    printFinalBlock(state, "MOUTH FINAL DATA ", 3);
    printFinalBlock(state, "EyeOut FINAL DATA ", 4);
    printFinalBlock(state, "EyeOut FINAL DATA ", 5);
    std::printf("\n");
}

int32_t sp_proc3(RecognitionState& s)
{
    if (!stage1ImagesPresent(s)) {
        std::fprintf(stderr, "stage 2: stage 1 images missing\n");
        return kRecogNoImage;
    }
    int32_t result = setStage2Header(s, contourImageFact);
    if (result != kRecogOk)
        return result;
    computePictureBounds(s);
    result = fitMouthLine(s);
    if (result == kRecogOk)
        result = buildStage2Image(s);
    if (result == kRecogOk)
        result = fitEyesStage2(s);
    if (result == kRecogOk)
        result = fitJawStage2(s);
    if (result != kRecogOk)
        return result;
    convertStage2Blocks(s);
    printStage2Result(s);
    std::fflush(stdout);
    os::logDebug("sp_proc3 finished");
    return kRecogOk;
}

} // namespace engine
