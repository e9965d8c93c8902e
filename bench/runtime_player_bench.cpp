// One frame of the face display as the face player builds it: a step of the
// animation director (the face changed, its movement channels running), the
// sample face drawn with two face-part sets loaded (a beard and a skin in
// set 0, hair and a skin in set 1, eyes and teeth in both) and the photo
// plate step, then the 320 x 480 read-back that presenting does. Compared in
// the same run with the bare face (BM_ZuDraw320x480WithReadBack) and the
// director step alone. BM_FrameWhileThePartsSetsCrossFade draws both sets
// half shown (hair too), the hair layer with only the cells that see its
// picture against the whole overlay mesh (as hair was drawn before).
// Run with LP_NUM_THREADS=2 for a two-core machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/state/face_parts.h"
#include "bench/quiet_stdout.h"
#include "runtime/lib/face_grid.h"
#include "runtime/lib/glasses.h"
#include "tests/support/faces/face_player_setup.h"
#include "tests/support/faces/item_pictures.h"

namespace {

using namespace runtime;
using runtime::test::ItemFolderKind;

std::optional<std::string> benchFolder(int32_t kind, int32_t index)
{
    static const char* const words[] = {"sp", "expression", "eyebase", "teeth", "skin"};
    if (index < 0 || kind < 0 || kind > 4)
        return std::nullopt;
    char folder[64];
    std::snprintf(folder, sizeof folder, "hgitem_dll/%s%05d", words[kind], index);
    return std::string(folder);
}

struct PlayerBench {
    test::PlayerScene scene;
    float time = 0;

    // The face on screen with both sets loaded, run into the changed state.
    bool make()
    {
        if (!scene.open())
            return false;
        const auto write = [&](int32_t kind, int32_t index, ItemFolderKind folderKind) {
            return test::writeItemFolder(scene.bundle / *benchFolder(kind, index), folderKind);
        };
        if (!write(app::ITEM_SPECIAL, 0, ItemFolderKind::Beard) || !write(app::ITEM_SPECIAL, 1, ItemFolderKind::Hair) ||
            !write(app::ITEM_SKIN, 0, ItemFolderKind::Skin) || !write(app::ITEM_EYES, 0, ItemFolderKind::Eyes) ||
            !write(app::ITEM_TEETH, 0, ItemFolderKind::Teeth) || scene.createSampleFace() != FACE_PLAYER_OK)
            return false;
        resetFaceItems();
        app::loadFaceParts(0, 0, 0, 0, 0, 0, true, benchFolder);
        app::loadFaceParts(1, 1, 0, 0, 0, 0, false, benchFolder);
        randomSeedCounter = 1;
        step();
        requestFaceChange();
        confirmFaceChange();
        for (int k = 0; k < 120; ++k)
            step();
        return animationDirector.state == ANIMATION_CHANGED;
    }

    int32_t step()
    {
        time += 1.0f / 60.0f;
        faceTouchState.time = 1000.0 + time;
        return updateFaceAnimation(time, 1.0f / 60.0f, &faceTouchState, nullptr);
    }

    ~PlayerBench() { app::releaseFaceParts(); }
};

void label(benchmark::State& state)
{
    const char* threads = std::getenv("LP_NUM_THREADS");
    state.SetLabel(std::string("LP_NUM_THREADS=") + (threads ? threads : "unset"));
}

void BM_DirectorStep(benchmark::State& state)
{
    QuietStdout quiet;
    PlayerBench bench;
    if (!bench.make()) {
        state.SkipWithError("no OpenGL ES context or sample face");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.step());
}
BENCHMARK(BM_DirectorStep)->Unit(benchmark::kMicrosecond);

void BM_DirectorStepAndFrameWithTwoPartsSets(benchmark::State& state)
{
    QuietStdout quiet;
    PlayerBench bench;
    if (!bench.make()) {
        state.SkipWithError("no OpenGL ES context or sample face");
        return;
    }
    for (auto _ : state) {
        bench.step();
        bench.scene.view.clear();
        setFaceViewport(0, 320, 480);
        setPhotoEyesEnabled(1);
        drawFace();
        setFaceViewport(0, 320, 480);
        drawStateOverlay();
        benchmark::DoNotOptimize(bench.scene.view.present());
    }
    label(state);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DirectorStepAndFrameWithTwoPartsSets)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: 0 the hair's covered cells, 1 the whole overlay mesh.
void BM_FrameWhileThePartsSetsCrossFade(benchmark::State& state)
{
    QuietStdout quiet;
    PlayerBench bench;
    if (!bench.make()) {
        state.SkipWithError("no OpenGL ES context or sample face");
        return;
    }
    app::setFacePartsChangingAlpha(1, 0.5f);
    HairLayer* hair = currentFace->layers.hair[3];
    if (!hair || hair->alpha <= 0.0f) {
        state.SkipWithError("no hair shown");
        return;
    }
    if (state.range(0) != 0) {
        hair->coverage.known = 0;
        zuAttachHairLayer(3, currentFace, hair);
    }
    for (auto _ : state) {
        bench.step();
        bench.scene.view.clear();
        setFaceViewport(0, 320, 480);
        drawFace();
        setFaceViewport(0, 320, 480);
        drawStateOverlay();
        benchmark::DoNotOptimize(bench.scene.view.present());
    }
    label(state);
    state.counters["hair cells"] =
        double(hair->cellIndices ? hair->cellIndexCount / 6 : faceGrid.columns * faceGrid.rows);
}
BENCHMARK(BM_FrameWhileThePartsSetsCrossFade)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
