// Stage 3 on the test photo after a stage-1 run with the bundle's data: the
// head contour fitting (masks, segmentation, the search along the normals)
// and the whole stage with its colour-model refinement.
#include "bench/recognize_bench_support.h"
#include "engine/detect/image_sample.h"
#include "engine/recognize/head_contour.h"
#include "engine/recognize/head_contour_band.h"
#include "engine/recognize/jaw_area.h"
#include "engine/recognize/recognition_state.h"
#include "engine/recognize/stage3.h"
#include "engine/synthesis/data_paths.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

using recognize_bench::fail;

// Stage 2 is not part of this benchmark: its image is the work image halved
// twice (the contour range 0..1), its points the stage-1 eyes (each as six
// points around its centre), a mouth line across stage 1's mouth point and
// the bundle's jaw template on the eyes and mouth, all work-normalised.
class Stage3Scene {
public:
    Stage3Scene()
    {
        recognize_bench::prepareStage1(recognize_bench::kLandmarkEyes);
        engine::RecognitionState& s = recognize_bench::benchRecord();
        uint32_t* half = new uint32_t[engine::kWorkPixelCount / 4];
        engine::halveRgbaImage(s.work.pixels.get(), half, engine::kWorkSide);
        s.stage2.image = std::make_unique<uint32_t[]>(engine::kStage2Side * engine::kStage2Side);
        engine::halveRgbaImage(half, s.stage2.image.get(), engine::kWorkSide / 2);
        delete[] half;

        const std::array<float, 4> eyes = engine::coordinates(s.face.eyes);
        const engine::WorkPoint workMouth = engine::toWork(s.crop, s.face.mouth);
        const float mouth[2] = {workMouth.x, workMouth.y};
        const float d = eyes[0] - eyes[2];
        // Inner corner, upper lid inner and outer, outer corner, lower lid
        // outer and inner, in eye distances from the centre toward eye 1.
        constexpr float kEyeShape[6][2] = {
            {-0.15f, 0.0f}, {-0.07f, 0.03f}, {0.07f, 0.03f}, {0.15f, 0.0f}, {0.07f, -0.03f}, {-0.07f, -0.03f}};
        for (int32_t k = 0; k < 6; ++k) {
            s.stage2.blocks[engine::kHeadEye0Block][k][0] = eyes[0] - kEyeShape[k][0] * d;
            s.stage2.blocks[engine::kHeadEye0Block][k][1] = eyes[1] + kEyeShape[k][1] * d;
            s.stage2.blocks[engine::kHeadEye1Block][k][0] = eyes[2] + kEyeShape[k][0] * d;
            s.stage2.blocks[engine::kHeadEye1Block][k][1] = eyes[3] + kEyeShape[k][1] * d;
        }
        for (int32_t k = 0; k < 5; ++k) {
            s.stage2.blocks[engine::kHeadMouthBlock][k][0] = mouth[0] + 0.12f * static_cast<float>(k - 2) * d;
            s.stage2.blocks[engine::kHeadMouthBlock][k][1] = mouth[1];
        }
        float jawTemplate[engine::kJawPointCount][2];
        if (engine::readJawTemplate(engine::headTemplatePath, jawTemplate) != engine::kRecogOk)
            fail("no jaw template");
        const engine::AgoFrame frame = engine::agoTemplateFrame(eyes.data(), mouth);
        engine::mapPointsToFrame(&jawTemplate[0][0], engine::kJawPointCount,
            &s.stage2.blocks[engine::kHeadJawBlock][0][0], frame.origin, frame.axisX, frame.sx, frame.sy, frame.axisY);
    }

    ~Stage3Scene() { engine::freeRecognitionBuffers(recognize_bench::benchRecord()); }

    // Paints what a first fitting finds to be background in one colour, so
    // that the stage refines the contour on its colour models.
    void flattenBackground()
    {
        std::unique_ptr<engine::HeadContourMasks> masks(new engine::HeadContourMasks);
        engine::HeadContour contour;
        {
            recognize_bench::QuietStdout quiet;
            if (engine::fitHeadContour(recognize_bench::benchRecord().stage2, recognize_bench::benchRecord().head,
                    masks.get(), &contour) != engine::kRecogOk)
                fail("head contour not fitted");
        }
        contour.points.reset();
        constexpr uint32_t kFlat = 0xFFC88246u; // red 70, green 130, blue 200
        for (int32_t r = 0; r < engine::kStage2Side; ++r)
            for (int32_t c = 0; c < engine::kStage2Side; ++c)
                if (masks->headMask[(r / 2) * engine::kHeadGridSide + c / 2] == 0)
                    recognize_bench::benchRecord().stage2.image[r * engine::kStage2Side + c] = kFlat;
    }

    Stage3Scene(const Stage3Scene&) = delete;
    Stage3Scene& operator=(const Stage3Scene&) = delete;
};

// Masks, the 64 x 64 segmentation and region votes, and about 460
// positions x 128 samples along each contour point's normal.
void BM_HeadContourFit(benchmark::State& state)
{
    Stage3Scene scene;
    std::unique_ptr<engine::HeadContourMasks> masks(new engine::HeadContourMasks);
    engine::HeadContour contour = {};
    for (auto _ : state) {
        recognize_bench::QuietStdout quiet;
        if (engine::fitHeadContour(recognize_bench::benchRecord().stage2, recognize_bench::benchRecord().head,
                masks.get(), &contour) != engine::kRecogOk)
            fail("head contour not fitted");
        contour.points.reset();
    }
    state.counters["points"] = contour.count;
    state.counters["uniform"] = contour.uniformBackground;
}
BENCHMARK(BM_HeadContourFit)->Unit(benchmark::kMillisecond);

// The fitting and, on a uniform background, the colour models, the
// 128 x 128 likelihood map and the search along the fixed directions.
void BM_Stage3(benchmark::State& state)
{
    Stage3Scene scene;
    if (state.range(0))
        scene.flattenBackground();
    engine::RecognitionState& s = recognize_bench::benchRecord();
    const engine::HeadContourInputs inputs{s.stage2, s.prm, s.work};
    for (auto _ : state) {
        recognize_bench::QuietStdout quiet;
        if (engine::segmentFaceRegionStage3(inputs, recognize_bench::benchRecord().head) != engine::kRecogOk)
            fail("stage 3 failed");
    }
    state.counters["points"] = recognize_bench::benchRecord().head.count;
}
BENCHMARK(BM_Stage3)->ArgName("uniformBackground")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
