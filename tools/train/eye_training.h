#pragma once

// Training of the stage-2 eye point nets (EyeOrg): the eye-shape net, the
// two ring nets of each eye corner and the three ring nets of each of the
// four lid points. Samples are made with the stages' own code: a labelled
// face in a work image, stage 1's crop pyramid from its eye points (with the
// recogniser's typical error), the eye patch and its stretched copy by
// prepareEyeFitInputs / prepareEyeWorkImage, the shape rings by
// buildEyeShapeRings / scoreEyeShapeRings and the point rings by
// buildPointRings around candidates placed as the searches place them, the
// inputs by sampleEyeWork. The labelled eye points are the 68-point scheme's
// six per eye (inner corner, upper lid inner and outer, outer corner, lower
// lid outer and inner).
//
// What the outputs mean: high (up to 0.95) when the candidate lies on the
// labelled eye, falling off with its distance d, 0.05 + 0.9 exp(-d^2 / 2 w^2):
// for a point net d is the ring centre's distance from its eye point
// (w = 1.5 patch pixels), so that the product of a point's nets peaks on it;
// for the eye-shape net d is the root mean square distance of the placed and
// stretched shape's six points from the labelled ones (w = 3 patch pixels).
// The outline-end fans (19, 20) and the upper-side net (21) are not trained:
// they follow an outline around the eye (toward the brow) that the labels do
// not hold.

#include "tools/mkres/perceptron_weights.h"
#include "tools/train/face_data.h"
#include "tools/train/net_training.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace train {

// The EyeOrg nets this trainer makes, by index in eyeOrgNets.
inline constexpr const auto& kTrainedEyeNets = mkres::kTrainedEyeOrgNets;

struct EyeNetOptions {
    uint32_t seed = 1;
    int32_t copiesPerGroup = 24;
    int32_t copiesPerFace = 3;
    int32_t candidates = 24; // positions per net and eye
    NetPlan plan;

    static EyeNetOptions quick();
    static EyeNetOptions full();
};

// The EyeOrg nets by index: kTrainedEyeNets trained, the others the ones
// tools/mkres makes in code (mkres::eyeOrgNet).
using EyeNets = std::array<mkres::NetWeights, 22>;

EyeNets trainEyeNets(const std::vector<LabelledPhoto>& photos, const EyeNetOptions& options,
    const std::function<void(const std::string&)>& log);

// Distances, in eye distances, of the six eye points of each eye that stage
// 2's eye fitting (fitEyesStage2, with the EyeOrg nets named by the engine's
// data paths) finds from the reference eyes to the labelled ones, over the
// frontal photograph faces with a 68-point shape (shown as
// forEachUprightFace shows them, upright or at the given tilts).
// requires: makeNeuDataPath ran for the nets to use.
std::vector<float> eyeShapeErrors(const std::vector<LabelledPhoto>& photos, const std::vector<float>& tilts = {});

} // namespace train
