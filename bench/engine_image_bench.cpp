// Hot loops of the engine image library on the 512 x 512 work images of the
// face engine.
#include "engine/detect/image_filter.h"
#include "engine/detect/rgba_image.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kSide = 512;

// A soft-mask source: a filled disc of radius r centred in a 512 x 512 image.
std::vector<uint8_t> discMask(int radius)
{
    std::vector<uint8_t> mask(kSide * kSide, 0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int dx = x - kSide / 2, dy = y - kSide / 2;
            if (dx * dx + dy * dy <= radius * radius)
                mask[y * kSide + x] = 255;
        }
    return mask;
}

void BM_BlurMaskSine(benchmark::State& state)
{
    const std::vector<uint8_t> source = discMask(static_cast<int>(state.range(0)));
    std::vector<uint8_t> image(source.size());
    for (auto _ : state) {
        state.PauseTiming();
        image = source;
        state.ResumeTiming();
        engine::blurMaskSine(32, image.data(), kSide, kSide);
        benchmark::DoNotOptimize(image.data());
    }
}
// Disc radius 150 (a head-sized mask) and 400 (a mask covering the image).
BENCHMARK(BM_BlurMaskSine)->Arg(150)->Arg(400)->Unit(benchmark::kMicrosecond);

void BM_BlurMaskSineCopy(benchmark::State& state)
{
    const std::vector<uint8_t> source = discMask(150);
    std::vector<uint8_t> image(source.size());
    std::vector<uint8_t> copy(source.size());
    for (auto _ : state) {
        state.PauseTiming();
        image = source;
        state.ResumeTiming();
        engine::blurMaskSineCopy(32, image.data(), copy.data(), kSide, kSide);
        benchmark::DoNotOptimize(image.data());
    }
}
BENCHMARK(BM_BlurMaskSineCopy)->Unit(benchmark::kMicrosecond);

void BM_BoxBlurGray(benchmark::State& state)
{
    const std::vector<uint8_t> source = discMask(150);
    std::vector<uint8_t> out(source.size());
    for (auto _ : state) {
        engine::boxBlurGray(source.data(), out.data(), 8, kSide, kSide);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_BoxBlurGray)->Unit(benchmark::kMicrosecond);

// A 512 x 512 photo-like RGBA pattern.
std::vector<uint32_t> photo()
{
    std::vector<uint32_t> pixels(kSide * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            pixels[y * kSide + x] =
                0xFF000000u | static_cast<uint32_t>((x * 7 + y) & 255) |
                static_cast<uint32_t>((x + y * 3) & 255) << 8 | static_cast<uint32_t>((x ^ y) & 255) << 16;
    return pixels;
}

// The recogniser's detection image: 512 x 512 down to 200 x 200 (factor
// 2.56: one exact halving, one bilinear pass); factor 2 halves and copies.
void BM_ResizeByFactor(benchmark::State& state)
{
    std::vector<uint32_t> pixels = photo();
    const engine::RgbaImage src = {kSide, kSide, pixels.data()};
    const float factor = static_cast<float>(state.range(0)) / 100.0f;
    for (auto _ : state) {
        engine::RgbaImage dst;
        engine::resizeByFactor(src, dst, factor);
        benchmark::DoNotOptimize(dst.pixels);
        delete[] dst.pixels;
    }
}
BENCHMARK(BM_ResizeByFactor)->Arg(256)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_ResizeBilinear512To200(benchmark::State& state)
{
    std::vector<uint32_t> pixels = photo();
    std::vector<uint32_t> out(200 * 200);
    const engine::RgbaImage src = {kSide, kSide, pixels.data()};
    engine::RgbaImage dst = {200, 200, out.data()};
    for (auto _ : state) {
        engine::resizeBilinear(src, dst);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ResizeBilinear512To200)->Unit(benchmark::kMicrosecond);

} // namespace
