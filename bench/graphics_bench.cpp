// Photo intake: a 1024x768 JPEG decoded and resampled into the 512x512 RGBA
// buffer the face engine works on.

#include "os/graphics/BitmapContext.h"
#include "os/graphics/Image.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

// A 1024x768 JPEG (quality 0.9) made from the test photo, stretched.
const std::vector<uint8_t>& photoJpeg()
{
    // Built on the first call and kept for the whole run, so all benchmarks decode the same bytes.
    // A missing photo aborts the program, since none of them can run without it.
    static const std::vector<uint8_t> jpeg = [] {
        os::Error error;
        auto photo = os::Image::fromFile(VESPERINE_SOURCE_DIR "/tests/data/astronaut.png", &error);
        if (!photo) {
            std::fprintf(stderr, "graphics_bench: %s\n", error.localizedDescription().c_str());
            std::abort();
        }
        auto context = os::BitmapContext::create(1024, 768, os::PixelFormat::RGBA);
        context->drawImage(*photo, {0, 0, 1024, 768});
        return context->makeImage()->jpegData(0.9);
    }();
    return jpeg;
}

// Draws straight into the caller's memory, which must hold 512 * 512 * 4 = 1,048,576 bytes. Width
// shrinks by 1/2 and height by 2/3, so the aspect ratio is not kept.
void resampleInto512(const os::Image& image, std::vector<uint8_t>& buffer)
{
    auto context = os::BitmapContext::create(buffer.data(), 512, 512, os::PixelFormat::RGBA);
    context->drawImage(image, {0, 0, 512, 512});
}

void BM_DecodeJpeg1024x768(benchmark::State& state)
{
    // Fetched before the loop so that making the JPEG is not timed.
    const auto& jpeg = photoJpeg();
    for (auto _ : state)
        benchmark::DoNotOptimize(os::Image::fromData(jpeg));
}
BENCHMARK(BM_DecodeJpeg1024x768)->Unit(benchmark::kMillisecond);

void BM_Resample1024x768To512x512(benchmark::State& state)
{
    // The image is created once, ahead of the loop; each iteration repeats only the context
    // creation and the draw.
    auto image = os::Image::fromData(photoJpeg());
    std::vector<uint8_t> buffer(512 * 512 * 4);
    for (auto _ : state) {
        resampleInto512(*image, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_Resample1024x768To512x512)->Unit(benchmark::kMillisecond);

void BM_DecodeAndResampleJpegTo512x512(benchmark::State& state)
{
    const auto& jpeg = photoJpeg();
    // One buffer serves every iteration, which keeps its allocation out of the figure.
    std::vector<uint8_t> buffer(512 * 512 * 4);
    for (auto _ : state) {
        auto image = os::Image::fromData(jpeg);
        resampleInto512(*image, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_DecodeAndResampleJpegTo512x512)->Unit(benchmark::kMillisecond);

} // namespace
