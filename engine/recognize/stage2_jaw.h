#pragma once

#include "engine/recognize/pattern_evaluator.h"
#include "engine/recognize/recognition_nets.h"
#include "engine/recognize/stage2_inputs.h"

#include <cstdint>

// The jaw step of stage 2: the pattern evaluator with the seven AgoOrg2 nets
// fits the jaw line around the face (the chin search, the jaw-line area map,
// the side searches, the proportion check and the side smoothing of
// jaw_search.h and jaw_area.h) and the result becomes block 0 of
// FaceData.prm. Points are crop-normalised.
//
// Its steps, by the names the comments use: anchor, evaluator, nets,
// template (the evaluator set up with the jaw template), chin search, area
// map, side search, proportion check (with a second area map and side search
// when it asks for them), side smoothing, end stretch.
namespace engine {

// The jaw's top pair (points 0, 1) and upper side points (2, 11) are moved
// away from the chin's height by this factor, so that the jaw line reaches
// up the sides of the head.
constexpr double kJawEndStretch = 1.2;

// Anchor: the evaluator's anchor (eye 1 x, y, eye 0 x, y, mouth x, y) from
// crop-normalised eye points (eye 0 x, y, eye 1 x, y) and the middle mouth
// point.
void jawAnchor(const float cropEyes[4], const float mouthMiddle[2], float anchor[6]);

// The evaluator and template steps on a new evaluator: linked to the side
// shapes, face frame and picture bounds of `in`, initialised, anchored on
// face.cropEyes and prm.blocks[3][2], the jaw template read from
// headTemplatePath, crop.gray128 as its picture, prepared, the fitted jaw
// reset to the template. The AgoOrg2 nets are set up in between (the nets step).
// returns: kRecogOk; kRecogNetsNotLoaded (loadAgoOrg2Nets);
//   kRecogDataUnreadable (no jaw template); kRecogDegeneratePoints (an
//   anchor the evaluator refuses).
int32_t setUpJawEvaluator(const JawInputs& in, RecognitionNets& nets, PartPatternEvaluator* ev);

// Nets: the seven AgoOrg2 nets with the evaluator's input counts, 4
// hidden units, one output, rate kNetStageRate and factor kNetDefaultFactor,
// and their weights from agoOrg2NetPaths.
// returns: kRecogOk; kRecogNetsNotLoaded (message on standard error) when a
//   weight file does not load.
int32_t loadAgoOrg2Nets(RecognitionNets& nets, const PartPatternEvaluator* ev);

// The steps from chin search to side smoothing: searchChin, makeAgoArea,
// evalJawSides, recheckChinProportion (with agoMapPath), and when it asks
// for it the map and the side search again, then smoothJawSides; each
// logged. The area map lives for the search only.
// requires: ev set up (setUpJawEvaluator) with the loaded nets.
// returns: kRecogOk; the failure of makeAgoArea; kRecogDataUnreadable when
//   the chin prior cannot be read.
int32_t searchJaw(const JawInputs& in, RecognitionNets& nets, PartPatternEvaluator* ev);

// End stretch: with mid = (y6 + y7) / 2, y0 = y1 := mid + 1.2 ((y0 + y1) / 2 -
// mid), then y2 = y11 := mid + 1.2 ((y2 + y11) / 2 - mid) (product and sum
// in double precision). Logs "edpr 0 1 y = %f" and "edpr 11 2 y = %f".
void stretchJawEnds(float jaw[kJawPointCount][2]);

// The whole jaw step: evaluator, nets, searches; jaw := the fitted jaw with
// its ends stretched and its sides pulled off the background, its point
// lines printed after "ago " (stage 2 makes it block 0). The nets, the area
// map and the evaluator are released whatever the result.
// returns: kRecogOk or the failure of the step that stopped; jaw is then
//   unchanged.
int32_t fitJawStage2(const JawInputs& in, RecognitionNets& nets, float jaw[kJawPointCount][2]);

} // namespace engine
