// Face detection on the 512 x 512 work image: detectFaces with a cascade of
// realistic size beside OpenCV's cascade detector (when OpenCV is installed)
// on the same photo, reduced to the same 200 x 200 detection image.
//
// The project's trained classifiers come from its own tools; this benchmark
// builds its own: look-up-table cascades of random features (20 stages and
// 250 learners for the face trunk and branches, 10 stages for the eye) whose
// stage thresholds are set on the photo so that 60% of the windows reaching
// a stage pass it, as in a trained cascade that keeps every face while
// rejecting about half of the rest per stage. Learners vote against flat
// windows, so the smooth background is rejected at once.

#include "bench/quiet_stdout.h"
#include "engine/detect/cascade.h"
#include "engine/detect/face_recognizer.h"
#include "engine/detect/machine_param.h"
#include "engine/detect/rgba_image.h"
#include "engine/synthesis/data_paths.h"
#include "os/graphics/BitmapContext.h"
#include "os/graphics/Image.h"

#include <benchmark/benchmark.h>

#ifdef VESPERINE_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t kSide = 512;
constexpr int32_t kDetectionSide = 200;
constexpr int32_t kWindow = 20;
constexpr float kStagePass = 0.6f;
constexpr int32_t kFaceStages = 20;
constexpr int32_t kEyeStages = 10;
constexpr int32_t kFirstStageLearners = 3; // stage j has 3 + j learners

// The test photo as packed RGBA words, top row first.
const std::vector<uint32_t>& photo()
{
    static const std::vector<uint32_t> pixels = [] {
        os::Error error;
        auto image = os::Image::fromFile(VESPERINE_SOURCE_DIR "/tests/data/astronaut.png", &error);
        if (!image) {
            std::fprintf(stderr, "detect_bench: %s\n", error.localizedDescription().c_str());
            std::abort();
        }
        std::vector<uint32_t> rgba(kSide * kSide);
        auto context =
            os::BitmapContext::create(reinterpret_cast<uint8_t*>(rgba.data()), kSide, kSide, os::PixelFormat::RGBA);
        context->drawImage(*image, {0, 0, kSide, kSide});
        return rgba;
    }();
    return pixels;
}

// The engine's work image: the photo upside down (row 0 is its bottom row).
std::vector<uint32_t> workImage()
{
    const std::vector<uint32_t>& top = photo();
    std::vector<uint32_t> work(top.size());
    for (int32_t y = 0; y < kSide; ++y)
        std::copy_n(top.begin() + (kSide - 1 - y) * kSide, kSide, work.begin() + y * kSide);
    return work;
}

// A look-up-table cascade of random features with one learner per feature:
// a learner gives +1 when its block difference lies beyond a random split
// in its direction and -0.5 otherwise. Thresholds are set by calibrate().
std::vector<uint8_t> randomCascade(std::mt19937& rng, int32_t stages)
{
    constexpr int32_t kBins = 16, kRange = 256, kShift = 5;
    std::uniform_int_distribution<int32_t> coordinate(0, kWindow - 1), split(9, 11), sign(0, 1);
    std::vector<int32_t> counts, geometry;
    std::vector<float> thresholds, table;
    for (int32_t j = 0; j < stages; ++j) {
        counts.push_back(kFirstStageLearners + j);
        thresholds.push_back(0.0f);
        for (int32_t i = 0; i < counts.back(); ++i) {
            int32_t p[4];
            do {
                for (int32_t& v : p)
                    v = coordinate(rng);
            } while (p[0] == p[2] && p[1] == p[3]);
            geometry.insert(geometry.end(), p, p + 4);
            const int32_t s = split(rng);
            const bool rising = sign(rng) == 1;
            for (int32_t bin = 0; bin < kBins; ++bin)
                table.push_back((rising ? bin >= s : bin <= kBins - 1 - s) ? 1.0f : -0.5f);
        }
    }
    int32_t features = 0;
    for (int32_t c : counts)
        features += c;

    engine::MachineParam m;
    m.type = engine::kMachineLookup;
    m.tableBins = kBins;
    m.tableRange = kRange;
    m.tableShift = kShift;
    m.windowWidth = m.windowHeight = kWindow;
    m.referenceX = m.referenceY = kWindow / 2;
    m.referenceSize = kWindow;
    m.stageCount = stages;
    m.stageLearnerCounts = counts.data();
    m.stageThresholds = thresholds.data();
    m.carryThresholds = thresholds.data();
    m.featureCount = features;
    m.table = table.data();
    m.geometryStride = 4;
    m.geometry = geometry.data();
    return engine::encodeMachine(m);
}

