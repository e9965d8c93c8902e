// What blood particles add to a display frame: one tick of the GL view
// (clear, the particles, present with its 320 x 480 read-back) with none,
// 64 and all 1,024 particle slots taken, against the same tick without
// particles in the same run. The clock stands still, so no particle
// expires; each still moves and fades every frame.
// BM_ParticleDrawCalls compares, on copies of the same particles, one draw
// call per particle (as each particle draws itself) with ParticleBatch, the
// view's way, for particles spread over the face and for a pour from one
// point, where nearly every particle covers another.
// Run with LP_NUM_THREADS=2 for a two-core machine.
#include <benchmark/benchmark.h>

#include "display/EAGLView.h"
#include "display/ParticleBatch.h"
#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/data/Bundle.h"
#include "os/gl/gles.h"
#include "os/ui/Application.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void setUpFaceSpace()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(-2, 2, -2, 2, -100, 100);
    glViewport(-80, 0, 480, 480);
}

struct ParticleFrame : EAGLViewDelegate {
    void setupView_del(EAGLView&) override { setUpFaceSpace(); }
    void drawView_del(EAGLView& view) override
    {
        glClear(GL_COLOR_BUFFER_BIT);
        view.particles().stepParticles();
        view.particles().drawParticles();
    }
};

// Draws its own copies of particles, one call each or batched.
struct CopiedParticlesFrame : EAGLViewDelegate {
    std::vector<std::unique_ptr<Particle>> particles;
    bool batched = false;
    ParticleBatch batch;
    int calls = 0;

    void setupView_del(EAGLView&) override { setUpFaceSpace(); }
    void drawView_del(EAGLView&) override
    {
        glClear(GL_COLOR_BUFFER_BIT);
        setParticleDrawingState();
        if (!batched) {
            for (auto& particle : particles)
                particle->drawWithAcclX(0, 0);
            calls = int(particles.size());
            return;
        }
        for (auto& particle : particles) {
            if (!particle->stepWithAcclX(0, 0))
                batch.add(*particle);
        }
        calls = batch.callCount();
        batch.draw();
    }
};

struct Scene {
    os::VirtualClockScope time;
    os::Application application{std::make_shared<os::ApplicationDelegate>()};
    std::shared_ptr<EAGLView> view;

    // `count` particles, half of each kind, spread over the face or poured
    // from the mouth. False when they cannot all be made.
    bool make(int count, bool pour)
    {
        setenv("VESPERINE_BUNDLE", VESPERINE_BUNDLE_DIR, 0);
        view = EAGLView::create({0, 0, 320, 480});
        if (!view)
            return false;
        for (int i = 0; i < count / 2; ++i) {
            if (pour) {
                view->particles().addParticleAtX(0.5f, 0.16f, 0, 0.141f);
                view->particles().addParticleAtX(0.5f, 0.16f, 1, 0.141f);
                continue;
            }
            view->particles().addParticleAtX(
                0.3f + 0.4f * float(i % 17) / 16, 0.2f + 0.5f * float(i % 13) / 12, 0, 0.141f);
            view->particles().addParticleAtX(
                0.3f + 0.4f * float(i % 11) / 10, 0.2f + 0.5f * float(i % 7) / 6, 1, 0.141f);
        }
        return view->particles().liveParticleCount(0) + view->particles().liveParticleCount(1) == count;
    }
};

void BM_DisplayTickWithParticles(benchmark::State& state)
{
    Scene scene;
    if (!scene.make(int(state.range(0)), false)) {
        state.SkipWithError("no GL view or particles missing (is the bundle built?)");
        return;
    }
    ParticleFrame frame;
    scene.view->setDelegate(&frame);
    scene.view->startAnimation();
    for (auto _ : state)
        scene.view->drawView0();
    scene.view->stopAnimation();
    state.counters["particles"] = double(state.range(0));
}
BENCHMARK(BM_DisplayTickWithParticles)->Arg(0)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);

// Arguments: particles, pour (0: spread, 1: poured), batched (0: one call each).
void BM_ParticleDrawCalls(benchmark::State& state)
{
    Scene scene;
    const int count = int(state.range(0));
    if (!scene.make(count, state.range(1) != 0)) {
        state.SkipWithError("no GL view or particles missing (is the bundle built?)");
        return;
    }
    CopiedParticlesFrame frame;
    frame.batched = state.range(2) != 0;
    for (int32_t kind : {0, 1}) {
        for (int slot = 0; slot < ParticleField::kParticleSlots; ++slot) {
            if (const Particle* particle = scene.view->particles().particleAt(kind, slot))
                frame.particles.push_back(std::make_unique<Particle>(*particle));
        }
    }
    scene.view->setDelegate(&frame);
    scene.view->startAnimation();
    for (auto _ : state)
        scene.view->drawView0();
    scene.view->stopAnimation();
    state.counters["calls"] = double(frame.calls);
    state.SetLabel(
        std::string(state.range(1) ? "poured" : "spread") + (frame.batched ? ", batched" : ", one call each"));
}
BENCHMARK(BM_ParticleDrawCalls)->ArgsProduct({{1024}, {0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

}
