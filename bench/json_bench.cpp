// JSON: parsing and writing a 1 MB answer of the social network's kind (a
// photo list with nested objects, arrays, escaped and non-ASCII text, integer
// and decimal numbers), with our parser and writer and, in the same run,
// with the JSON libraries from Debian that a user would otherwise pick.
// Our parser keeps every number as an exact decimal; the others read them
// as integers and doubles.

#include "clients/social/PvJsonParser.h"
#include "clients/social/PvJsonWriter.h"

#include <benchmark/benchmark.h>

#ifdef VESPERINE_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif
#ifdef VESPERINE_HAVE_NLOHMANN_JSON
#include <nlohmann/json.hpp>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Times parsing and writing of one generated JSON text with the project's own classes and, where
// built in, with RapidJSON and nlohmann/json. All benchmarks share the text from document(), which
// is built once and then kept. The writing ones parse it before their loop, so only serialising is
// timed. Each ends with setBytes(), which turns the iteration count into a throughput based on
// that same text.
constexpr size_t DocumentSize = 1 << 20;

// A deterministic photo-list answer of at least DocumentSize bytes.
const std::string& document()
{
    static const std::string text = [] {
        std::string out = "{\"data\":[";
        uint32_t seed = 12345;
        auto next = [&seed] {
            // A linear congruential step that wraps at 32 bits. The lowest 8 bits are dropped
            // because they repeat after short cycles; the result lies in 0 to 65535.
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) & 0xffff;
        };
        // The size is tested before each entry, so the last one runs past 1,048,576 bytes and the
        // text always ends on a whole entry.
        for (int i = 0; out.size() < DocumentSize; ++i) {
            if (i)
                out += ',';
            out += "{\"id\":\"1015014607" + std::to_string(100000 + i) + "\",";
            out += "\"from\":{\"name\":\"Ann \\u00c9xample\",\"id\":\"" + std::to_string(500 + next() % 40) + "\"},";
            out += "\"name\":\"Holiday photo " + std::to_string(i) +
                " \xe6\x97\xa5\xe6\x9c\xac \\\"best\\\"\\nof the day\",";
            out += "\"picture\":\"https://photos.example/hphotos/s130x130/" + std::to_string(next()) + "_n.jpg\",";
            out += "\"width\":" + std::to_string(320 + next() % 400) +
                ",\"height\":" + std::to_string(240 + next() % 300) + ",";
            out += "\"position\":" + std::to_string(i) + ",\"ratio\":" + std::to_string(next() % 1000) + ".25,";
            // Gives -0.123456 to -89.123456. Unlike the .25 and .5 fractions, these have no exact
            // binary form.
            out += "\"latitude\":-" + std::to_string(next() % 90) +
                ".123456,\"created_time\":\"2011-03-04T05:06:07+0000\",";
            out += "\"tags\":{\"data\":[{\"id\":\"" + std::to_string(next()) +
                "\",\"x\":" + std::to_string(next() % 100) + ".5,\"y\":" + std::to_string(next() % 100) +
                ".5,\"name\":\"Friend\"}]},";
            out += "\"comments\":null,\"can_tag\":" + std::string(next() % 2 ? "true" : "false") + "}";
        }
        out += "],\"paging\":{\"previous\":\"https://graph.example/me/photos?limit=25&since=1299215167\","
               "\"next\":\"https://graph.example/me/photos?limit=25&until=1299215167\"}}";
        return out;
    }();
    return text;
}

void setBytes(benchmark::State& state)
{
    // Writers are also credited with the input's size, not their output's, which can differ, for
    // example where an escape is written as a plain character.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(document().size()));
}

// Parses the shared text for the writing benchmark and aborts with the parser's trace if that
// fails, as there would be nothing to write.
os::Value parsedDocument()
{
    PvJsonParser parser;
    std::optional<os::Value> value = parser.objectWithString(document());
    if (!value) {
        std::fprintf(stderr, "json_bench: %s\n", PvJsonBase::traceDescription(parser.errorTrace()).c_str());
        std::abort();
    }
    return *value;
}

void BM_JsonParse1MB_Ours(benchmark::State& state)
{
    // One parser serves all iterations, while each parsed value is destroyed within its own
    // iteration and so counts in the time.
    PvJsonParser parser;
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.objectWithString(document()));
    setBytes(state);
}
BENCHMARK(BM_JsonParse1MB_Ours)->Unit(benchmark::kMillisecond);

void BM_JsonWrite1MB_Ours(benchmark::State& state)
{
    os::Value value = parsedDocument();
    PvJsonWriter writer;
    for (auto _ : state)
        benchmark::DoNotOptimize(writer.stringWithObject(value));
    setBytes(state);
}
BENCHMARK(BM_JsonWrite1MB_Ours)->Unit(benchmark::kMillisecond);

#ifdef VESPERINE_HAVE_RAPIDJSON
void BM_JsonParse1MB_RapidJSON(benchmark::State& state)
{
    for (auto _ : state) {
        // Constructed inside the loop, so allocating and freeing the tree is timed here too.
        rapidjson::Document parsed;
        parsed.Parse(document().data(), document().size());
        if (parsed.HasParseError())
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(parsed);
    }
    setBytes(state);
}
BENCHMARK(BM_JsonParse1MB_RapidJSON)->Unit(benchmark::kMillisecond);

void BM_JsonWrite1MB_RapidJSON(benchmark::State& state)
{
    rapidjson::Document parsed;
    parsed.Parse(document().data(), document().size());
    for (auto _ : state) {
        // A fresh buffer per iteration makes its growth part of the cost, in line with the other
        // writers, which return a new string each time.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        parsed.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    setBytes(state);
}
BENCHMARK(BM_JsonWrite1MB_RapidJSON)->Unit(benchmark::kMillisecond);
#endif

#ifdef VESPERINE_HAVE_NLOHMANN_JSON
void BM_JsonParse1MB_NlohmannJson(benchmark::State& state)
{
    // A malformed text would make parse() throw, so there is no result to check.
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(document()));
    setBytes(state);
}
BENCHMARK(BM_JsonParse1MB_NlohmannJson)->Unit(benchmark::kMillisecond);

void BM_JsonWrite1MB_NlohmannJson(benchmark::State& state)
{
    nlohmann::json parsed = nlohmann::json::parse(document());
    // dump() without arguments writes compact text, with no indentation, like the RapidJSON
    // writer.
    for (auto _ : state)
        benchmark::DoNotOptimize(parsed.dump());
    setBytes(state);
}
BENCHMARK(BM_JsonWrite1MB_NlohmannJson)->Unit(benchmark::kMillisecond);
#endif

}
