#pragma once

// Benchmarks of web views: the web engine needs a display; without one the
// benchmark is skipped with the reason.

#include "os/web/WebView.h"
#include "os/web/web_engine.h"

#include <benchmark/benchmark.h>

#include <string>

namespace bench {

inline bool webEngineOrSkip(benchmark::State& state)
{
    std::string reason;
    if (os::webEngineAvailable(&reason))
        return true;
    state.SkipWithError(("web views need a display: " + reason).c_str());
    return false;
}

// Counts the web views' finished loads.
struct FinishCounter : os::WebViewDelegate {
    int finished = 0;
    void webViewDidFinishLoad(os::WebView&) override { ++finished; }
};

} // namespace bench
