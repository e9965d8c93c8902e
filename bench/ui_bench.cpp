// The screen compositor: a 320 x 480 screen of a tiled background, a GL view,
// 20 images and 20 labels redrawn per frame, against drawing the same scene
// afresh with cairo and pango each frame (what a compositor without cached
// layers does). And the main loop's cost over a second of real time: an idle
// screen, and a GL frame timer of interval 0 with and without frame pacing.

#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/core/Timer.h"
#include "os/gl/GLContext.h"
#include "os/gl/view_framebuffer.h"
#include "os/graphics/BitmapContext.h"
#include "os/graphics/image_paint.h"
#include "os/ui/Application.h"
#include "os/ui/GLView.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Window.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

// Measures one scene in three ways: composited by a window, drawn directly with cairo and text
// calls, and run by the main loop for a second. Scene owns the pictures, texts, GL context and
// framebuffer, and its build fills a window with views. The direct drawing takes its positions
// from the same frame functions, so both ways lay the items out alike. build also makes the GL
// context current, which the main loop's timer relies on when it clears and presents.
std::shared_ptr<os::Image> picture(int size, double hue)
{
    auto context = os::BitmapContext::create(size, size, os::PixelFormat::BGRA, os::Origin::TopLeft);
    context->fillRect({0, 0, double(size), double(size)}, {hue, 0.5, 1 - hue, 1});
    context->fillRect({size / 4.0, size / 4.0, size / 2.0, size / 2.0}, {1, 1, 1, 0.6});
    return context->makeImage();
}

struct Scene {
    std::shared_ptr<os::Image> tile = picture(64, 0.3);
    std::vector<std::shared_ptr<os::Image>> images;
    std::vector<std::string> texts;
    std::unique_ptr<os::GLContext> gl = os::GLContext::create();
    os::GLViewFramebuffer framebuffer;

    Scene()
    {
        for (int i = 0; i < 20; ++i) {
            // The hue runs from 0 to 0.95 in steps of 0.05, so the 20 pictures all differ.
            images.push_back(picture(128, i / 20.0));
            texts.push_back("Item " + std::to_string(i + 1) + " 2400 coins");
        }
    }

    // Four columns 78 apart and rows 84 apart; the integer division picks the row. Item 7 is in
    // column 3 of row 1, at x = 8 + 234 = 242 and y = 50 + 84 = 134. The last row starts at 386
    // and ends at 450, inside the 480 of the screen.
    static os::Rect imageFrame(int i) { return {8 + (i % 4) * 78.0, 50 + (i / 4) * 84.0, 64, 64}; }
    // The same grid, placed just under the images: the image of item 7 ends at y = 134 + 64 = 198
    // and its label starts at 116 + 84 = 200.
    static os::Rect labelFrame(int i) { return {4 + (i % 4) * 78.0, 116 + (i / 4) * 84.0, 74, 16}; }

