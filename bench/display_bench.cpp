// The display screen's frame and its movie recording, with the sample face
// of the runtime's fixtures on the real bundle's art, headless:
// - BM_DisplayFrame: one whole display frame (director step, face, plate
//   overlay, sounds, capture step, present with its read-back, and the
//   window composite), idle (plate shown) and changed (the horror face);
//   beside it the same frame without the composite (the GL view alone), and
//   in the same run the runtime's bare face frame (BM_ZuDraw320x480WithReadBack).
// - BM_MovieFrameAppend: what a movie frame adds (read into a pixel buffer,
//   H.264 encoding).
// - BM_RecordingInRealTime: a whole 225-frame recording on the real clock with
//   the loop paced at 60 Hz: display frames per second while recording, movie
//   frames per second, processor cores used, and the time to finish the movie
//   (mix, conversion, audio copy, file).
// Run with LP_NUM_THREADS=2 for a two-core machine.
#include <benchmark/benchmark.h>

#include "bench/quiet_stdout.h"
#include "display/ZuTDisplayViewController.h"
#include "display/display_bundle_test_util.h"
#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/data/Bundle.h"
#include "os/data/TemporaryHome.h"
#include "os/media/MovieWriter.h"
#include "os/ui/Application.h"
#include "os/ui/DisplayHost.h"
#include "os/ui/Driver.h"
#include "os/ui/Window.h"
#include "runtime/lib/runtime_init.h"
#include "runtime/platform/animation_director.h"
#include "tests/support/run_loop_wait.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct DisplayBench {
    os::TemporaryHome home;
    std::filesystem::path real = os::Bundle::main().root();
    std::filesystem::path bundle = home.path() / "bundle";
    runtime::test::BundleScope bundleScope{bundle};
    os::Application application{std::make_shared<os::ApplicationDelegate>()};
    os::Driver driver{application};
    std::shared_ptr<ZuTDisplayViewController> screen;

    bool open()
    {
        application.window().makeKeyAndVisible();
        std::filesystem::create_directories(home.path() / "Documents");
        if (!display_test::makeDisplayBundle(bundle, real) ||
            !runtime::test::writeFile(
                (home.path() / "Documents/face_one.data").string(), runtime::test::sampleFacePackage()))
            return false;
        runtime::test::resetPlayerState();
        runtime::renderContext = {};
        if (!runtime::zuInit(&runtime::renderContext, nullptr))
            return false;
        runtime::renderContext.resetDepthTest = 1;
        screen = std::make_shared<ZuTDisplayViewController>(
            (home.path() / "Documents/face_one").string(), nullptr, nullptr, false, 0);
        application.window().addSubview(screen->view());
        if (!test_support::runLoopUntil(
                [&] { return screen->stage().glView() && screen->stage().glView()->isAnimating(); }))
            return false;
        os::RunLoop::main()->runFor(0.8);
        return true;
    }

    void changeFace()
    {
        driver.sendTouches({{0, os::TouchPhase::Began, {160, 240}}});
        os::RunLoop::main()->runFor(0.1);
        driver.sendTouches({{0, os::TouchPhase::Ended, {160, 240}}});
        test_support::runLoopUntil([] { return runtime::animationDirector.state == runtime::ANIMATION_CHANGED; });
    }

    ~DisplayBench()
    {
        if (screen) {
            screen->stage().terminateGL();
            screen->view()->removeFromSuperview();
        }
        os::RunLoop::main()->setFramePacing(0);
        runtime::test::resetPlayerState();
        runtime::runtimeRenderContext = nullptr;
    }
};

void label(benchmark::State& state, const char* what)
{
    const char* threads = std::getenv("LP_NUM_THREADS");
    state.SetLabel(std::string(what) + " LP_NUM_THREADS=" + (threads ? threads : "unset"));
}

