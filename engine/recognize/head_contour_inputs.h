#pragma once

#include "engine/recognize/prm_blocks.h"
#include "engine/recognize/stage2_values.h"
#include "engine/recognize/work_image.h"

namespace engine {

// What stage 3 reads of the stages before it: stage 2's image and point
// blocks, the contour's vertical extent (prm.contourBottom, prm.contourTop,
// which give the stage-2 image's sampling of the work image) and the work
// image itself.
struct HeadContourInputs {
    const Stage2Values& stage2;
    const PrmBlocks& prm;
    const WorkImage& work;
};

} // namespace engine
