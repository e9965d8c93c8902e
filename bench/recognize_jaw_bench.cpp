// Stage 2's jaw fitting on the test photo after a stage-1 run, with the
// bundle's jaw template and AgoOrg2 nets: the chin search, the jaw-line area
// map and the side searches, each from the jaw the step before it left.
#include "bench/recognize_bench_support.h"
#include "engine/recognize/jaw_area.h"
#include "engine/recognize/jaw_search.h"
#include "engine/recognize/pattern_evaluator.h"
#include "engine/recognize/recognition_state.h"
#include "engine/synthesis/data_paths.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

using recognize_bench::fail;

// The jaw fitting's state on the photo. Stage 2's mouth line is not part of
// this benchmark: the five mouth points lie along the eye axis around stage
// 1's mouth point, a quarter of an eye distance apart.
class JawFitting {
public:
    JawFitting()
    {
        recognize_bench::prepareStage1();
        engine::RecognitionState& s = recognize_bench::benchRecord();
        const float w = s.crop.x1 - s.crop.x0;
        const float h = s.crop.y1 - s.crop.y0;
        const float last = 511.0f / 512.0f;
        const float bounds[4] = {-s.crop.x0 / w, (last - s.crop.x0) / w, -s.crop.y0 / h, (last - s.crop.y0) / h};
        std::memcpy(s.stage2.pictureBounds, bounds, sizeof bounds);
        for (int32_t k = 0; k < 5; ++k) {
            const float along = 0.25f * static_cast<float>(k - 2) * s.face.frame[4];
            s.prm.blocks[3][k][0] = s.face.mouth.x + along * s.face.frame[2];
            s.prm.blocks[3][k][1] = s.face.mouth.y + along * s.face.frame[3];
        }

        m_ev = std::make_unique<engine::PartPatternEvaluator>();
        engine::PartPatternEvaluator* ev = m_ev.get();
        engine::linkPatternEvaluator(ev, s.sides, s.face.frame, s.stage2.pictureBounds);
        engine::initPatternEvaluator(ev);
        const float anchor[6] = {s.face.cropEyes.eye1.x, s.face.cropEyes.eye1.y, s.face.cropEyes.eye0.x,
            s.face.cropEyes.eye0.y, s.prm.blocks[3][2][0], s.prm.blocks[3][2][1]};
        std::memcpy(ev->anchor, anchor, sizeof anchor);
        if (engine::readHeadTemplate(ev) != engine::kRecogOk)
            fail("no jaw template");
        std::memcpy(ev->evalImage, s.crop.gray128.get(), sizeof ev->evalImage);
        if (engine::prepareEvaluatorImage(ev) != engine::kRecogOk)
            fail("degenerate anchor");
        engine::resetJawFromTemplate(ev);

        const int32_t inputs[engine::kAgoOrg2NetCount] = {ev->chinGridInputs, ev->chinGridInputs, ev->chinGridInputs,
            ev->halfFaceGridInputs, ev->stripGridInputs, ev->stripGridInputs, ev->squareGridInputs};
        for (int32_t k = 0; k < engine::kAgoOrg2NetCount; ++k) {
            engine::initNet(net(k), inputs[k], 4, 1);
            if (engine::loadNetWeights(net(k), engine::agoOrg2NetPaths[k]) != engine::kNetLoadOk)
                fail("AgoOrg2 net not loaded");
        }
    }

    ~JawFitting()
    {
        for (engine::NeuralNet& n : recognize_bench::benchRecord().nets.agoOrg2)
            engine::freeNet(&n);
        engine::freeRecognitionBuffers(recognize_bench::benchRecord());
    }

    JawFitting(const JawFitting&) = delete;
    JawFitting& operator=(const JawFitting&) = delete;

    engine::PartPatternEvaluator* ev() { return m_ev.get(); }
    static engine::NeuralNet* net(int32_t k) { return &recognize_bench::benchRecord().nets.agoOrg2[k]; }

    int32_t searchChin() { return engine::searchChin(ev(), net(0), net(1), net(2)); }

    void makeArea()
    {
        const engine::RecognitionState& s = recognize_bench::benchRecord();
        if (engine::makeAgoArea({s.crop, s.face, s.sides, s.stage2, s.prm}, ev(), m_areaMap) != engine::kRecogOk)
            fail("no jaw area map");
    }

    const uint8_t* areaMap() const { return m_areaMap.get(); }

private:
    std::unique_ptr<engine::PartPatternEvaluator> m_ev;
    std::unique_ptr<uint8_t[]> m_areaMap;
};

// Up to 53 x 5 chin candidates, three 1152-input nets each.
void BM_JawChinSearch(benchmark::State& state)
{
    JawFitting fitting;
    int32_t scored = 0;
    for (auto _ : state) {
        engine::resetJawFromTemplate(fitting.ev());
        scored = fitting.searchChin();
        benchmark::DoNotOptimize(fitting.ev()->fittedJaw[6][1]);
    }
    state.counters["candidates"] = scored;
}
BENCHMARK(BM_JawChinSearch)->Unit(benchmark::kMillisecond);

// Colour picture, segmentation, contours, masks and region labels on
// 128 x 128 pixels.
void BM_JawAreaMap(benchmark::State& state)
{
    JawFitting fitting;
    fitting.searchChin();
    for (auto _ : state) {
        fitting.makeArea();
        benchmark::DoNotOptimize(fitting.areaMap()[0]);
    }
}
BENCHMARK(BM_JawAreaMap)->Unit(benchmark::kMillisecond);

// Both sides: at least one coarse (up to 19 x 39 shapes) and one fine pass
// each, two 1536-input nets per shape that passes the edge and shape checks.
void BM_JawSideSearch(benchmark::State& state)
{
    JawFitting fitting;
    fitting.searchChin();
    fitting.makeArea();
    float afterChin[engine::kJawPointCount][2];
    std::memcpy(afterChin, fitting.ev()->fittedJaw, sizeof afterChin);
    for (auto _ : state) {
        std::memcpy(fitting.ev()->fittedJaw, afterChin, sizeof afterChin);
        engine::evalJawSides(
            fitting.ev(), fitting.areaMap(), JawFitting::net(3), JawFitting::net(4), JawFitting::net(5));
        benchmark::DoNotOptimize(fitting.ev()->fittedJaw[3][0]);
    }
}
BENCHMARK(BM_JawSideSearch)->Unit(benchmark::kMillisecond);

} // namespace
