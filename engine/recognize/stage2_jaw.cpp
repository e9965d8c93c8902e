#include "engine/recognize/stage2_jaw.h"

#include "engine/detect/engine_paths.h"
#include "engine/recognize/jaw_area.h"
#include "engine/recognize/jaw_background_edge.h"
#include "engine/recognize/jaw_search.h"
#include "engine/recognize/stage2.h"
#include "os/core/log.h"

#include <cstdio>
#include <cstring>

namespace engine {
namespace {

// Net 3 is the side classifier, nets 4 and 5 the side nets; net 6 is loaded
// with the others but no step evaluates it.
constexpr int32_t kSideClassifierNet = 3;
constexpr int32_t kSideNets[2] = {4, 5};

NeuralNet* agoNet(RecognitionState& state, int32_t k)
{
    return &state.nets.agoOrg2[k];
}

void releaseAgoAreaMap(RecognitionState& state)
{
    state.stage2.areaMap.reset();
}

// makeAgoArea, then the side search on its map.
int32_t buildAreaAndSearchSides(
    RecognitionState& state, PartPatternEvaluator* ev, const char* before, const char* after, const char* sidesDone)
{
    os::logDebug("%s", before);
    releaseAgoAreaMap(state);
    const int32_t made = makeAgoArea(state);
    if (made != kRecogOk)
        return made;
    os::logDebug("%s", after);
    evalJawSides(ev, state.stage2.areaMap.get(), agoNet(state, kSideClassifierNet), agoNet(state, kSideNets[0]),
        agoNet(state, kSideNets[1]));
    os::logDebug("%s", sidesDone);
    return kRecogOk;
}

} // namespace

void jawAnchor(const float cropEyes[4], const float mouthMiddle[2], float anchor[6])
{
    anchor[0] = cropEyes[2];
    anchor[1] = cropEyes[3];
    anchor[2] = cropEyes[0];
    anchor[3] = cropEyes[1];
    anchor[4] = mouthMiddle[0];
    anchor[5] = mouthMiddle[1];
}

int32_t setUpJawEvaluator(RecognitionState& s, PartPatternEvaluator* ev)
{
    linkPatternEvaluator(ev, s);
    initPatternEvaluator(ev);
    jawAnchor(coordinates(s.face.cropEyes).data(), s.prm.blocks[3][2], ev->anchor);
    const int32_t nets = loadAgoOrg2Nets(s, ev);
    if (nets != kRecogOk)
        return nets;
    if (readHeadTemplate(ev) != kRecogOk)
        return kRecogDataUnreadable;
    std::memcpy(ev->evalImage, s.crop.gray128.get(), sizeof ev->evalImage);
    const int32_t prepared = prepareEvaluatorImage(ev);
    if (prepared != kRecogOk)
        return prepared;
    resetJawFromTemplate(ev);
    return kRecogOk;
}

int32_t loadAgoOrg2Nets(RecognitionState& state, const PartPatternEvaluator* ev)
{
    const int32_t inputs[kAgoOrg2NetCount] = {
        ev->chinGridInputs,
        ev->chinGridInputs,
        ev->chinGridInputs,
        ev->halfFaceGridInputs,
        ev->stripGridInputs,
        ev->stripGridInputs,
        ev->squareGridInputs,
    };
    for (int32_t k = 0; k < kAgoOrg2NetCount; ++k) {
        initNet(agoNet(state, k), inputs[k], kStage2NetHidden, 1);
        setNetRate(agoNet(state, k), kNetStageRate);
        setNetFactor(agoNet(state, k), true, kNetDefaultFactor);
    }
    for (int32_t k = 0; k < kAgoOrg2NetCount; ++k) {
        if (loadNetWeights(agoNet(state, k), agoOrg2NetPaths[k]) != kNetLoadOk) {
            std::fprintf(stderr, "jaw line: net %d not loaded from %s\n", k, agoOrg2NetPaths[k]);
            return kRecogNetsNotLoaded;
        }
    }
    return kRecogOk;
}

int32_t searchJaw(RecognitionState& s, PartPatternEvaluator* ev)
{
    searchChin(ev, agoNet(s, 0), agoNet(s, 1), agoNet(s, 2));
    const float chinS6 = ev->fittedJaw[6][0];
    const float chinS7 = ev->fittedJaw[7][0];

    int32_t result =
        buildAreaAndSearchSides(s, ev, "make ago area 2", "make ago area 2 finished", "eval 567 2 finished");
    if (result != kRecogOk)
        return result;

    const int32_t proportion = recheckChinProportion(ev, agoNet(s, 0), agoNet(s, 1), agoNet(s, 2),
        s.face.cropEyes.eye0.x, s.face.cropEyes.eye0.y, s.face.cropEyes.eye1.x, s.face.cropEyes.eye1.y, s.face.mouth.x,
        s.face.mouth.y, agoMapPath, chinS6, chinS7);
    if (proportion == kChinPriorUnreadable)
        return kRecogDataUnreadable;
    os::logDebug("%s", "eval 0 2nd finished");
    if (proportion == kChinFaceTooLong || proportion == kChinFaceTooShort) {
        os::logText(" rtn not 0");
        result = buildAreaAndSearchSides(s, ev, " make ago area 2", " make ago area 2 finished", "eval 567_2 finished");
        if (result != kRecogOk)
            return result;
    }

    smoothJawSides(ev);
    os::logDebug("%s", "eval 8 finished");
    return kRecogOk;
}

void stretchJawEnds(float jaw[kJawPointCount][2])
{
    const float mid = (jaw[6][1] + jaw[7][1]) / 2.0f;
    const auto stretch = [mid](float a, float b) {
        return static_cast<float>(
            static_cast<double>(mid) + kJawEndStretch * static_cast<double>((a + b) / 2.0f - mid));
    };
    jaw[0][1] = jaw[1][1] = stretch(jaw[0][1], jaw[1][1]);
    jaw[2][1] = jaw[11][1] = stretch(jaw[2][1], jaw[11][1]);
    os::logDebug("edpr 0 1 y = %f", static_cast<double>(jaw[0][1]));
    os::logDebug("edpr 11 2 y = %f", static_cast<double>(jaw[2][1]));
}

int32_t fitJawStage2(RecognitionState& s)
{
    PartPatternEvaluator* ev = new PartPatternEvaluator;
    s.stage2.evaluator = ev;
    int32_t result = setUpJawEvaluator(s, ev);
    if (result == kRecogOk)
        result = searchJaw(s, ev);

    for (NeuralNet& net : s.nets.agoOrg2)
        freeNet(&net);
    releaseAgoAreaMap(s);

    if (result == kRecogOk) {
        float jaw[kJawPointCount][2];
        std::memcpy(jaw, ev->fittedJawImage, sizeof jaw);
        stretchJawEnds(jaw);
        pullJawSidesOffBackground(s, jaw);
        std::memcpy(s.prm.blocks[0], jaw, sizeof jaw);
        s.prm.blockCounts[0] = static_cast<float>(kJawPointCount);
        std::printf("ago \n");
        printPointLines(s.prm.blocks[0], kJawPointCount);
    }

    releasePatternEvaluator(ev);
    delete ev;
    s.stage2.evaluator = nullptr;
    return result;
}

} // namespace engine
