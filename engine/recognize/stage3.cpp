#include "engine/recognize/stage3.h"

#include "engine/recognize/head_color_refine.h"
#include "engine/recognize/head_contour.h"
#include "engine/recognize/head_contour_search.h"
#include "engine/recognize/jaw_background_edge.h"
#include "engine/recognize/recognition_state.h"

#include <memory>

namespace engine {
namespace {

// headContourPoints := a new copy of headContourAux.
void keepFittedContour(RecognitionState& s)
{
    storeContourCopy(&s.headContourPoints, &s.headContourCount, s.headContourAux, s.headContourAuxCount);
}

} // namespace

int32_t segmentFaceRegionStage3(RecognitionState& state)
{
    const std::unique_ptr<HeadContourMasks> masks(new HeadContourMasks);
    HeadContour contour;
    const int32_t status = fitHeadContour(state, masks.get(), &contour);
    if (status != kRecogOk)
        return status;
    const std::unique_ptr<float[]> points(contour.points);
    if (!contour.uniformBackground || !refineHeadContour(state, *masks, contour.count, points.get()))
        keepFittedContour(state);
    if (pullHeadSidesOffBackground(state, state.headContourCount, state.headContourPoints) > 0)
        storeContourCopy(
            &state.headContourAux, &state.headContourAuxCount, state.headContourPoints, state.headContourCount);
    return kRecogOk;
}

} // namespace engine
