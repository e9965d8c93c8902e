// Web views, on a real display (run under xvfb-run; without a display they
// are skipped): an idle page's processor use, the application's process and
// the engine's processes together, beside the same screen without the page;
// and the frame time of a page scrolled by a finger at 60 frames a second (a
// drag step, the engine's new picture arriving, the window composited)
// beside a scroll view of the same size and text scrolled the same way.

#include "web_engine_or_skip.h"

#include "os/core/RunLoop.h"
#include "os/ui/Application.h"
#include "os/ui/Label.h"
#include "os/ui/ScrollView.h"
#include "os/ui/Window.h"
#include "os/web/WebView.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kParagraphs = 60;

std::string paragraphText(int i)
{
    return "Paragraph " + std::to_string(i + 1) + ": the quick brown fox jumps over the lazy dog.";
}

std::string longPage()
{
    std::string html = "<body style='margin:8px;font:15px DejaVu Sans;background:#fff'>";
    for (int i = 0; i < kParagraphs; ++i)
        html += "<p style='height:24px;margin:0'>" + paragraphText(i) + "</p>";
    return html + "</body>";
}

// User and system time of a process, from /proc/<pid>/stat, in seconds.
// The fields of /proc/<pid>/stat after the command's closing parenthesis
// (state is field 3), or nothing for a process that is gone.
std::istringstream statFields(const std::string& pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t end = line.rfind(')');
    return std::istringstream(end == std::string::npos || end + 2 > line.size() ? std::string() : line.substr(end + 2));
}

double processSeconds(const std::string& pid)
{
    // utime is field 14, stime 15.
    std::istringstream fields = statFields(pid);
    std::string field;
    double ticks = 0;
    for (int index = 3; fields >> field && index <= 15; ++index) {
        if (index == 14 || index == 15)
            ticks += std::stod(field);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string parentOf(const std::string& pid)
{
    std::istringstream fields = statFields(pid);
    std::string state, parent;
    fields >> state >> parent;
    return parent;
}

// The processor time of this process and its children (the engine's).
double treeSeconds()
{
    std::string self = std::to_string(getpid());
    double total = processSeconds(self);
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        std::string pid = entry->d_name;
        if (!pid.empty() && std::isdigit(static_cast<unsigned char>(pid[0])) && parentOf(pid) == self)
            total += processSeconds(pid);
    }
    if (proc)
        closedir(proc);
    return total;
}

struct Screen {
    os::Application application{nullptr};
    std::shared_ptr<os::WebView> webView;
    std::shared_ptr<os::ScrollView> scrollView;

    Screen() { application.window().makeKeyAndVisible(); }

    // A web view showing the long page (waits until it is drawn).
    void showPage()
    {
        webView = std::make_shared<os::WebView>(os::Rect{0, 0, 320, 480});
        application.window().addSubview(webView);
        webView->loadHTMLString(longPage(), std::nullopt);
        os::RunLoop::main()->runUntilCondition([&] { return !webView->isLoading(); }, 30);
        os::RunLoop::main()->runFor(1.0);
    }

    // The same text as labels in a scroll view.
    void showScrollView()
    {
        scrollView = std::make_shared<os::ScrollView>(os::Rect{0, 0, 320, 480});
        scrollView->setBackgroundColor(os::Color{1, 1, 1, 1});
        scrollView->setContentSize({320, 16.0 + 24 * kParagraphs});
        for (int i = 0; i < kParagraphs; ++i) {
            auto label = std::make_shared<os::Label>(os::Rect{8, 8 + 24.0 * i, 304, 24});
            label->setText(paragraphText(i));
            scrollView->addSubview(label);
        }
        application.window().addSubview(scrollView);
        application.window().composite();
    }
};

// Three seconds of the main loop, frames paced as on the display. Arg 0: the
// screen without a page; 1: a page shown and left alone.
void BM_WebIdlePage(benchmark::State& state)
{
    if (!bench::webEngineOrSkip(state))
        return;
    Screen screen;
    if (state.range(0) == 1)
        screen.showPage();
    else
        screen.showScrollView();
    auto loop = os::RunLoop::main();
    loop->setFramePacing(os::Window::RefreshInterval);
    // The engine's processes finish starting first.
    loop->runFor(2.0);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        double cpuStart = treeSeconds();
        auto start = std::chrono::steady_clock::now();
        loop->runFor(3.0);
        cpu += treeSeconds() - cpuStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    loop->setFramePacing(0);
    state.counters["cpu_percent_of_a_core"] = 100 * cpu / wall;
    state.SetLabel(state.range(0) == 1 ? "idle page (all processes)" : "same screen without a page");
}
BENCHMARK(BM_WebIdlePage)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// One frame per iteration, one every 1/60 s as on the display: the finger
// moves 6 points (up over 200 points, lifts, then down again, so the content
// never reaches an end), the loop runs until the view has a new picture or
// the frame is over, and the window is composited. The time is the finger's
// move to the composited picture; frames_without_picture counts the frames
// of a drag that showed the page where the frame before had left it (a
// stutter a person sees). Arg 0: a scroll view of labels; 1: the web page.
void BM_WebScrollFrame(benchmark::State& state)
{
    if (!bench::webEngineOrSkip(state))
        return;
    Screen screen;
    bool web = state.range(0) == 1;
    if (web)
        screen.showPage();
    else
        screen.showScrollView();
    os::Window& window = screen.application.window();
    auto loop = os::RunLoop::main();
    window.composite();
    os::Point finger{160, 440};
    os::Window::TouchInput down{0, os::TouchPhase::Began, finger};
    window.sendTouches(std::span(&down, 1));
    double step = -6;
    int missed = 0, dragged = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        double frameLeft = os::Window::RefreshInterval;
        if (finger.y + step < 240 || finger.y + step > 440) {
            os::Window::TouchInput up{0, os::TouchPhase::Ended, finger};
            window.sendTouches(std::span(&up, 1));
            step = -step;
            os::Window::TouchInput again{0, os::TouchPhase::Began, finger};
            window.sendTouches(std::span(&again, 1));
        }
        finger.y += step;
        os::Window::TouchInput move{0, os::TouchPhase::Moved, finger};
        window.sendTouches(std::span(&move, 1));
        // A finger still inside the tap's slop moves nothing yet: no new
        // picture is due.
        bool dragging = web ? screen.webView->isDragging() : screen.scrollView->isDragging();
        dragged += dragging ? 1 : 0;
        if (dragging && !loop->runUntilCondition([&] { return window.needsComposite(); }, frameLeft))
            ++missed;
        window.composite();
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        // The engine goes on working until the next frame.
        if (elapsed < frameLeft)
            loop->runFor(frameLeft - elapsed);
    }
    os::Window::TouchInput up{0, os::TouchPhase::Ended, finger};
    window.sendTouches(std::span(&up, 1));
    state.counters["frames_without_picture"] = missed;
    state.counters["frames_dragging"] = dragged;
    state.SetLabel(web ? "web page" : "scroll view of labels");
}
BENCHMARK(BM_WebScrollFrame)->Arg(0)->Arg(1)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
