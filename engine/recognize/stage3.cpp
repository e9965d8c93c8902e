#include "engine/recognize/stage3.h"

#include "engine/recognize/head_color_refine.h"
#include "engine/recognize/head_contour.h"
#include "engine/recognize/head_contour_search.h"
#include "engine/recognize/jaw_background_edge.h"
#include "engine/recognize/recognition_state.h"

#include <memory>

namespace engine {
namespace {

// head.points := a new copy of head.aux.
void keepFittedContour(RecognitionState& s)
{
    storeContourCopy(&s.head.points, &s.head.count, s.head.aux.get(), s.head.auxCount);
}

} // namespace

int32_t segmentFaceRegionStage3(RecognitionState& state)
{
    const std::unique_ptr<HeadContourMasks> masks(new HeadContourMasks);
    HeadContour contour;
    const int32_t status = fitHeadContour(state, masks.get(), &contour);
    if (status != kRecogOk)
        return status;
    const std::unique_ptr<float[]> points = std::move(contour.points);
    if (!contour.uniformBackground || !refineHeadContour(state, *masks, contour.count, points.get()))
        keepFittedContour(state);
    if (pullHeadSidesOffBackground(state, state.head.count, state.head.points.get()) > 0)
        storeContourCopy(&state.head.aux, &state.head.auxCount, state.head.points.get(), state.head.count);
    return kRecogOk;
}

} // namespace engine
