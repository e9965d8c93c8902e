#pragma once

// Training of the stage-1 perceptrons: the two mouth nets (MouOrg) and the
// brow nets (BowOrg). Samples are made with stage 1's own code: labelled
// faces are placed into work images (augmented), the eye points (with the
// recogniser's typical error added) set the face-crop window and pyramid
// (setCropWindow, buildCropPyramid), and the nets' inputs are read at the
// stage's own sample grids (fillMouthGridA/B, fillBrowPatchGrid, gridSample).
//
// What the outputs mean:
// - mouth net A (grid 1.5 eye distances wide) and B (2 eye distances): high
//   (up to 0.95) when the grid's centre lies on the mouth (the centre of the
//   inner lip contour), falling off with the distance (A sharper than B), so
//   that their product peaks at the mouth;
// - brow nets 1 and 2: high when the patch's centre (k / 256 above the eye)
//   lies on the brow straight above the eye, falling off with |k - k*|;
// - the brow selector (net 0) chooses between two kinds of brow that the
//   labels do not tell apart: it stays all zero (0.5, net 1 alone) and nets
//   1 and 2 are the same brow finder.

#include "tools/train/face_data.h"
#include "tools/train/net_training.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace train {

struct Stage1Options {
    uint32_t seed = 1;
    int32_t copiesPerGroup = 24; // augmented copies one person may give at most
    int32_t copiesPerFace = 4;
    int32_t mouthPositions = 12; // grid positions sampled per copy
    float eyeNoise = 0.03f;      // eye distances, per coordinate
    NetPlan plan;

    static Stage1Options quick();
    static Stage1Options full();
};

struct Stage1Nets {
    mkres::NetWeights mouthA;
    mkres::NetWeights mouthB;
    mkres::NetWeights brow;
};

Stage1Nets trainStage1Nets(const std::vector<LabelledPhoto>& photos, const Stage1Options& options,
    const std::function<void(const std::string&)>& log);

// The point straight above (along the face's up direction v, unit) an eye
// where the brow polyline crosses, as the distance t from the eye; when the
// line misses the brow, the brow point nearest the line gives t.
float browLift(Point eye, Point up, const std::vector<Point>& brow);

} // namespace train
