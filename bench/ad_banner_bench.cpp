// The banner ad's load (run under xvfb-run; without a display it is
// skipped): from the banner's loadRequest until adViewDidReceiveAd, the core
// script already stored and its hidden page made, beside the same creative
// loaded from the same loopback server into a bare web view of the banner's
// size. The ratio is the ad road's cost (the script's ad URL, the ad
// response's headers, the ad web view) over the creative's own load.

#include "web_engine_or_skip.h"

#include "clients/ads/AdkBannerView.h"
#include "clients/ads/AdkJavaScriptController.h"
#include "clients/ads/AdkObjectPrivate.h"
#include "clients/ads/AdkStatistics.h"

#include "os/core/RunLoop.h"
#include "os/data/TemporaryHome.h"
#include "os/ui/Application.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"
#include "os/web/WebView.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ad_core_script.h"
#include "tests/support/environment.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

const char* const kCreative = "<body style='margin:0;background:rgb(230,120,20);font:14px DejaVu Sans'>"
                              "<p style='margin:16px'>A banner's creative</p></body>";

struct CountingBannerDelegate : AdkBannerViewDelegate {
    int received = 0;
    int failed = 0;
    void adViewDidReceiveAd(AdkBannerView&) override { ++received; }
    void adViewDidFailToReceiveAdWithError(AdkBannerView&, const os::Error&) override { ++failed; }
};

struct BannerBench {
    os::TemporaryHome home;
    test_support::LoopbackServer server;
    test_support::EnvironmentScope mediaHost{"VESPERINE_AD_MEDIA_HOST", server.url("")};
    os::Application application{nullptr};
    std::shared_ptr<os::ViewController> root = std::make_shared<os::ViewController>();
    CountingBannerDelegate delegate;
    std::shared_ptr<AdkBannerView> banner = std::make_shared<AdkBannerView>();

    BannerBench()
    {
        server.on("GET", "/sdk-core-v40.js",
            test_support::Reply::text(200, std::string(test_support::BannerCoreScript), "text/javascript"));
        server.on("GET", "/ad", test_support::Reply::text(200, kCreative, "text/html"));
        server.on("GET", "/creative", test_support::Reply::text(200, kCreative, "text/html"));
        application.window().makeKeyAndVisible();
        application.window().setRootViewController(root);
        banner->setFrame({0, 430, 320, 50});
        banner->setAdUnitID("a19c4e07b2d5f68");
        banner->setDelegate(&delegate);
        banner->setRootViewController(root.get());
        root->view()->addSubview(banner);
    }
    ~BannerBench()
    {
        banner->setDelegate(nullptr);
        banner.reset();
        AdkJavaScriptController::clear();
        AdkStatistics::releaseSharedStatistics();
    }

    bool waitFor(const std::function<bool()>& done) { return os::RunLoop::main()->runUntilCondition(done, 30); }
    // One banner load to its end; false when it failed or took too long.
    bool loadBanner()
    {
        const int before = delegate.received + delegate.failed;
        banner->loadRequest(nullptr);
        return waitFor([&] { return delegate.received + delegate.failed > before; }) && delegate.failed == 0;
    }
};

// Arg 0: a bare web view loads the creative; 1: the banner loads its ad.
void BM_BannerAdLoad(benchmark::State& state)
{
    if (!bench::webEngineOrSkip(state))
        return;
    BannerBench bench;
    // The engine's processes start, the core script is stored and its hidden
    // page made, before the measured loads.
    if (!bench.loadBanner()) {
        state.SkipWithError("the first banner load failed");
        return;
    }
    // The bare web view is made once too, as the banner's ad web view is;
    // each load asks for a new URL, as each ad request does.
    bench::FinishCounter counter;
    auto view = std::make_shared<os::WebView>(os::Rect{0, 380, 320, 50});
    view->setDelegate(&counter);
    bench.root->view()->addSubview(view);
    view->loadRequest(os::UrlRequest(*os::Url::parse(bench.server.url("/creative"))));
    bench.waitFor([&] { return counter.finished > 0; });
    int loads = 0;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            const int before = counter.finished;
            view->loadRequest(
                os::UrlRequest(*os::Url::parse(bench.server.url("/creative?n=" + std::to_string(++loads)))));
            bench.waitFor([&] { return counter.finished > before; });
            continue;
        }
        if (!bench.loadBanner()) {
            state.SkipWithError("a banner load failed");
            return;
        }
    }
    view->setDelegate(nullptr);
    state.SetLabel(state.range(0) == 1 ? "banner ad" : "bare web view");
}
BENCHMARK(BM_BannerAdLoad)->Arg(0)->Arg(1)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

}