// The 200 x 200 detection image of the work image with its integral image,
// set as r's current image, and the face scan's scale table for the
// classifier in r's upright face slot.
struct DetectionImage {
    explicit DetectionImage(engine::FaceRecognizer& r)
    {
        std::vector<uint32_t> work = workImage();
        engine::RgbaImage input{kSide, kSide, work.data()};
        engine::resizeByFactor(input, image, static_cast<float>(kSide) / kDetectionSide);
        gray.resize(static_cast<size_t>(image.width) * image.height);
        integral.resize(gray.size());
        engine::toGrayPlane(image, gray.data());
        engine::buildIntegralImage(gray.data(), integral.data(), image);
        r.currentImage = &image;
        r.currentIntegral = integral.data();

        count = engine::setFaceScanSizes(r, kDetectionSide);
        engine::initScanScales(count, r.faceScanScales, kWindow, 0, 0.5f);
        const int32_t area[4] = {4, 10, 192, 180};
        engine::setScanRanges(r, count, r.faceScanScales, area, kWindow / 2, kWindow / 2);
    }
    ~DetectionImage() { delete[] image.pixels; }

    engine::RgbaImage image;
    std::vector<int32_t> gray, integral;
    int32_t count = 0;
};

// Sets the stage thresholds of the cascade in `bytes`, stage by stage, so
// that kStagePass of the windows reaching a stage pass it; the carry
// thresholds equal the stage thresholds, so a stage carries its margin.
// Windows are scanned one row at a time, so the candidate list never fills.
std::vector<uint8_t> calibrate(const std::vector<uint8_t>& bytes, const std::string& path)
{
    constexpr float kOpenThreshold = -1000.0f; // every window reaching the stage passes
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto r = std::make_unique<engine::FaceRecognizer>();
    engine::MachineParam& m = r->classifiers[engine::kFaceUprightSlot];
    if (engine::readMachine(m, path.c_str()) != 0)
        std::abort();
    DetectionImage detection(*r);
    auto list = std::make_unique<engine::CandidateList>();
    list->listClassifiers[engine::kListBranch0] = &m;

    const int32_t stages = m.stageCount;
    std::vector<float> totals;
    for (int32_t j = 0; j < stages; ++j) {
        m.stageCount = j + 1;
        m.stageThresholds[j] = kOpenThreshold;
        totals.clear();
        for (int32_t n = 0; n < detection.count; ++n) {
            engine::ScanScale row = r->faceScanScales[n];
            const int32_t first = std::max(row.scanStartY, 1);
            for (int32_t y = first; y <= first + r->faceScanScales[n].scanRangeY; y += row.step) {
                row.scanStartY = y;
                row.scanRangeY = 0;
                list->candidateCount = 0;
                engine::scanLookupCascade(*r, *list, &row, 1);
                for (int32_t c = 0; c < list->candidateCount; ++c)
                    totals.push_back(list->scores[c] + kOpenThreshold);
            }
        }
        std::sort(totals.begin(), totals.end());
        const float threshold =
            totals.empty() ? 0.0f : totals[static_cast<size_t>(totals.size() * (1.0f - kStagePass))];
        m.stageThresholds[j] = threshold;
        m.carryThresholds[j] = threshold;
    }
    m.stageCount = stages;
    m.parentThreshold = m.stageThresholds[stages - 1];
    std::vector<uint8_t> calibrated = engine::encodeMachine(m);
    engine::releaseMachine(m);
    return calibrated;
}

