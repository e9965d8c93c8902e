// The image picker's grid of a photo library of 500 photos (2048 x 1536
// JPEGs), from presenting the picker to every thumbnail in its cell:
// - BM_PhotoGridOpen/0: the first visit, every thumbnail decoded reduced
//   from its photo and kept;
// - BM_PhotoGridOpen/1: a later visit, the kept thumbnails read;
// - BM_PhotoGridWholeDecode: each photo decoded whole and scaled down, as a
//   grid without reduced decoding or a cache does;
// - BM_PhotoGridConvertThumbnail: ImageMagick's `convert -thumbnail` making
//   the same 500 thumbnails, when ImageMagick is installed.

#include "spawn_tool.h"

#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/data/sandbox.h"
#include "os/graphics/BitmapContext.h"
#include "os/ui/ImagePickerController.h"
#include "os/ui/View.h"
#include "os/ui/photo_album.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

constexpr int kPhotos = 500;
constexpr int kThumbnailSide = static_cast<int>(os::ImagePickerController::ThumbnailSize);

// A sandbox home whose photo library holds kPhotos copies of one photo.
struct Library {
    os::TemporaryHome home;
    Library()
    {
        auto context = os::BitmapContext::create(2048, 1536, os::PixelFormat::BGRA, os::Origin::TopLeft);
        for (int band = 0; band < 16; ++band)
            context->fillRect({band * 128.0, 0, 128, 1536}, {band / 16.0, 0.4, 1 - band / 16.0, 1});
        context->fillRect({700, 400, 600, 700}, {0.9, 0.7, 0.6, 1});
        const std::vector<uint8_t> jpeg = context->makeImage()->jpegData(0.9);
        const fs::path folder = os::photoLibraryDirectory();
        for (int k = 0; k < kPhotos; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "IMG_%04d.jpg", k + 1);
            os::writeFileAtomically(folder / name, std::span<const uint8_t>(jpeg));
        }
    }
};

size_t openGrid()
{
    auto picker = std::make_shared<os::ImagePickerController>();
    picker->view();
    return picker->shownFiles().size();
}

void BM_PhotoGridOpen(benchmark::State& state)
{
    Library library;
    const bool kept = state.range(0) == 1;
    if (kept)
        openGrid();
    for (auto _ : state) {
        if (!kept) {
            state.PauseTiming();
            fs::remove_all(os::cachesDirectory() / "Thumbnails");
            state.ResumeTiming();
        }
        if (openGrid() != kPhotos)
            state.SkipWithError("the grid did not list every photo");
    }
    state.counters["photos"] = kPhotos;
}
BENCHMARK(BM_PhotoGridOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PhotoGridWholeDecode(benchmark::State& state)
{
    Library library;
    for (auto _ : state) {
        for (const fs::path& photo : os::photoLibraryFiles()) {
            auto picture = os::Image::fromFile(photo.string());
            auto context =
                os::BitmapContext::create(kThumbnailSide, kThumbnailSide, os::PixelFormat::BGRA, os::Origin::TopLeft);
            const os::Rect area = os::contentRect(os::ContentMode::ScaleAspectFill, picture->size(),
                {0, 0, double(kThumbnailSide), double(kThumbnailSide)});
            context->drawImageUpright(*picture, area);
            benchmark::DoNotOptimize(context->makeImage());
        }
    }
}
BENCHMARK(BM_PhotoGridWholeDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PhotoGridConvertThumbnail(benchmark::State& state)
{
    Library library;
    const fs::path out = library.home.path() / "thumbs";
    fs::create_directories(out);
    int status = 0;
    const pid_t probe = bench::spawnTool({"convert", "-version"}, (out / "version.txt").string());
    if (probe < 0 || waitpid(probe, &status, 0) < 0 || !bench::exitedCleanly(status)) {
        state.SkipWithError("ImageMagick's convert is not installed");
        return;
    }
    const std::string size = std::to_string(kThumbnailSide) + "x" + std::to_string(kThumbnailSide);
    for (auto _ : state) {
        for (const fs::path& photo : os::photoLibraryFiles()) {
            const pid_t pid = bench::spawnTool({"convert", photo.string(), "-thumbnail", size + "^", "-gravity",
                "center", "-extent", size, (out / photo.filename()).replace_extension(".png").string()});
            if (pid < 0 || waitpid(pid, &status, 0) < 0 || !bench::exitedCleanly(status)) {
                state.SkipWithError("convert failed");
                return;
            }
        }
    }
}
BENCHMARK(BM_PhotoGridConvertThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
