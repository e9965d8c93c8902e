// The in-app browser of ads (run under xvfb-run; without a display it is
// skipped): from opening the browser on a loopback page until its first load
// has finished, beside the same page loaded in a bare web view of the same
// size. The ratio is the browser's cost over the page's own.

#include "web_engine_or_skip.h"

#include "clients/ads/AdkBrowserController.h"
#include "clients/ads/AdkNotificationCenter.h"
#include "clients/ads/AdkStatistics.h"
#include "clients/ads/AdkWebView.h"

#include "os/core/RunLoop.h"
#include "os/data/TemporaryHome.h"
#include "os/ui/Application.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"
#include "os/web/WebView.h"
#include "tests/support/LoopbackServer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

const char* const kPage = "<body style='font:16px DejaVu Sans'><h3>Offer</h3><p>A landing page of an ad, with a "
                          "<a href='/more'>link</a>.</p></body>";

struct BrowserBench {
    os::TemporaryHome home;
    test_support::LoopbackServer server;
    os::Application application{nullptr};
    std::shared_ptr<os::ViewController> root = std::make_shared<os::ViewController>();

    BrowserBench()
    {
        server.on("GET", "/landing", test_support::Reply::text(200, kPage, "text/html"));
        application.window().makeKeyAndVisible();
        application.window().setRootViewController(root);
    }
    ~BrowserBench() { AdkStatistics::releaseSharedStatistics(); }

    bool waitFor(const std::function<bool()>& done) { return os::RunLoop::main()->runUntilCondition(done, 30); }
};

// Arg 0: a bare web view loads the page; 1: the browser opens on it.
void BM_AdBrowserFirstLoad(benchmark::State& state)
{
    if (!bench::webEngineOrSkip(state))
        return;
    BrowserBench bench;
    auto url = *os::Url::parse(bench.server.url("/landing"));
    // The engine's processes start once, before the measured loads.
    {
        auto warm = std::make_shared<os::WebView>(os::Rect{0, 0, 320, 437});
        bench.application.window().addSubview(warm);
        warm->loadRequest(os::UrlRequest(url));
        bench.waitFor([&] { return !warm->isLoading(); });
        warm->removeFromSuperview();
    }
    // The browser's first finished page is announced on the ad client's
    // notification centre.
    int browserLoads = 0;
    os::ObserverToken token = AdkNotificationCenter::defaultCenter().addObserver(
        "webViewDidFinishLoad", nullptr, [&](const os::Notification&) { ++browserLoads; });
    for (auto _ : state) {
        if (state.range(0) == 0) {
            bench::FinishCounter counter;
            auto view = std::make_shared<os::WebView>(os::Rect{0, 0, 320, 437});
            view->setDelegate(&counter);
            bench.application.window().addSubview(view);
            view->loadRequest(os::UrlRequest(url));
            bench.waitFor([&] { return counter.finished > 0; });
            state.PauseTiming();
            view->setDelegate(nullptr);
            view->removeFromSuperview();
            state.ResumeTiming();
            continue;
        }
        int before = browserLoads;
        auto browser = std::make_shared<AdkBrowserController>();
        browser->load(url);
        browser->presentFromViewController(bench.root.get());
        bench.waitFor([&] { return browserLoads > before; });
        state.PauseTiming();
        browser->relinquishScreen();
        browser.reset();
        bench.waitFor([&] { return bench.root->presentedViewController() == nullptr; });
        state.ResumeTiming();
    }
    state.SetLabel(state.range(0) == 1 ? "in-app browser" : "bare web view");
}
BENCHMARK(BM_AdBrowserFirstLoad)->Arg(0)->Arg(1)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

}
