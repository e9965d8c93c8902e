#include "engine/recognize/head_contour.h"

#include "engine/detect/engine_paths.h"
#include "engine/recognize/head_contour_search.h"
#include "engine/recognize/jaw_area.h"
#include "engine/recognize/mean_contour.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace engine {
namespace {

static_assert(kMeanContourMinPoints >= kHeadContourMinPoints);
static_assert(kMeanContourMaxPoints <= kHeadContourMaxPoints);

// Working memory of one fitting, allocated once.
struct HeadContourWork {
    float meanContour[2 * kMeanContourMaxPoints];
    float mapped[2 * kMeanContourMaxPoints];
    float centres[kHeadContourMaxPoints]; // N / 2 pairs
    float inner[2 * kHeadContourMaxPoints];
    float outer[2 * kHeadContourMaxPoints];
    float middle[2 * kHeadContourMaxPoints];
    float normals[2 * kHeadContourMaxPoints];
    float best[kHeadContourMaxPoints];
    float shared[kHeadContourMaxPoints];
    int32_t sharers[kHeadContourMaxPoints];
    float smoothed[2 * (2 * kHeadContourMaxPoints - 1)];
    uint8_t bandTrimap[kHeadGridPixels];
    uint8_t classified[kHeadGridPixels];
    uint8_t soft[kHeadGridPixels];
    uint8_t prior[kHeadGridPixels];
    uint8_t crown[kHeadGridPixels];
    uint8_t votes[3][kHeadGridPixels];
    uint8_t headCore[kHeadGridPixels];
    uint8_t scratch[2 * kHeadGridPixels];
    int32_t componentMap[kHeadGridPixels];
    int32_t regionMap[kHeadGridPixels];
};

bool stagePointsFinite(const Stage2Values& stage2)
{
    for (int32_t block = 0; block < kHeadBlockCount; ++block) {
        const float* p = &stage2.blocks[block][0][0];
        if (!std::all_of(p, p + 2 * kHeadBlockPoints[block], [](float v) { return std::isfinite(v); }))
            return false;
    }
    return true;
}

} // namespace

int32_t fitHeadContour(const Stage2Values& stage2, HeadOutline& head, HeadContourMasks* masks, HeadContour* contour)
{
    contour->points.reset();
    contour->count = 0;
    contour->uniformBackground = 0;
    if (!stage2.image) {
        std::fprintf(stderr, "head contour: no stage-2 image\n");
        return kRecogNoImage;
    }
    if (!stagePointsFinite(stage2)) {
        std::fprintf(stderr, "head contour: stage-2 points are not finite\n");
        return kRecogDegeneratePoints;
    }
    const std::unique_ptr<HeadContourWork> w(new HeadContourWork);

    // Anchors and placement: the frame of the eyes and the mouth, the mean
    // contour.
    computeHeadAnchors(stage2.blocks, head.anchorPoints);
    if (computeHeadFrame(head) != kRecogOk) {
        std::fprintf(stderr, "head contour: eye centres and mouth give no frame\n");
        return kRecogDegeneratePoints;
    }
    int32_t n = 0;
    if (readMeanContour(meanContPath, w->meanContour, &n) != kRecogOk)
        return kRecogDataUnreadable;
    mapMeanContour(w->meanContour, n, head.frame, w->mapped);

    // Extension and midpoints: P, extended to the bottom edge, and its pair
    // midpoints.
    const int32_t extra = contourExtensionCount(w->mapped, n);
    const int32_t count = n + 2 * extra;
    auto P = std::make_unique_for_overwrite<float[]>(2 * static_cast<size_t>(count));
    extendContourToBottom(w->mapped, n, extra, P.get());
    contourCentres(count, P.get(), w->centres);

    // Jaw mask, inner and outer contour, band trimap, band outside the jaw,
    // colour grid and seeds: the masks.
    drawJawOutsideMask(stage2.blocks[kHeadJawBlock], masks->jawOutsideMask);
    makeInnerContour(count, P.get(), w->centres, w->inner);
    makeOuterContour(count, P.get(), w->centres, w->inner, w->outer);
    drawBandTrimap(count, w->inner, w->outer, w->bandTrimap);
    maskBandOutsideJaw(w->bandTrimap, masks->jawOutsideMask, masks->bandOutsideJawMask);
    GridImage image;
    initRgbGridImage(&image, kHeadGridSide, kHeadGridSide, 1);
    buildHeadColorImage(stage2.image.get(), &image);
    findSeedMasks(stage2.blocks, &image, masks->jawOutsideMask, w->scratch, masks->sideSeedMask, masks->lowerSeedMask);

    // Segmentation, classification, ring prior, neighbour vote and
    // background spread.
    HeadSegments segments = {};
    segments.componentMap = w->componentMap;
    segments.regionMap = w->regionMap;
    segmentHeadImage(&image, w->bandTrimap, w->classified, &segments);
    buildRingPrior(w->bandTrimap, w->prior, w->scratch);
    voteUnknownByNeighbors(kHeadGridSide, kHeadGridSide, w->classified, w->soft, w->componentMap, segments.forest);
    contour->uniformBackground = decideUniformBackground(w->soft, &segments);

    // Prior injection, hair colours, middle contour, crown mask, crown votes,
    // vote blend and head mask: the soft head map and the head mask.
    injectRingPrior(w->prior, w->soft);
    relabelByHairColors(count, w->inner, w->outer, w->soft, &segments);
    makeMiddleContour(count, w->inner, w->outer, w->middle);
    drawCrownMask(count, w->inner, w->middle, w->crown);
    voteCrownRegions(w->crown, &segments, w->votes[0], w->votes[1], w->votes[2]);
    blendCrownVotes(w->votes[0], w->votes[1], w->votes[2], w->soft);
    makeHeadMask(w->soft, masks->jawOutsideMask, masks->headMask, w->headCore);

    // Normals, normal search, smoothing and core cut: the contour moved to
    // the head's edge, smoothed, stored.
    contourNormals(count, P.get(), w->normals);
    searchAlongNormals(count, P.get(), w->normals, w->soft, w->best, w->shared, w->sharers);
    const int32_t m = smoothHeadContour(stage2.blocks[kHeadJawBlock], count, P.get(), w->smoothed);
    storeContourCopy(&head.aux, &head.auxCount, w->smoothed, m);
    clearBandUnderHead(w->headCore, masks->bandOutsideJawMask);

    releaseHeadSegments(&segments);
    freeRgbGridImage(&image);
    contour->points = std::move(P);
    contour->count = count;
    return kRecogOk;
}

} // namespace engine
