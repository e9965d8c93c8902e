// Hot loops of the engine image library on the 512 x 512 work images of the
// face engine.
#include "engine/detect/image_filter.h"
#include "engine/detect/image_sample.h"
#include "engine/detect/rgba_image.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Other values here rest on this being 512: the shift by 9 in grayPhoto, the factor 2.56 that
// leads to 200 pixels, and the zoom and shift that keep samples inside the image.
constexpr int kSide = 512;

// A soft-mask source: a filled disc of radius r centred in a 512 x 512 image.
std::vector<uint8_t> discMask(int radius)
{
    std::vector<uint8_t> mask(kSide * kSide, 0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int dx = x - kSide / 2, dy = y - kSide / 2;
            // With radius 400 even the corner passes, as 256 * 256 * 2 = 131072 is below 160000,
            // so the whole mask is 255. Radius 150 leaves a zero border on all sides.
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
        // The blur works in place, so each pass starts again from the sharp mask; otherwise later
        // passes would blur an already blurred one. The copy is kept out of the measured time.
        state.PauseTiming();
        image = source;
        state.ResumeTiming();
        engine::blurMaskSine(32, image.data(), kSide, kSide);
        // Passing the address to the barrier makes the buffer's contents count as used, so the
        // compiler cannot drop the work that fills it.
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
        // The mask is handed over writable here too, so it is restored untimed before each call.
        // The second buffer is allocated once and not reset between passes.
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
        // The source is const and the result goes to its own buffer, so nothing has to be restored
        // and the timer runs throughout.
        engine::boxBlurGray(source.data(), out.data(), 8, kSide, kSide);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_BoxBlurGray)->Unit(benchmark::kMicrosecond);

// A 512 x 512 photo-like RGBA pattern.
std::vector<uint32_t> photo()
{
    // Three different patterns fill the low bytes and the top byte stays 255. For x = 100, y = 50
    // they are 750 & 255 = 238, 250 and 100 ^ 50 = 86, which gives 0xFF56FAEE.
    std::vector<uint32_t> pixels(kSide * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            pixels[y * kSide + x] = 0xFF000000u | static_cast<uint32_t>((x * 7 + y) & 255) |
                static_cast<uint32_t>((x + y * 3) & 255) << 8 | static_cast<uint32_t>((x ^ y) & 255) << 16;
    return pixels;
}

// The recogniser's detection image: 512 x 512 down to 200 x 200 (factor
// 2.56: one exact halving, one bilinear pass); factor 2 halves and copies.
void BM_ResizeByFactor(benchmark::State& state)
{
    std::vector<uint32_t> pixels = photo();
    const engine::RgbaImage src = {kSide, kSide, pixels.data()};
    // Benchmark arguments are integers, so the factor comes in hundredths: 256 becomes 2.56 and
    // 512 / 2.56 = 200.
    const float factor = static_cast<float>(state.range(0)) / 100.0f;
    for (auto _ : state) {
        engine::RgbaImage dst;
        engine::resizeByFactor(src, dst, factor);
        benchmark::DoNotOptimize(dst.pixels);
        // The pixel array left in dst belongs to the caller; without this release every iteration
        // would leak one. Its cost is part of the measured time.
        delete[] dst.pixels;
    }
}
BENCHMARK(BM_ResizeByFactor)->Arg(256)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_ResizeBilinear512To200(benchmark::State& state)
{
    std::vector<uint32_t> pixels = photo();
    // The caller provides the output here, sized for the 200 x 200 given in dst, so this loop has
    // no array to release, unlike BM_ResizeByFactor.
    std::vector<uint32_t> out(200 * 200);
    const engine::RgbaImage src = {kSide, kSide, pixels.data()};
    engine::RgbaImage dst = {200, 200, out.data()};
    for (auto _ : state) {
        engine::resizeBilinear(src, dst);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ResizeBilinear512To200)->Unit(benchmark::kMicrosecond);

// Full 512 x 512 resamplings through each sampler: a slight zoom and shift,
// as the work-image and display resamplers do.
constexpr float kZoom = 0.9f;
// Positions run from 20.5 to 511 * 0.9 + 20.5 = 480.4, so they stay well inside the image and are
// never negative.
constexpr float kShift = 20.5f;

std::vector<uint8_t> grayPhoto()
{
    std::vector<uint8_t> gray(kSide * kSide);
    // 512 * 7 is a multiple of 256, so the first term alone would make all rows equal; i >> 9 is
    // the row number and sets them apart. For i = 1034 (row 2, column 10) the byte is 70 ^ 2 = 68.
    for (int i = 0; i < kSide * kSide; ++i)
        gray[i] = static_cast<uint8_t>((i * 7) ^ (i >> 9));
    return gray;
}

// Runs sample(i, x, y) for every output pixel i of a 512 x 512 resampling,
// with (x, y) the zoomed and shifted source position.
template<typename Sample>
void resample512(Sample sample)
{
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            sample(y * kSide + x, x * kZoom + kShift, y * kZoom + kShift);
}

void BM_SampleRgbaBilinear512(benchmark::State& state)
{
    const std::vector<uint32_t> src = photo();
    std::vector<uint32_t> out(kSide * kSide);
    for (auto _ : state) {
        resample512(
            [&](int i, float x, float y) { out[i] = engine::sampleRgbaBilinear(src.data(), x, y, kSide, kSide); });
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SampleRgbaBilinear512)->Unit(benchmark::kMicrosecond);

void BM_SampleRgbaEdgeFade512(benchmark::State& state)
{
    const std::vector<uint32_t> src = photo();
    // This sampler takes the pixels as bytes, four to a pixel, hence the output offset 4 * i
    // below.
    const auto* bytes = reinterpret_cast<const uint8_t*>(src.data());
    std::vector<uint8_t> out(4 * kSide * kSide);
    for (auto _ : state) {
        resample512(
            [&](int i, float x, float y) { engine::sampleRgbaEdgeFade(bytes, x, y, kSide, kSide, &out[4 * i]); });
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SampleRgbaEdgeFade512)->Unit(benchmark::kMicrosecond);

// The same resampling a row at a time, as the work image and the synthesis
// windows take it.
void BM_SampleRgbaEdgeFadeRows512(benchmark::State& state)
{
    const std::vector<uint32_t> src = photo();
    const auto* bytes = reinterpret_cast<const uint8_t*>(src.data());
    std::vector<uint8_t> out(4 * kSide * kSide);
    std::vector<float> xs(kSide);
    // The x positions are the same for every row, so they are worked out once, before timing. The
    // per-pixel version computes both coordinates for each pixel inside the timed loop.
    for (int x = 0; x < kSide; ++x)
        xs[x] = x * kZoom + kShift;
    for (auto _ : state) {
        // Each row call gets one y and starts writing 4 * 512 = 2048 bytes after the previous row.
        for (int y = 0; y < kSide; ++y)
            engine::sampleRgbaEdgeFadeRow(
                bytes, kSide, kSide, xs.data(), kSide, y * kZoom + kShift, &out[4 * kSide * y]);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SampleRgbaEdgeFadeRows512)->Unit(benchmark::kMicrosecond);

// The gray samplers, each in its own coordinate form.
enum class GraySampler { Fixed88, Q4, Normalised, Float };

void BM_SampleGray512(benchmark::State& state, GraySampler sampler)
{
    const std::vector<uint8_t> src = grayPhoto();
    const uint8_t* gray = src.data();
    std::vector<uint8_t> out(kSide * kSide);
    const auto store = [&](int i, int32_t v) { out[i] = static_cast<uint8_t>(v); };
    for (auto _ : state) {
        // The choice is made once per image, outside the pixel loop. All cases share source,
        // positions and store(), so the timings differ by the sampler and its coordinate
        // conversion.
        switch (sampler) {
        case GraySampler::Fixed88:
            resample512(
                [&](int i, float x, float y) { store(i, engine::sampleGrayBilinear(gray, x, y, kSide, kSide)); });
            break;
        case GraySampler::Q4:
            // Coordinates are passed in sixteenths of a pixel, truncated: 20.5 becomes 328 and
            // 21.4 becomes 342. The unsigned cast relies on positions not being negative.
            resample512([&](int i, float x, float y) {
                store(i,
                    engine::sampleGrayQ4(
                        gray, static_cast<uint32_t>(x * 16), static_cast<uint32_t>(y * 16), kSide, kSide));
            });
            break;
        case GraySampler::Normalised:
            // Positions are divided by the side, so 256 would become 0.5; x and y are floats, so
            // the fraction survives.
            resample512([&](int i, float x, float y) {
                store(i, engine::sampleGrayNorm(x / kSide, y / kSide, gray, kSide, kSide));
            });
            break;
        case GraySampler::Float:
            resample512([&](int i, float x, float y) {
                store(i, static_cast<int32_t>(engine::sampleGrayF(gray, x, y, kSide, kSide)));
            });
        }
        benchmark::DoNotOptimize(out.data());
    }
}
// The second argument only names the variant in the report; the third is what the function
// receives as its sampler.
BENCHMARK_CAPTURE(BM_SampleGray512, bilinear_8_8, GraySampler::Fixed88)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SampleGray512, q4, GraySampler::Q4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SampleGray512, normalised, GraySampler::Normalised)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SampleGray512, float, GraySampler::Float)->Unit(benchmark::kMicrosecond);

// The 512 / 256 / 128 pyramid steps.
void BM_HalveRgbaImage512(benchmark::State& state)
{
    const std::vector<uint32_t> src = photo();
    // Half the side in both directions leaves a quarter of the pixels: 256 * 256 = 65536.
    std::vector<uint32_t> out(kSide * kSide / 4);
    for (auto _ : state) {
        engine::halveRgbaImage(src.data(), out.data(), kSide);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_HalveRgbaImage512)->Unit(benchmark::kMicrosecond);

void BM_ShrinkGrayImage512(benchmark::State& state)
{
    const std::vector<uint8_t> src = grayPhoto();
    // Holds a full-size image, not a quarter as in the RGBA case, so the result has room whatever
    // the reduction.
    std::vector<uint8_t> out(kSide * kSide);
    for (auto _ : state) {
        engine::shrinkGrayImage(2, src.data(), out.data(), kSide);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ShrinkGrayImage512)->Unit(benchmark::kMicrosecond);

} // namespace
