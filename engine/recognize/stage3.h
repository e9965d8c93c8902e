#pragma once

#include "engine/recognize/head_contour_inputs.h"
#include "engine/recognize/head_outline.h"
#include "engine/recognize/recognition_codes.h"

#include <cstdint>

// Stage 3 of the recognition: the head contour. The synthesis run calls it
// after stage 2 (which leaves stage2.blocks and stage2.image) and before
// writeFaceDataPrm, which carries the contour as FaceData.prm's last block.
namespace engine {

// Fits the head contour (head_contour.h). When the background is not
// uniform that contour is the result; when it is, the contour is refined
// once more on the colour models of the face and the background
// (head_color_refine.h). Reads only `in`; its result is `head`.
// ensures: kRecogOk with head.points (head.count points) and
//   head.aux (head.auxCount points) new arrays of the same
//   contour, 2 N - 1 points for the N of the extended mean contour, the
//   previous arrays released. Otherwise fitHeadContour's failure
//   (kRecogNoImage, kRecogDegeneratePoints, kRecogDataUnreadable) with its
//   message, and no head contour changed: the run must stop, as
//   FaceData.prm cannot be written without one.
int32_t segmentFaceRegionStage3(const HeadContourInputs& in, HeadOutline& head);

} // namespace engine
