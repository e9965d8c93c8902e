/*
 * Runs the jaw step on one evaluator that lives for a single call of fitJawStage2. Set-up links
 * and anchors that evaluator, initialises and loads the nets, and puts the jaw template in as the
 * starting shape; the search then refines the points held inside the evaluator. The nets belong to
 * the caller's RecognitionNets but are filled and freed here. A status code passes up from each
 * step, and the first failure skips the remaining steps, though not the clean-up.
 */
#include "engine/recognize/stage2_jaw.h"

#include "engine/detect/engine_paths.h"
#include "engine/recognize/jaw_area.h"
#include "engine/recognize/jaw_background_edge.h"
#include "engine/recognize/jaw_search.h"
#include "engine/recognize/stage2.h"
#include "os/core/log.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace engine {
namespace {

// Net 3 is the side classifier, nets 4 and 5 the side nets; net 6 is loaded
// with the others but no step evaluates it.
constexpr int32_t kSideClassifierNet = 3;
constexpr int32_t kSideNets[2] = {4, 5};

NeuralNet* agoNet(RecognitionNets& nets, int32_t k)
{
    return &nets.agoOrg2[k];
}

// makeAgoArea into areaMap (released first), then the side search on it.
int32_t buildAreaAndSearchSides(const JawInputs& in, RecognitionNets& nets, PartPatternEvaluator* ev,
    std::unique_ptr<uint8_t[]>& areaMap, const char* before, const char* after, const char* sidesDone)
{
    os::logDebug("%s", before);
    // Frees the previous round's map before the next is made, so two maps are never held at once.
    areaMap.reset();
    const int32_t made = makeAgoArea(in, ev, areaMap);
    if (made != kRecogOk)
        return made;
    os::logDebug("%s", after);
    evalJawSides(
        ev, areaMap.get(), agoNet(nets, kSideClassifierNet), agoNet(nets, kSideNets[0]), agoNet(nets, kSideNets[1]));
    os::logDebug("%s", sidesDone);
    return kRecogOk;
}

} // namespace

void jawAnchor(const float cropEyes[4], const float mouthMiddle[2], float anchor[6])
{
    // Eye 1 goes first here, the reverse of cropEyes: eyes {0.59, 0.5, 0.41, 0.5} and mouth (0.5,
    // 0.3) give {0.41, 0.5, 0.59, 0.5, 0.5, 0.3}.
    anchor[0] = cropEyes[2];
    anchor[1] = cropEyes[3];
    anchor[2] = cropEyes[0];
    anchor[3] = cropEyes[1];
    anchor[4] = mouthMiddle[0];
    anchor[5] = mouthMiddle[1];
}

int32_t setUpJawEvaluator(const JawInputs& in, RecognitionNets& nets, PartPatternEvaluator* ev)
{
    linkPatternEvaluator(ev, in.sides, in.face.frame, in.stage2.pictureBounds);
    initPatternEvaluator(ev);
    jawAnchor(coordinates(in.face.cropEyes).data(), in.prm.blocks[3][2], ev->anchor);
    const int32_t loaded = loadAgoOrg2Nets(nets, ev);
    if (loaded != kRecogOk)
        return loaded;
    if (readHeadTemplate(ev) != kRecogOk)
        return kRecogDataUnreadable;
    // The destination's size sets the length, so gray128 must be present and hold at least that
    // many bytes.
    std::memcpy(ev->evalImage, in.crop.gray128.get(), sizeof ev->evalImage);
    const int32_t prepared = prepareEvaluatorImage(ev);
    if (prepared != kRecogOk)
        return prepared;
    resetJawFromTemplate(ev);
    return kRecogOk;
}

