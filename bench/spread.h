#pragma once

// A benchmark's repeated measures reported as their median with the lowest
// and highest beside it ("<name>", "<name>_low", "<name>_high").

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace bench {

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline void reportSpread(benchmark::State& state, const std::string& name, const std::vector<double>& values)
{
    state.counters[name] = median(values);
    state.counters[name + "_low"] = values.empty() ? 0 : *std::min_element(values.begin(), values.end());
    state.counters[name + "_high"] = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

}
