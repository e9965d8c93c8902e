#pragma once

#include "engine/recognize/crop_pyramid.h"
#include "engine/recognize/face_location.h"
#include "engine/recognize/recognition_nets.h"
#include "engine/recognize/side_shape_lists.h"
#include "engine/recognize/stage1_grids.h"

namespace engine {

// What stage 1 fills: the face-crop window and its pyramid, the points and
// frames of the face's parts and the ranked face-side shapes.
struct Stage1Results {
    CropPyramid& crop;
    FaceLocation& face;
    SideShapeLists& sides;
};

// What stage 1 works with: the mouth and brow nets, which each search loads
// and frees again, and the grids they are sampled on.
struct Stage1Tools {
    RecognitionNets& nets;
    Stage1Grids& grids;
};

} // namespace engine
