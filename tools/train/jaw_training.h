#pragma once

// Training of the stage-2 jaw nets (AgoOrg2) from the labelled jaws: the
// three chin nets (chin grids A, B, C) and the jaw-side net (trained once
// and written as both side nets, so that the side classifier's blend of the
// two does not matter). Samples are made with the stage's own code: a
// labelled face in a work image, stage 1's crop pyramid from its eye points
// (with the recogniser's typical error), the pattern evaluator anchored on
// the eyes and the labelled mouth, its picture prepared by
// prepareEvaluatorImage and its jaw reset to the jaw template; chin
// candidates by chinCandidate with their grids by buildChinGrid and
// scoreChinCandidate, side candidates by buildSideShape with their strip by
// fillJawStripGrid and evalNetOnGrid.
//
// The labelled jaw in the template frame: template points 2 to 11 are the
// 68-point scheme's jaw points 16, 14, 12, 10, 9, 7, 6, 4, 2, 0 (mirrored
// views take them the other way round), as the jaw template is built
// (shape_priors.h).
//
// What the outputs mean: 0.05 + 0.9 exp(-d^2 / 2 w^2) of the candidate's
// distance d from the labelled jaw, in mouth-to-eye distances: for a chin
// net the distance of the chin pair's midpoint (w = 0.04, four chin steps),
// for the side net the root mean square distance of the side's four points
// (w = 0.05). The side classifier (hmode5) stays at 0.5 and hmode8, which no
// step runs, at zero.

#include "tools/mkres/perceptron_weights.h"
#include "tools/train/face_data.h"
#include "tools/train/net_training.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace train {

// The AgoOrg2 nets this trainer makes, by index in nets.agoOrg2.
inline constexpr const auto& kTrainedJawNets = mkres::kTrainedAgoOrg2Nets;

struct JawNetOptions {
    uint32_t seed = 1;
    int32_t copiesPerGroup = 24;
    int32_t copiesPerFace = 3;
    int32_t candidates = 24; // per net, face and side
    NetPlan plan;

    static JawNetOptions quick();
    static JawNetOptions full();
};

// The AgoOrg2 nets by index: kTrainedJawNets trained, the others the ones
// tools/mkres makes in code (mkres::agoOrg2Net).
using JawNets = std::array<mkres::NetWeights, 7>;

// requires: makeNeuDataPath ran for a resource directory with the jaw
//   template.
JawNets trainJawNets(const std::vector<LabelledPhoto>& photos, const JawNetOptions& options,
    const std::function<void(const std::string&)>& log);

// Distances, in eye distances, of the jaw points 3 to 10 (sides and chin)
// that stage 2 finds after stage 1 from the reference eyes, to the labelled
// ones, over the frontal photograph faces with a 68-point shape; each face
// gives the mean over its eight points.
// requires: makeNeuDataPath ran for a complete resource directory.
std::vector<float> jawErrors(const std::vector<LabelledPhoto>& photos);

} // namespace train