// The benchmark's classifier files, written once into a temporary bundle and
// named in boostParamPaths.
struct BenchBundle {
    BenchBundle()
    {
        directory = std::filesystem::temp_directory_path() / ("vesperine-detect-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(directory);
        std::mt19937 rng(2024);
        const std::vector<uint8_t> face =
            calibrate(randomCascade(rng, kFaceStages), (directory / "calibrate").string());
        const std::vector<uint8_t> eye = calibrate(randomCascade(rng, kEyeStages), (directory / "calibrate").string());
        const char* names[4] = {"face_0_20", "face_0", "face_20", "eye"};
        for (int32_t i = 0; i < 4; ++i) {
            const std::string path = (directory / names[i]).string();
            const std::vector<uint8_t>& bytes = i < 3 ? face : eye;
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            std::snprintf(engine::boostParamPaths[i], engine::kDataPathSize, "%s", path.c_str());
        }
    }
    ~BenchBundle() { std::filesystem::remove_all(directory); }
    std::filesystem::path directory;
};

// A recogniser initialised as the application does (mode 0, level 0).
engine::FaceRecognizer& recognizer()
{
    static BenchBundle bundle;
    static engine::FaceRecognizer* r = [] {
        auto* created = new engine::FaceRecognizer;
        engine::constructRecognizer(*created);
        if (engine::initRecognizer(*created, 0, 0, "./") != 0)
            std::abort();
        return created;
    }();
    return *r;
}

int32_t detectOnce(std::vector<uint32_t>& work)
{
    engine::RgbaImage image{kSide, kSide, work.data()};
    engine::detectFaces(recognizer(), image);
    return engine::getFaceNum(recognizer(), 0);
}

void BM_DetectFaces(benchmark::State& state)
{
    std::vector<uint32_t> work = workImage();
    recognizer();
    QuietStdout quiet;
    int32_t faces = 0;
    for (auto _ : state)
        faces = detectOnce(work);
    state.counters["faces"] = faces;
}
BENCHMARK(BM_DetectFaces)->Unit(benchmark::kMillisecond);

#ifdef VESPERINE_HAVE_OPENCV

// OpenCV's frontal face cascade on the photo (upright, as OpenCV expects),
// reduced to the same 200 x 200 gray image, with its usual settings
// (scale factor 1.1, 3 neighbours, 20-pixel minimum), on one thread like
// detectFaces.
struct OpenCvDetector {
    OpenCvDetector()
    {
        cv::setNumThreads(1);
        if (!cascade.load(VESPERINE_OPENCV_FACE_CASCADE)) {
            std::fprintf(stderr, "detect_bench: cannot load %s\n", VESPERINE_OPENCV_FACE_CASCADE);
            std::abort();
        }
    }
    int32_t detect(const std::vector<uint32_t>& rgba)
    {
        const cv::Mat input(kSide, kSide, CV_8UC4, const_cast<uint32_t*>(rgba.data()));
        cv::cvtColor(input, gray, cv::COLOR_RGBA2GRAY);
        cv::resize(gray, small, cv::Size(kDetectionSide, kDetectionSide), 0, 0, cv::INTER_AREA);
        cascade.detectMultiScale(small, faces, 1.1, 3, 0, cv::Size(kWindow, kWindow));
        return static_cast<int32_t>(faces.size());
    }
    cv::CascadeClassifier cascade;
    cv::Mat gray, small;
    std::vector<cv::Rect> faces;
};

OpenCvDetector& openCv()
{
    static OpenCvDetector detector;
    return detector;
}

void BM_OpenCvFaceCascade(benchmark::State& state)
{
    const std::vector<uint32_t>& rgba = photo();
    int32_t faces = 0;
    for (auto _ : state)
        faces = openCv().detect(rgba);
    state.counters["faces"] = faces;
}
BENCHMARK(BM_OpenCvFaceCascade)->Unit(benchmark::kMillisecond);

// Processor time of the calling thread in milliseconds: both detectors run
// on this thread alone, and a shared machine's load does not count.
double threadMsec()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

// Both detectors in turn in every iteration; "ratio" is detectFaces'
// processor time over OpenCV's (below 1: detectFaces is faster).
void BM_DetectFacesOverOpenCv(benchmark::State& state)
{
    std::vector<uint32_t> work = workImage();
    const std::vector<uint32_t>& rgba = photo();
    recognizer();
    openCv();
    QuietStdout quiet;
    double ours = 0.0, theirs = 0.0;
    for (auto _ : state) {
        const double t0 = threadMsec();
        benchmark::DoNotOptimize(detectOnce(work));
        const double t1 = threadMsec();
        benchmark::DoNotOptimize(openCv().detect(rgba));
        const double t2 = threadMsec();
        ours += t1 - t0;
        theirs += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["detectFaces_ms"] = ours / n;
    state.counters["opencv_ms"] = theirs / n;
    state.counters["ratio"] = theirs > 0.0 ? ours / theirs : 0.0;
}
BENCHMARK(BM_DetectFacesOverOpenCv)->Unit(benchmark::kMillisecond);

#endif

} // namespace