    // The screen as views, with one GL frame presented.
    void build(os::Window& window, std::shared_ptr<os::GLView>& glView)
    {
        window.setBackgroundColor(os::Paint::pattern(tile));
        glView = std::make_shared<os::GLView>(os::Rect{0, 0, 320, 480});
        glView->glLayer()->setOpaque(true);
        // Added before the images and labels, so that they lie above this view, which covers the
        // full 320 x 480.
        window.addSubview(glView);
        // The order matters: the context has to exist and be current before the framebuffer is
        // made. If a step fails, the GL frame is left out and the other views are still added.
        if (gl && os::GLContext::setCurrent(gl.get()) &&
            os::createViewFramebuffer(*gl, glView->glLayer(), 0, framebuffer) == GL_FRAMEBUFFER_COMPLETE_OES) {
            glClearColor(0.1f, 0.1f, 0.15f, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            gl->presentRenderbuffer(GL_RENDERBUFFER_OES);
        }
        for (int i = 0; i < 20; ++i) {
            auto image = std::make_shared<os::ImageView>(imageFrame(i));
            image->setImage(images[i]);
            window.addSubview(image);
            auto label = std::make_shared<os::Label>(labelFrame(i));
            label->setText(texts[i]);
            label->setFont(os::Font::boldSystemFont(11));
            label->setTextColor({1, 1, 1, 1});
            label->setTextAlignment(os::TextAlignment::Center);
            label->setAdjustsFontSizeToFitWidth(true);
            label->setMinimumFontSize(6);
            window.addSubview(label);
        }
    }
};

void BM_CompositeScreen(benchmark::State& state)
{
    os::Application application(nullptr);
    os::Window& window = application.window();
    window.setScale(static_cast<double>(state.range(0)));
    Scene scene;
    std::shared_ptr<os::GLView> glView;
    scene.build(window, glView);
    // One untimed pass, so that the work of the first composite does not count as part of a frame.
    window.composite();
    for (auto _ : state) {
        // A new GL frame each frame: the whole screen is redrawn.
        window.invalidate(window.bounds());
        benchmark::DoNotOptimize(window.composite());
    }
    state.SetLabel(state.range(0) == 1 ? "1x" : "2x");
}
BENCHMARK(BM_CompositeScreen)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The same picture drawn from scratch each frame.
void BM_CompositeScreenUncached(benchmark::State& state)
{
    Scene scene;
    os::Application application(nullptr);
    std::shared_ptr<os::GLView> glView;
    scene.build(application.window(), glView);
    auto frame = glView->glLayer()->surface();
    auto screen = os::BitmapContext::create(320, 480, os::PixelFormat::BGRA, os::Origin::TopLeft);
    // cairo does not copy these pixels. The surface points into frame, which therefore has to
    // outlive it.
    cairo_surface_t* glSurface = cairo_image_surface_create_for_data(
        frame.pixels.data(), CAIRO_FORMAT_ARGB32, frame.width, frame.height, int(frame.stride()));
    // Repeats the font size, weight, colour, alignment and smallest size that Scene::build gives
    // its labels. A change to one has to be made in the other, or the two benchmarks no longer
    // draw the same picture.
    os::TextStyle style;
    style.fontSize = 11;
    style.bold = true;
    style.color = {1, 1, 1, 1};
    style.alignment = os::TextAlignment::Center;
    style.minimumFontSize = 6;
    style.centerVertically = true;
    for (auto _ : state) {
        screen->drawCustom([&](cairo_t* cr) {
            cairo_pattern_t* tile = cairo_pattern_create_for_surface(scene.tile->surface());
            // Without repeating, cairo would paint the 64 x 64 tile once and leave the rest
            // untouched. It takes 5 tiles across and 7.5 down to fill the screen.
            cairo_pattern_set_extend(tile, CAIRO_EXTEND_REPEAT);
            cairo_set_source(cr, tile);
            cairo_paint(cr);
            // The context took its own reference when the source was set, so this gives up only
            // ours.
            cairo_pattern_destroy(tile);
            cairo_set_source_surface(cr, glSurface, 0, 0);
            cairo_paint(cr);
            for (int i = 0; i < 20; ++i) {
                os::Rect r = Scene::imageFrame(i);
                os::paintSurface(cr, scene.images[i]->surface(), os::uprightImageTransform(*scene.images[i], r), r);
            }
        });
        // Drawn after the tile, the GL frame and the images, so the text ends up on top, as the
        // labels do in the window.
        for (int i = 0; i < 20; ++i)
            screen->drawText(scene.texts[i], Scene::labelFrame(i), style);
        benchmark::DoNotOptimize(screen->data());
    }
    cairo_surface_destroy(glSurface);
}
BENCHMARK(BM_CompositeScreenUncached)->Unit(benchmark::kMillisecond);

// Counts the processor time of all threads of the process. Time spent asleep does not add to it,
// so a loop that mostly waits shows a small share of the wall time.
double processCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// One second of the main loop on the real clock with a display stand-in that
// copies each frame's pixels, as the SDL window does. Arg 0: an idle screen;
// 1: a GL face timer of interval 0 with frame pacing; 2: the same unpaced.
void BM_MainLoopSecond(benchmark::State& state)
{
    int mode = static_cast<int>(state.range(0));
    os::Application application(nullptr);
    os::Window& window = application.window();
    window.makeKeyAndVisible();
    Scene scene;
    std::shared_ptr<os::GLView> glView;
    scene.build(window, glView);
    std::vector<uint8_t> display(320 * 480 * 4);
    int frames = 0;
    window.setPresenter([&](os::Rect) {
        // Copies 320 * 480 * 4 = 614400 bytes, so the window's surface has to hold at least that
        // many.
        std::memcpy(display.data(), cairo_image_surface_get_data(window.surface()), display.size());
        ++frames;
    });
    auto loop = os::RunLoop::main();
    // Modes 0 and 1 are paced at the window's refresh interval; 0 switches pacing off for mode 2.
    loop->setFramePacing(mode == 2 ? 0 : os::Window::RefreshInterval);
    std::shared_ptr<os::Timer> faceTimer;
    if (mode > 0) {
        // The callback refers to the local scene, so the timer must not fire once this function
        // has returned.
        faceTimer = os::Timer::create(0, true, [&](os::Timer&) {
            glClear(GL_COLOR_BUFFER_BIT);
            scene.gl->presentRenderbuffer(GL_RENDERBUFFER_OES);
        });
        loop->addTimer(faceTimer, {std::string(os::RunLoop::CommonModes)});
    }
    // A tenth of a second passes before measuring, so that the first frames are over. Those
    // already presented are held in framesBefore and left out of the rate.
    loop->runFor(0.1);
    double cpu = 0, wall = 0;
    int framesBefore = frames;
    for (auto _ : state) {
        double cpuStart = processCpuSeconds();
        os::Date start = os::now();
        loop->runFor(1.0);
        // Both sums cover the same runFor call, so a run that takes slightly longer than a second
        // does not distort the ratios.
        cpu += processCpuSeconds() - cpuStart;
        wall += os::now().timeIntervalSince(start);
    }
    // The main loop outlasts this benchmark, so the timer is stopped here and the pacing set back
    // to 0 before the next one runs.
    if (faceTimer)
        faceTimer->invalidate();
    loop->setFramePacing(0);
    state.counters["cpu_percent"] = 100 * cpu / wall;
    // With 6 frames before the measurement, 66 after it and 1.0 second of wall time, this gives
    // 60.
    state.counters["frames_per_s"] = (frames - framesBefore) / wall;
    state.SetLabel(mode == 0 ? "idle screen" : mode == 1 ? "GL timer, paced" : "GL timer, unpaced");
}
// One iteration is enough, as it already lasts a second. Real time is reported because the loop
// may spend much of that second waiting.
BENCHMARK(BM_MainLoopSecond)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
