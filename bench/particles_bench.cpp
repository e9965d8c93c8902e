// What blood particles add to a display frame: one tick of the GL view
// (clear, the particles, present with its 320 x 480 read-back) with none,
// 64 and all 1,024 particle slots taken, against the same tick without
// particles in the same run. The clock stands still, so no particle
// expires; each still moves and fades every frame.
// Run with LP_NUM_THREADS=2 for a two-core machine.
#include <benchmark/benchmark.h>

#include "display/EAGLView.h"
#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/data/Bundle.h"
#include "os/gl/gles.h"
#include "os/ui/Application.h"

#include <cstdlib>

namespace {

struct ParticleFrame : EAGLViewDelegate {
    void setupView_del(EAGLView&) override
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrthof(-2, 2, -2, 2, -100, 100);
        glViewport(-80, 0, 480, 480);
    }
    void drawView_del(EAGLView& view) override
    {
        glClear(GL_COLOR_BUFFER_BIT);
        view.drawParticles();
    }
};

void BM_DisplayTickWithParticles(benchmark::State& state)
{
    setenv("VESPERINE_BUNDLE", VESPERINE_BUNDLE_DIR, 0);
    os::VirtualClockScope time;
    os::Application application{std::make_shared<os::ApplicationDelegate>()};
    auto view = EAGLView::create({0, 0, 320, 480});
    if (!view) {
        state.SkipWithError("no GL view");
        return;
    }
    ParticleFrame frame;
    view->setDelegate(&frame);
    const int perKind = static_cast<int>(state.range(0)) / 2;
    for (int i = 0; i < perKind; ++i) {
        view->addParticleAtX(0.3f + 0.4f * float(i % 17) / 16, 0.2f + 0.5f * float(i % 13) / 12, 0, 0.141f);
        view->addParticleAtX(0.3f + 0.4f * float(i % 11) / 10, 0.2f + 0.5f * float(i % 7) / 6, 1, 0.141f);
    }
    if (view->liveParticleCount(0) + view->liveParticleCount(1) != 2 * perKind) {
        state.SkipWithError("particles missing (is the bundle built?)");
        return;
    }
    view->startAnimation();
    for (auto _ : state)
        view->drawView0();
    view->stopAnimation();
    state.counters["particles"] = double(2 * perKind);
}
BENCHMARK(BM_DisplayTickWithParticles)->Arg(0)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);

}