void BM_DisplayFrame(benchmark::State& state)
{
    QuietStdout quiet;
    DisplayBench bench;
    if (!bench.open()) {
        state.SkipWithError("the display could not open the face");
        return;
    }
    const bool changed = state.range(0) != 0;
    const bool composite = state.range(1) != 0;
    if (changed)
        bench.changeFace();
    EAGLView& view = *bench.screen->stage().glView();
    for (auto _ : state) {
        view.drawView0();
        if (composite)
            benchmark::DoNotOptimize(bench.application.window().composite());
    }
    label(state,
        changed ? (composite ? "changed, composited" : "changed, GL view alone")
                : (composite ? "plate, composited" : "plate, GL view alone"));
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DisplayFrame)->Args({0, 1})->Args({1, 1})->Args({1, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MovieFrameAppend(benchmark::State& state)
{
    QuietStdout quiet;
    DisplayBench bench;
    if (!bench.open()) {
        state.SkipWithError("the display could not open the face");
        return;
    }
    EAGLView& view = *bench.screen->stage().glView();
    view.drawView0();
    auto writer = os::MovieWriter::create((bench.home.path() / "bench.mov").string(), {320, 480}, {22050, 2});
    if (!writer || !writer->startWriting()) {
        state.SkipWithError("no movie writer");
        return;
    }
    os::PixelBuffer buffer(320, 480);
    int64_t timeMs = 0;
    for (auto _ : state) {
        view.readFramebufferInto(buffer);
        writer->appendPixelBuffer(buffer, timeMs += 60);
    }
    writer->finishWriting();
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MovieFrameAppend)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecordingInRealTime(benchmark::State& state)
{
    QuietStdout quiet;
    for (auto _ : state) {
        DisplayBench bench;
        if (!bench.open()) {
            state.SkipWithError("the display could not open the face");
            return;
        }
        os::RunLoop::main()->setFramePacing(1.0 / 60.0);
        bench.changeFace();
        bench.driver.tap({275, 463}); // movie mode
        os::RunLoop::main()->runFor(0.4);
        EAGLView& view = *bench.screen->stage().glView();
        const uint64_t framesBefore = view.drawnFrameCount();
        const double cpuBefore = processSeconds();
        const double start = wallSeconds();
        bench.driver.tap({160, 453}); // record
        // Until the last movie frame is appended...
        while (bench.screen->stage().capture().movie().isVideoRecording() &&
            bench.screen->stage().capture().movie().movieFrameClock().frames < 224)
            os::RunLoop::main()->runMode(os::RunLoop::DefaultMode, os::now().addingSeconds(0.01), true);
        const double recorded = wallSeconds() - start;
        const uint64_t framesRecorded = view.drawnFrameCount() - framesBefore;
        const double cpu = processSeconds() - cpuBefore;
        // ...and through the frame that finishes the movie.
        const double finishStart = wallSeconds();
        test_support::runLoopUntil([&] { return bench.screen->stage().share().movieViewController() != nullptr; }, 30);
        const double finish = wallSeconds() - finishStart;
        state.counters["display frames/s"] = double(framesRecorded) / recorded;
        state.counters["movie frames/s"] = bench.screen->stage().capture().movie().movieFrameClock().frames / recorded;
        state.counters["cores"] = cpu / recorded;
        state.counters["finish s"] = finish;
        state.counters["movie frames"] = bench.screen->stage().capture().movie().movieFrameClock().frames;
    }
    label(state, "225 frames at 60 Hz");
}
BENCHMARK(BM_RecordingInRealTime)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The face in a real window (run under xvfb-run, or on a desktop): frames
// per second over 5 s with the loop paced at 60 Hz as the application paces
// it, and the processor cores the whole process uses meanwhile.
void BM_DisplayInRealWindow(benchmark::State& state)
{
    QuietStdout quiet;
    for (auto _ : state) {
        DisplayBench bench;
        os::RunLoop::main()->setFramePacing(os::Window::RefreshInterval);
        auto host = os::DisplayHost::open(bench.application, 1);
        if (!host) {
            state.SkipWithError("no display: run under xvfb-run");
            return;
        }
        if (!bench.open()) {
            state.SkipWithError("the display could not open the face");
            return;
        }
        bench.changeFace();
        EAGLView& view = *bench.screen->stage().glView();
        const uint64_t framesBefore = view.drawnFrameCount();
        const double cpuBefore = processSeconds();
        const double start = wallSeconds();
        test_support::runLoopUntil([] { return false; }, 5.0);
        const double elapsed = wallSeconds() - start;
        state.counters["frames in 5 s"] = double(view.drawnFrameCount() - framesBefore) * 5.0 / elapsed;
        state.counters["cores"] = (processSeconds() - cpuBefore) / elapsed;
    }
    label(state, "changed face, 60 Hz pacing");
}
BENCHMARK(BM_DisplayInRealWindow)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
