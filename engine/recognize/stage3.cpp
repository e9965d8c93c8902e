/*
 * Fits the contour, then refines it or copies head.aux to head.points, and last lets the side
 * correction work on head.points.
 */
#include "engine/recognize/stage3.h"

#include "engine/recognize/head_color_refine.h"
#include "engine/recognize/head_contour.h"
#include "engine/recognize/head_contour_search.h"
#include "engine/recognize/jaw_background_edge.h"

#include <memory>

namespace engine {
namespace {

// head.points := a new copy of head.aux.
void keepFittedContour(HeadOutline& head)
{
    storeContourCopy(&head.points, &head.count, head.aux.get(), head.auxCount);
}

} // namespace

int32_t segmentFaceRegionStage3(const HeadContourInputs& in, HeadOutline& head)
{
    const std::unique_ptr<HeadContourMasks> masks(new HeadContourMasks);
    HeadContour contour;
    const int32_t status = fitHeadContour(in.stage2, head, masks.get(), &contour);
    if (status != kRecogOk)
        return status;
    const std::unique_ptr<float[]> points = std::move(contour.points);
    // The || skips the refinement on a non-uniform background; a refinement that returns false
    // falls back to the fitted contour too.
    if (!contour.uniformBackground || !refineHeadContour(in.stage2, head, *masks, contour.count, points.get()))
        keepFittedContour(head);
    // After a positive result head.aux is overwritten from head.points, so both hold the same
    // contour.
    if (pullHeadSidesOffBackground(in, head, head.count, head.points.get()) > 0)
        storeContourCopy(&head.aux, &head.auxCount, head.points.get(), head.count);
    return kRecogOk;
}

} // namespace engine
