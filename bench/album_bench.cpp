// The album picker's grid: 40 thumbnails filled over loopback by the
// thumbnail loop (one fetch at a time on its thread, each decoded and handed
// to the main thread, which builds the cell), beside the curl tool fetching
// the same 40 one after the other (one curl process for all, so its start-up
// is part of its figure) with nothing decoded or drawn.

#include "bench/spawn_tool.h"
#include "share/AlbumThumbnailLoop.h"

#include "os/core/RunLoop.h"
#include "os/graphics/BitmapContext.h"
#include "os/ui/ImageView.h"
#include "os/ui/ScrollView.h"
#include "tests/support/LoopbackServer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

constexpr int Thumbnails = 40;

std::string thumbnailPng(int index)
{
    auto context = os::BitmapContext::create(64, 64, os::PixelFormat::RGBA, os::Origin::TopLeft);
    context->fillRect({0, 0, 64, 64}, {index / 40.0, 0.3, 1 - index / 40.0, 1});
    context->fillRect({16, 16, 32, 32}, {0.9, 0.9, 0.9, 1});
    auto png = context->makeImage()->pngData();
    return std::string(png.begin(), png.end());
}

test_support::LoopbackServer& server()
{
    static auto* loopback = [] {
        auto* s = new test_support::LoopbackServer;
        for (int i = 0; i < Thumbnails; ++i)
            s->on("GET", "/thumb" + std::to_string(i) + ".png", test_support::Reply::ok(thumbnailPng(i)));
        return s;
    }();
    return *loopback;
}

std::vector<std::string> thumbnailURLs()
{
    std::vector<std::string> urls;
    for (int i = 0; i < Thumbnails; ++i)
        urls.push_back(server().url("/thumb" + std::to_string(i) + ".png"));
    return urls;
}

void BM_AlbumGrid_FortyThumbnails(benchmark::State& state)
{
    const auto urls = thumbnailURLs();
    for (auto _ : state) {
        auto grid = std::make_shared<os::ScrollView>(os::Rect{5, 72, 310, 359});
        int arrived = 0;
        int pictures = 0;
        AlbumThumbnailLoop loop(urls, [&](int slot, std::shared_ptr<os::Image> thumbnail) {
            pictures += thumbnail ? 1 : 0;
            auto cell =
                std::make_shared<os::ImageView>(os::Rect{(slot % 4) * 74.8 + 10.8, (slot / 4) * 74.8 + 10.8, 64, 64});
            cell->setImage(std::move(thumbnail));
            grid->addSubview(cell);
            ++arrived;
        });
        os::RunLoop::main()->runUntilCondition([&] { return arrived == Thumbnails; }, 60);
        if (pictures != Thumbnails)
            state.SkipWithError("a thumbnail did not arrive");
    }
    state.SetItemsProcessed(state.iterations() * Thumbnails);
}
BENCHMARK(BM_AlbumGrid_FortyThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlTool_FortyThumbnails(benchmark::State& state)
{
    auto config =
        std::filesystem::temp_directory_path() / ("vesperine_album_bench_" + std::to_string(getpid()) + ".curlrc");
    {
        std::ofstream file(config);
        for (const auto& url : thumbnailURLs())
            file << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
    }
    for (auto _ : state) {
        if (!bench::runTool({"curl", "--silent", "--fail", "--noproxy", "*", "--config", config.string()}))
            state.SkipWithError("curl failed (is it installed?)");
    }
    state.SetItemsProcessed(state.iterations() * Thumbnails);
    std::filesystem::remove(config);
}
BENCHMARK(BM_CurlTool_FortyThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime();

}
