// The point editor's rotation and zoom-and-move of the 512 x 512 photo, as
// ImageUtil does them, beside what a user would otherwise pick: cairo (the
// drawing library of os/graphics) drawing the picture through a rotation,
// and OpenCV's warpAffine with bilinear interpolation when installed.

#include "app/state/ImageUtil.h"
#include "os/graphics/BitmapContext.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

#ifdef VESPERINE_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Rotates a synthetic 512 x 512 RGBA picture with ImageUtil, with cairo and, when built in, with
// OpenCV, and also times ImageUtil's zoom and move. Every benchmark starts from the same generated
// pixels. The ImageUtil calls overwrite their input, so those loops restore it first and their
// times include that copy; the other two keep source and target apart.
constexpr int kSide = 512;
// In radians, about 17.2 degrees.
constexpr float kAngle = 0.3f;

std::vector<uint8_t> photo()
{
    std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide * 4);
    // Multiplicative hashing gives noise that is the same on each run: byte 1 is 0x9E, byte 2 is
    // 0x3C. Alpha bytes vary like the colours.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    return pixels;
}

void BM_ImageUtilRotate512(benchmark::State& state)
{
    const std::vector<uint8_t> source = photo();
    std::vector<uint8_t> work(source.size());
    for (auto _ : state) {
        // Without this the rotation would pile up from one iteration to the next. The sizes match,
        // so the assignment copies without allocating.
        work = source;
        ImageUtil::rotateImageRGBA(work.data(), kSide, kSide, kAngle);
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_ImageUtilRotate512)->Unit(benchmark::kMillisecond);

void BM_ImageUtilZoomMove512(benchmark::State& state)
{
    const std::vector<uint8_t> source = photo();
    std::vector<uint8_t> work(source.size());
    for (auto _ : state) {
        work = source;
        ImageUtil::zoomMoveImageRGBA(work.data(), kSide, kSide, 12, -7, 1.3f);
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_ImageUtilZoomMove512)->Unit(benchmark::kMillisecond);

void BM_CairoRotate512(benchmark::State& state)
{
    const std::vector<uint8_t> source = photo();
    auto image = ImageUtil::UIImageFromData2(source.data(), kSide, kSide, 1);
    std::vector<uint8_t> work(source.size());
    for (auto _ : state) {
        // Each pass starts from a zeroed target, so no result builds on the one before. The
        // clearing is part of the time.
        std::fill(work.begin(), work.end(), 0);
        auto context = os::BitmapContext::create(work.data(), kSide, kSide, os::PixelFormat::RGBA);
        // The last transform applies to the picture first: its centre (256, 256) goes to the
        // origin, is turned there and moves back, so the centre stays in place.
        context->translate(kSide / 2.0, kSide / 2.0);
        context->rotate(-kAngle);
        context->translate(-kSide / 2.0, -kSide / 2.0);
        context->drawImage(*image, os::Rect(0, 0, kSide, kSide));
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_CairoRotate512)->Unit(benchmark::kMillisecond);

#ifdef VESPERINE_HAVE_OPENCV
void BM_OpenCVWarpAffineRotate512(benchmark::State& state)
{
    std::vector<uint8_t> source = photo();
    // The matrix borrows the vector's memory without copying, so source must outlive input.
    cv::Mat input(kSide, kSide, CV_8UC4, source.data());
    cv::Mat output;
    // OpenCV takes degrees, hence the conversion: -0.3 * 180 / pi is about -17.19.
    cv::Mat rotation = cv::getRotationMatrix2D(cv::Point2f(kSide / 2.0f, kSide / 2.0f), -kAngle * 180 / M_PI, 1.0);
    for (auto _ : state) {
        // The first pass allocates output; later ones reuse it, as size and type do not change.
        cv::warpAffine(input, output, rotation, input.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(output.data);
    }
}
BENCHMARK(BM_OpenCVWarpAffineRotate512)->Unit(benchmark::kMillisecond);
#endif

}
