// One step of a marker drag in the point editor: the finger moves, the
// marker and the loupe follow, and the screen is composited. The loupe
// composes from its snapshot of the photo; the comparison takes a new
// snapshot at every step, as a loupe that copies the screen each time does.

#include "app/screens/EditViewController.h"

#include "os/ui/Application.h"
#include "os/ui/Touch.h"
#include "os/ui/Window.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

void markerDragSteps(benchmark::State& state, bool snapshotEachStep)
{
    ::setenv("VESPERINE_BUNDLE", VESPERINE_BUNDLE_DIR, 1);
    os::Application application(nullptr);
    os::Window& window = application.window();
    window.makeKeyAndVisible();
    auto editor = std::make_shared<EditViewController>();
    window.addSubview(editor->view());
    auto photo = os::Image::fromFile(std::string(VESPERINE_SOURCE_DIR) + "/tests/data/astronaut.png");
    // The test photo's eyes and mouth, normalised.
    editor->setImage(photo, std::array<float, 6>{0.4803f, 0.7982f, 0.3977f, 0.8023f, 0.4350f, 0.7182f}, 0);
    os::Point eye = editor->markers().markerView(1)->center();
    os::Window::TouchInput down{0, os::TouchPhase::Began, eye};
    window.sendTouches({&down, 1});
    window.composite();
    int step = 0;
    for (auto _ : state) {
        os::Window::TouchInput move{0, os::TouchPhase::Moved, {eye.x + step % 20, eye.y + step % 7}};
        ++step;
        window.sendTouches({&move, 1});
        if (snapshotEachStep)
            editor->touches().loupe()->updateImage();
        benchmark::DoNotOptimize(window.composite());
    }
    os::Window::TouchInput up{0, os::TouchPhase::Ended, eye};
    window.sendTouches({&up, 1});
    state.SetLabel(snapshotEachStep ? "new snapshot each step" : "loupe from its snapshot");
}

void BM_EditorMarkerDragStep(benchmark::State& state)
{
    markerDragSteps(state, false);
}
BENCHMARK(BM_EditorMarkerDragStep)->Unit(benchmark::kMillisecond);

void BM_EditorMarkerDragStepSnapshotEachTime(benchmark::State& state)
{
    markerDragSteps(state, true);
}
BENCHMARK(BM_EditorMarkerDragStepSnapshotEachTime)->Unit(benchmark::kMillisecond);

}