int32_t loadAgoOrg2Nets(RecognitionNets& nets, const PartPatternEvaluator* ev)
{
    // Indexed by net number, so the order must match agoOrg2NetPaths and the net constants above.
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
        initNet(agoNet(nets, k), inputs[k], kStage2NetHidden, 1);
        setNetRate(agoNet(nets, k), kNetStageRate);
        setNetFactor(agoNet(nets, k), true, kNetDefaultFactor);
    }
    // A separate loop, so that every net is already initialised when a load fails and the caller
    // can free them all alike.
    for (int32_t k = 0; k < kAgoOrg2NetCount; ++k) {
        if (loadNetWeights(agoNet(nets, k), agoOrg2NetPaths[k]) != kNetLoadOk) {
            std::fprintf(stderr, "jaw line: net %d not loaded from %s\n", k, agoOrg2NetPaths[k]);
            return kRecogNetsNotLoaded;
        }
    }
    return kRecogOk;
}

int32_t searchJaw(const JawInputs& in, RecognitionNets& nets, PartPatternEvaluator* ev)
{
    searchChin(ev, agoNet(nets, 0), agoNet(nets, 1), agoNet(nets, 2));
    // Taken before the side search and the recheck work on the same evaluator, so the recheck
    // receives the chin search's own x values.
    const float chinS6 = ev->fittedJaw[6][0];
    const float chinS7 = ev->fittedJaw[7][0];

    std::unique_ptr<uint8_t[]> areaMap;
    int32_t result = buildAreaAndSearchSides(
        in, nets, ev, areaMap, "make ago area 2", "make ago area 2 finished", "eval 567 2 finished");
    if (result != kRecogOk)
        return result;

    const FaceLocation& f = in.face;
    const int32_t proportion =
        recheckChinProportion(ev, agoNet(nets, 0), agoNet(nets, 1), agoNet(nets, 2), f.cropEyes.eye0.x,
            f.cropEyes.eye0.y, f.cropEyes.eye1.x, f.cropEyes.eye1.y, f.mouth.x, f.mouth.y, agoMapPath, chinS6, chinS7);
    if (proportion == kChinPriorUnreadable)
        return kRecogDataUnreadable;
    os::logDebug("%s", "eval 0 2nd finished");
    // The repeat happens at most once: its outcome is not checked for proportion again.
    if (proportion == kChinFaceTooLong || proportion == kChinFaceTooShort) {
        os::logText(" rtn not 0");
        result = buildAreaAndSearchSides(
            in, nets, ev, areaMap, " make ago area 2", " make ago area 2 finished", "eval 567_2 finished");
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
    // Both points of a pair get one height, so any difference between them is lost; x stays. With
    // mid 0.3, heights 0.52 and 0.48 average 0.5 and both become 0.3 + 1.2 * 0.2 = 0.54.
    jaw[0][1] = jaw[1][1] = stretch(jaw[0][1], jaw[1][1]);
    jaw[2][1] = jaw[11][1] = stretch(jaw[2][1], jaw[11][1]);
    os::logDebug("edpr 0 1 y = %f", static_cast<double>(jaw[0][1]));
    os::logDebug("edpr 11 2 y = %f", static_cast<double>(jaw[2][1]));
}

int32_t fitJawStage2(const JawInputs& in, RecognitionNets& nets, float jaw[kJawPointCount][2])
{
    PartPatternEvaluator* ev = new PartPatternEvaluator;
    int32_t result = setUpJawEvaluator(in, nets, ev);
    if (result == kRecogOk)
        result = searchJaw(in, nets, ev);

    // Reached on failure too; set-up cannot return before all the nets are initialised.
    for (NeuralNet& net : nets.agoOrg2)
        freeNet(&net);

    if (result == kRecogOk) {
        // The size is spelled out because jaw is a pointer here, and sizeof jaw would give the
        // pointer's size.
        std::memcpy(jaw, ev->fittedJawImage, sizeof(float[kJawPointCount][2]));
        stretchJawEnds(jaw);
        // Works on the stretched points; in the other order the stretch would move sides already
        // pulled in.
        pullJawSidesOffBackground(in, jaw);
        std::printf("ago \n");
        printPointLines(jaw, kJawPointCount);
    }

    releasePatternEvaluator(ev);
    delete ev;
    return result;
}

} // namespace engine
