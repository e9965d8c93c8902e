#include "engine/recognize/stage2.h"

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
    return std::clamp(static_cast<int32_t>(state.prm.blockCounts[k]), 0, kPrmBlockPoints);
}

void printFinalBlock(const RecognitionState& s, const char* title, int32_t k)
{
    const int32_t n = blockCount(s, k);
    std::printf("%s%d\n", title, n);
    for (int32_t i = 0; i < n; ++i) {
        printPointLine(i, s.prm.blocks[k][i][0], s.prm.blocks[k][i][1]);
        printPointLine(i, s.stage2.blocks[k][i][0], s.stage2.blocks[k][i][1]);
    }
}

bool stage1ImagesPresent(const RecognitionState& s)
{
    return s.work.pixels && s.crop.packed512 && s.crop.gray512 && s.crop.gray128 && s.crop.grayInverted512;
}

} // namespace

int32_t setStage2Header(RecognitionState& s, float contourFactor)
{
    if (!(contourFactor > 0.0f && contourFactor <= kStage2MaxContourFactor)) {
        std::fprintf(stderr, "stage 2: contour image factor %g refused\n", contourFactor);
        return kRecogBadSetting;
    }
    const double f = contourFactor;
    s.prm.flag = true;
    s.prm.scale = 1.0f;
    s.prm.contourTop = static_cast<float>(0.5 + 0.5 * f);
    s.prm.contourBottom = static_cast<float>(0.5 - 0.5 * f);
    return kRecogOk;
}

void computePictureBounds(RecognitionState& s)
{
    const float w = s.crop.x1 - s.crop.x0;
    const float h = s.crop.y1 - s.crop.y0;
    s.stage2.pictureBounds[0] = (0.0f - s.crop.x0) / w;
    s.stage2.pictureBounds[1] = (kWorkLast - s.crop.x0) / w;
    s.stage2.pictureBounds[2] = (0.0f - s.crop.y0) / h;
    s.stage2.pictureBounds[3] = (kWorkLast - s.crop.y0) / h;
}

void convertStage2Blocks(RecognitionState& s)
{
    const float f = s.prm.contourTop - s.prm.contourBottom;
    const float left = 0.5f - 0.5f * f;
    for (int32_t k = 0; k < kPrmBlockCount; ++k) {
        const int32_t n = blockCount(s, k);
        for (int32_t i = 0; i < n; ++i) {
            float* p = s.prm.blocks[k][i];
            const float x = s.crop.x0 + (s.crop.x1 - s.crop.x0) * p[0];
            const float y = s.crop.y0 + (s.crop.y1 - s.crop.y0) * p[1];
            p[0] = x;
            p[1] = y;
            s.stage2.blocks[k][i][0] = (x - left) / f;
            s.stage2.blocks[k][i][1] = (y - s.prm.contourBottom) / f;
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

int32_t sp_proc3(RecognitionState& s, float contourImageFact)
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
