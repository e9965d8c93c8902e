// Property lists of up to 200,000 keys (a state file grown that large):
// reading the binary and XML forms into values, beside libplist's own parse
// of the same bytes, in the same run. Our read is the bounds check,
// libplist's parse, the conversion into values and freeing libplist's tree;
// "ratio" is its time over libplist's parse alone, "ratio_with_free" over
// its parse and the freeing of its tree (what any caller of libplist pays).
// Both stay flat as the key count grows. XML dictionaries over 10,000 keys
// are refused unparsed (libplist's XML reader is quadratic in them):
// BM_PropertyListXmlRefused times that refusal beside libplist's parse.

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
    const bool refused = format == os::PropertyListFormat::Xml && state.range(0) > 10000;
    double ours = 0;
    double theirs = 0;
    double freeing = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto value = os::parsePropertyList(text);
        ours += secondsSince(start);
        if (refused ? bool(value) : !value || value->asDictionary().size() != size_t(state.range(0)))
            state.SkipWithError(refused ? "the property list was not refused" : "the property list did not read back");
        benchmark::DoNotOptimize(value);

        start = std::chrono::steady_clock::now();
        plist_t root = nullptr;
        if (format == os::PropertyListFormat::Binary)
            plist_from_bin(text.data(), uint32_t(text.size()), &root);
        else
            plist_from_xml(text.data(), uint32_t(text.size()), &root);
        theirs += secondsSince(start);
        start = std::chrono::steady_clock::now();
        plist_free(root);
        freeing += secondsSince(start);
    }
    const double runs = double(state.iterations());
    state.counters["ours_ms"] = ours / runs * 1e3;
    state.counters["libplist_ms"] = theirs / runs * 1e3;
    state.counters["libplist_free_ms"] = freeing / runs * 1e3;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
    state.counters["ratio_with_free"] = theirs + freeing > 0 ? ours / (theirs + freeing) : 0;
}

void BM_PropertyListBinaryRead(benchmark::State& state)
{
    readBeside(state, os::PropertyListFormat::Binary);
}
BENCHMARK(BM_PropertyListBinaryRead)->Arg(10000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_PropertyListXmlRead(benchmark::State& state)
{
    readBeside(state, os::PropertyListFormat::Xml);
}
BENCHMARK(BM_PropertyListXmlRead)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PropertyListXmlRefused(benchmark::State& state)
{
    readBeside(state, os::PropertyListFormat::Xml);
}
BENCHMARK(BM_PropertyListXmlRefused)->Arg(100000)->Unit(benchmark::kMillisecond);

}
