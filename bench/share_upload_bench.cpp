// The movie share's social-network post: a 3 MB movie with its title and
// caption sent as a multipart form to a loopback server by the share
// screen's upload (file read, form built, posted, answer read), beside the
// curl tool posting the same parts with -F (one process per post, so its
// start-up is part of its figure).

#include "bench/spawn_tool.h"
#include "share/ShareSocialUpload.h"

#include "os/core/RunLoop.h"
#include "os/data/atomic_file.h"
#include "tests/support/LoopbackServer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr size_t MovieLength = 3'000'000;

test_support::LoopbackServer& server()
{
    static auto* loopback = [] {
        auto* s = new test_support::LoopbackServer;
        s->on("POST", "/me/videos", test_support::Reply::text(200, "{\"id\":\"7\"}", "text/javascript"));
        return s;
    }();
    return *loopback;
}

std::filesystem::path moviePath()
{
    static const std::filesystem::path path = [] {
        auto made =
            std::filesystem::temp_directory_path() / ("vesperine_share_bench_" + std::to_string(getpid()) + ".mov");
        os::Bytes movie(MovieLength);
        for (size_t i = 0; i < movie.size(); ++i)
            movie[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
        os::writeFileAtomically(made, movie);
        return made;
    }();
    return path;
}

void BM_ShareSocialUpload_ThreeMegabyteMovie(benchmark::State& state)
{
    setenv("VESPERINE_SOCIAL_GRAPH_URL", server().url("/").c_str(), 1);
    SocialNet session{"418302957716024", nullptr};
    session.setAccessToken("tok");
    session.setExpirationDate(os::Date::distantFuture());
    const std::string path = moviePath().string();
    for (auto _ : state) {
        std::optional<bool> uploaded;
        auto upload = ShareSocialUpload::uploadMovie(
            session, path, "Look & fear", [&](share::ShareOutcome outcome) { uploaded = outcome.went(); });
        os::RunLoop::main()->runUntilCondition([&] { return uploaded.has_value(); }, 60);
        if (!upload || uploaded != true)
            state.SkipWithError("the post did not go through");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(MovieLength));
}
BENCHMARK(BM_ShareSocialUpload_ThreeMegabyteMovie)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlTool_FormPostOfTheSameParts(benchmark::State& state)
{
    const std::string url = server().url("/me/videos");
    for (auto _ : state) {
        if (!bench::runTool({"curl", "--silent", "--fail", "--noproxy", "*", "-F", "title=Vesperine", "-F",
                "description=Look & fear", "-F", "format=json", "-F", "access_token=tok", "-F",
                "video.mov=@" + moviePath().string() + ";type=content/unknown", url}))
            state.SkipWithError("curl failed (is it installed?)");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(MovieLength));
}
BENCHMARK(BM_CurlTool_FormPostOfTheSameParts)->Unit(benchmark::kMillisecond)->UseRealTime();

}
