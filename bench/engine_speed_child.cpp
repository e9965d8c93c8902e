// One measured job in a fresh process, started by the engine speed benchmark
// (engine_speed_bench.cpp). Built twice, so that each process holds only
// what its job needs: vesperine_bench_child with the engine, and
// vesperine_bench_reference_child with OpenCV alone.
//
//   vesperine_bench_child engine-detect PHOTO
//       the application's detection run on the photo (intake, then the
//       rotations until a face is found)
//   vesperine_bench_child first-synthesis PHOTO
//       the detection and then two synthesis runs on the photo; prints the
//       processor milliseconds of the first and of the second synthesis
//   vesperine_bench_reference_child opencv-detect PHOTO
//       OpenCV's intake and frontal face cascade on the photo scaled to
//       200 x 200
//
// Prints "found N" (faces found) for the detections, then the process's peak
// resident memory as "peak_kb N". The engine data comes from the build
// tree's bundle unless VESPERINE_BUNDLE names one.

#ifndef VESPERINE_HAVE_OPENCV
#include "bench/quiet_stdout.h"
#include "os/data/TemporaryHome.h"
#include "tools/facegen/facegen.h"
#else
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace {

#ifndef VESPERINE_HAVE_OPENCV
double processMsec()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-3;
}

#endif

// The process's peak resident memory (VmHWM of /proc/self/status), in kB.
long peakKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmHWM:" && status >> value)
            return value;
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "vesperine_bench_child: %s\n", message.c_str());
    return 1;
}

#ifndef VESPERINE_HAVE_OPENCV
int engineJob(const std::string& job, const std::string& path)
{
    if (!std::getenv("VESPERINE_BUNDLE"))
        ::setenv("VESPERINE_BUNDLE", VESPERINE_BUNDLE_DIR, 1);
    os::TemporaryHome home;
    facegen::RunReporter reporter;
    std::string error;
    facegen::Photo photo;
    facegen::Detection detection;
    std::shared_ptr<LocalSynthesis> synthesis;
    {
        const QuietStdout quiet;
        if (!facegen::loadPhoto(path, photo, error, facegen::kInputSide) ||
            !(synthesis = facegen::makeSynthesis(reporter, error)) ||
            !facegen::detect(synthesis, reporter, photo, detection, error))
            return fail(error);
    }
    if (job == "engine-detect") {
        std::printf("found %d peak_kb %ld\n", detection.found ? 1 : 0, peakKilobytes());
        return 0;
    }
    if (!detection.found)
        return fail("no face in " + path);
    double ms[2];
    for (double& m : ms) {
        const QuietStdout quiet;
        const double t0 = processMsec();
        if (!facegen::synthesize(synthesis, reporter, photo, detection.workPoints, (home.path() / "face.data").string(),
                error, detection.angle))
            return fail(error);
        m = processMsec() - t0;
    }
    std::printf("first %.3f second %.3f\n", ms[0], ms[1]);
    return 0;
}
#else
int openCvJob(const std::string& path)
{
    cv::setNumThreads(1);
    cv::CascadeClassifier cascade;
    if (!cascade.load(VESPERINE_OPENCV_FACE_CASCADE))
        return fail("no cascade");
    const cv::Mat photo = cv::imread(path);
    if (photo.empty())
        return fail("cannot read " + path);
    // The centred square the engine sees, scaled to the detection size.
    const int side = std::min(photo.cols, photo.rows);
    cv::Mat gray, small;
    cv::cvtColor(
        photo(cv::Rect((photo.cols - side) / 2, (photo.rows - side) / 2, side, side)), gray, cv::COLOR_BGR2GRAY);
    cv::resize(gray, small, cv::Size(200, 200), 0, 0, cv::INTER_AREA);
    std::vector<cv::Rect> faces;
    cascade.detectMultiScale(small, faces, 1.1, 3, 0, cv::Size(20, 20));
    std::printf("found %zu peak_kb %ld\n", faces.size(), peakKilobytes());
    return 0;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return fail("usage: vesperine_bench_child engine-detect|opencv-detect|first-synthesis PHOTO");
    const std::string job = argv[1];
#ifndef VESPERINE_HAVE_OPENCV
    if (job == "engine-detect" || job == "first-synthesis")
        return engineJob(job, argv[2]);
#else
    if (job == "opencv-detect")
        return openCvJob(argv[2]);
#endif
    return fail("unknown job " + job);
}
