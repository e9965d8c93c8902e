#pragma once

#include "engine/recognize/crop_pyramid.h"
#include "engine/recognize/eye_fit_record.h"
#include "engine/recognize/face_location.h"
#include "engine/recognize/prm_blocks.h"
#include "engine/recognize/recognition_nets.h"
#include "engine/recognize/side_shape_lists.h"
#include "engine/recognize/stage2_values.h"
#include "engine/recognize/work_image.h"

namespace engine {

// What stage 2 reads of stage 1: the work image, the face-crop pyramid, the
// face's points and frames and the ranked side shapes.
struct Stage2Inputs {
    const WorkImage& work;
    const CropPyramid& crop;
    const FaceLocation& face;
    const SideShapeLists& sides;
};

// What stage 2 works with: the jaw-line nets and the eye fitting's record,
// which its steps load and release again.
struct Stage2Tools {
    RecognitionNets& nets;
    EyeFitRecord& eyeFit;
};

// What stage 2 fills: its image, picture bounds and blocks, and the point
// blocks of FaceData.prm.
struct Stage2Results {
    Stage2Values& stage2;
    PrmBlocks& prm;
};

// What the jaw step of stage 2 reads: stage 1's crop images, face points and
// frames and side shapes, stage 2's picture bounds and the blocks fitted
// before it (the mouth line and the eyes).
struct JawInputs {
    const CropPyramid& crop;
    const FaceLocation& face;
    const SideShapeLists& sides;
    const Stage2Values& stage2;
    const PrmBlocks& prm;
};

} // namespace engine
