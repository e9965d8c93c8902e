/*
 * Runs the second recognition stage: it fits the mouth, eyes and jaw on the images and face data
 * of stage 1 and leaves their points in numbered blocks. sp_proc3 drives the steps in a fixed
 * order and stops at the first one that fails. Until convertStage2Blocks runs, the blocks are in
 * crop units; it then rewrites them in work units and derives a second set relative to the contour
 * image, whose extent setStage2Header has fixed.
 */
#include "engine/recognize/stage2.h"

#include "engine/recognize/mouth_line.h"
#include "engine/recognize/stage2_eyes.h"
#include "engine/recognize/stage2_image.h"
#include "engine/recognize/stage2_jaw.h"
#include "os/core/log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace engine {
namespace {

// The last work pixel, work-normalised.
constexpr float kWorkLast = static_cast<float>(kWorkSide - 1) / static_cast<float>(kWorkSide);

// The counts are stored as floats; the cast drops any fraction and the clamp keeps loops over a
// block inside its kPrmBlockPoints entries.
int32_t blockCount(const PrmBlocks& prm, int32_t k)
{
    return std::clamp(static_cast<int32_t>(prm.blockCounts[k]), 0, kPrmBlockPoints);
}

// Every point gives two lines with the same index, first its work coordinates, then its
// contour-image ones, so this belongs after the conversion.
void printFinalBlock(const PrmBlocks& prm, const Stage2Values& stage2, const char* title, int32_t k)
{
    const int32_t n = blockCount(prm, k);
    std::printf("%s%d\n", title, n);
    for (int32_t i = 0; i < n; ++i) {
        printPointLine(i, prm.blocks[k][i][0], prm.blocks[k][i][1]);
        printPointLine(i, stage2.blocks[k][i][0], stage2.blocks[k][i][1]);
    }
}

bool stage1ImagesPresent(const Stage2Inputs& in)
{
    return in.work.pixels && in.crop.packed512 && in.crop.gray512 && in.crop.gray128 && in.crop.grayInverted512;
}

// The fitted jaw as block 0.
void storeJawBlock(const float jaw[kJawPointCount][2], PrmBlocks& prm)
{
    // The size is spelled out as a type because jaw is a pointer here, and sizeof jaw would give
    // one row only.
    std::memcpy(prm.blocks[0], jaw, sizeof(float[kJawPointCount][2]));
    prm.blockCounts[0] = static_cast<float>(kJawPointCount);
}

} // namespace

int32_t setStage2Header(PrmBlocks& prm, float contourFactor)
{
    // Written as a negated range test so that NaN is refused along with zero, negative and too
    // large factors. A refused factor leaves prm unchanged.
    if (!(contourFactor > 0.0f && contourFactor <= kStage2MaxContourFactor)) {
        std::fprintf(stderr, "stage 2: contour image factor %g refused\n", contourFactor);
        return kRecogBadSetting;
    }
    const double f = contourFactor;
    prm.flag = true;
    prm.scale = 1.0f;
    prm.contourTop = static_cast<float>(0.5 + 0.5 * f);
    prm.contourBottom = static_cast<float>(0.5 - 0.5 * f);
    return kRecogOk;
}

// Gives the work image's left, right, first-row and last-row limits in crop units. A crop from
// 0.25 to 0.75 yields -0.5 on the left. The window must have a width and height other than zero.
void computePictureBounds(const CropPyramid& crop, float bounds[4])
{
    const float w = crop.x1 - crop.x0;
    const float h = crop.y1 - crop.y0;
    bounds[0] = (0.0f - crop.x0) / w;
    bounds[1] = (kWorkLast - crop.x0) / w;
    bounds[2] = (0.0f - crop.y0) / h;
    bounds[3] = (kWorkLast - crop.y0) / h;
}

// Converts in place, so it must run once per fit: a second run would take work coordinates for
// crop ones.
void convertStage2Blocks(const CropPyramid& crop, PrmBlocks& prm, Stage2Values& stage2)
{
    // Recovers the contour factor from the header. With factor 2, left is -0.5, so work x 0
    // becomes 0.25 and the middle 0.5 stays put.
    const float f = prm.contourTop - prm.contourBottom;
    const float left = 0.5f - 0.5f * f;
    for (int32_t k = 0; k < kPrmBlockCount; ++k) {
        const int32_t n = blockCount(prm, k);
        for (int32_t i = 0; i < n; ++i) {
            float* p = prm.blocks[k][i];
            const float x = crop.x0 + (crop.x1 - crop.x0) * p[0];
            const float y = crop.y0 + (crop.y1 - crop.y0) * p[1];
            p[0] = x;
            p[1] = y;
            stage2.blocks[k][i][0] = (x - left) / f;
            stage2.blocks[k][i][1] = (y - prm.contourBottom) / f;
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

void printStage2Result(const PrmBlocks& prm, const Stage2Values& stage2)
{
    printFinalBlock(prm, stage2, "MOUTH FINAL DATA ", 3);
    printFinalBlock(prm, stage2, "EyeOut FINAL DATA ", 4);
    printFinalBlock(prm, stage2, "EyeOut FINAL DATA ", 5);
    std::printf("\n");
}

int32_t sp_proc3(const Stage2Inputs& in, const Stage2Tools& tools, const Stage2Results& out, float contourImageFact)
{
    if (!stage1ImagesPresent(in)) {
        std::fprintf(stderr, "stage 2: stage 1 images missing\n");
        return kRecogNoImage;
    }
    int32_t result = setStage2Header(out.prm, contourImageFact);
    if (result != kRecogOk)
        return result;
    computePictureBounds(in.crop, out.stage2.pictureBounds);
    result = fitMouthLine(in.crop, in.face, out.prm);
    if (result == kRecogOk)
        result = buildStage2Image(in.work, out.prm, out.stage2);
    if (result == kRecogOk)
        result = fitEyesStage2(in.crop, in.face, tools.eyeFit, out.prm);
    if (result == kRecogOk) {
        float jaw[kJawPointCount][2];
        result = fitJawStage2({in.crop, in.face, in.sides, out.stage2, out.prm}, tools.nets, jaw);
        // The jaw goes through a local array, so block 0 takes these points only after a
        // successful fit.
        if (result == kRecogOk)
            storeJawBlock(jaw, out.prm);
    }
    // On failure the blocks stay unconverted, and what earlier steps wrote remains in out.
    if (result != kRecogOk)
        return result;
    convertStage2Blocks(in.crop, out.prm, out.stage2);
    printStage2Result(out.prm, out.stage2);
    std::fflush(stdout);
    os::logDebug("sp_proc3 finished");
    return kRecogOk;
}

} // namespace engine
