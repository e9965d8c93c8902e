// Movie writing: the recorder's 225-frame, 320x480 movie with its mono
// 8-bit sound track, as the display screen hands it over. The counter
// "realtime" is movie seconds written per second of wall time.

#include "os/media/MovieWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 480;
constexpr int kFrames = 225;
constexpr int kFrameSpacingMs = 60;

// A scene twice as wide as the frame: gradients with noise, so the encoder
// sees detail and motion like a face moving on screen. Frames are windows
// sliding across it.
std::vector<uint8_t> makeScene()
{
    std::vector<uint8_t> scene(std::size_t(kWidth) * 2 * kHeight * 4);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-12, 12);
    uint8_t* p = scene.data();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth * 2; ++x, p += 4) {
            double r = std::hypot(x - kWidth, y - kHeight / 2.0);
            int shade = int(128 + 100 * std::sin(r / 23.0));
            p[0] = uint8_t(std::clamp(shade / 2 + noise(random), 0, 255));
            p[1] = uint8_t(std::clamp(shade / 3 + noise(random), 0, 255));
            p[2] = uint8_t(std::clamp(shade + noise(random), 0, 255));
            p[3] = 255;
        }
    return scene;
}

void BM_WriteRecordedMovie(benchmark::State& state)
{
    std::vector<uint8_t> scene = makeScene();
    std::string path =
        (std::filesystem::temp_directory_path() / ("vesperine-bench-" + std::to_string(getpid()) + ".mov")).string();
    double movieSeconds = double(kFrames * kFrameSpacingMs) / 1000.0;
    // The mixed track as the reader returns it: mono 16-bit at 22050 Hz.
    std::vector<int16_t> track(std::size_t(movieSeconds * 22050));
    for (std::size_t i = 0; i < track.size(); ++i)
        track[i] = int16_t(8000 * std::sin(double(i) * 0.05));
    os::PixelBuffer buffer(kWidth, kHeight);

    for (auto _ : state) {
        auto writer = os::MovieWriter::create(path, {}, {});
        if (!writer || !writer->startWriting()) {
            state.SkipWithError("cannot start the movie writer");
            break;
        }
        for (int i = 0; i < kFrames; ++i) {
            int offset = (i * 3) % kWidth;
            for (int y = 0; y < kHeight; ++y)
                std::memcpy(buffer.baseAddress() + std::size_t(y) * buffer.bytesPerRow(),
                    scene.data() + (std::size_t(y) * kWidth * 2 + offset) * 4, std::size_t(buffer.bytesPerRow()));
            buffer.setRowsBottomUp(true);
            writer->appendPixelBuffer(buffer, int64_t(i) * kFrameSpacingMs);
        }
        for (std::size_t at = 0; at < track.size(); at += 4096)
            writer->appendAudio(track.data() + at, std::min<std::size_t>(4096, track.size() - at), 22050, 1);
        if (!writer->finishWriting()) {
            state.SkipWithError(writer->error().localizedDescription().c_str());
            break;
        }
    }
    std::remove(path.c_str());
    state.counters["realtime"] =
        benchmark::Counter(movieSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["fps"] =
        benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteRecordedMovie)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
