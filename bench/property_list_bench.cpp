// Property lists of 100,000 keys (a state file grown that large): reading
// the binary and XML forms into values, beside libplist's own parse of the
// same bytes, in the same run. Our read is libplist's parse followed by the
// conversion into values; "ratio" is its time over libplist's alone (the
// conversion's cost), and stays flat as the key count grows.

#include "os/core/Value.h"
#include "os/data/property_list.h"

#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace {

// A dictionary of `count` keys ("key000042"), each holding a small number.
const os::Bytes& propertyList(int64_t count, os::PropertyListFormat format)
{
    static std::map<std::pair<int64_t, int>, os::Bytes> made;
    auto& bytes = made[{count, int(format)}];
    if (bytes.empty()) {
        os::Dictionary dictionary;
        char key[32];
        for (int64_t i = 0; i < count; ++i) {
            std::snprintf(key, sizeof key, "key%06lld", static_cast<long long>(i));
            dictionary.appendNew(key, i % 2 == 0 ? os::Value(i) : os::Value(true));
        }
        bytes = *os::serializePropertyList(dictionary, format);
    }
    return bytes;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void readBeside(benchmark::State& state, os::PropertyListFormat format)
{
    const os::Bytes& bytes = propertyList(state.range(0), format);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto value = os::parsePropertyList(text);
        ours += secondsSince(start);
        if (!value || value->asDictionary().size() != size_t(state.range(0)))
            state.SkipWithError("the property list did not read back");
        benchmark::DoNotOptimize(value);

        start = std::chrono::steady_clock::now();
        plist_t root = nullptr;
        if (format == os::PropertyListFormat::Binary)
            plist_from_bin(text.data(), uint32_t(text.size()), &root);
        else
            plist_from_xml(text.data(), uint32_t(text.size()), &root);
        theirs += secondsSince(start);
        plist_free(root);
    }
    const double runs = double(state.iterations());
    state.counters["ours_ms"] = ours / runs * 1e3;
    state.counters["libplist_ms"] = theirs / runs * 1e3;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}

void BM_PropertyListBinaryRead(benchmark::State& state)
{
    readBeside(state, os::PropertyListFormat::Binary);
}
BENCHMARK(BM_PropertyListBinaryRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PropertyListXmlRead(benchmark::State& state)
{
    readBeside(state, os::PropertyListFormat::Xml);
}
BENCHMARK(BM_PropertyListXmlRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}
