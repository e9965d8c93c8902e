#pragma once

// Benchmarks of web views: the web engine needs a display; without one the
// benchmark is skipped with the reason.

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

} // namespace bench
