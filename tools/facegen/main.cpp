// facegen: runs the face engine on a photo file from the command line, the
// way the application drives it (see facegen.h).
//
//   facegen [--seed N] detect PHOTO
//       prints one line "face X Y W H eye0 X Y eye1 X Y mouth X Y" in the
//       photo's pixels (x right, y down; eye 0 is the eye with the larger x
//       in the turned photo the face was found in), or "none". The engine's
//       lines and the controller's reports go to standard error.
//   facegen [--seed N] synth PHOTO E0X E0Y E1X E1Y MX MY OUT.data
//       runs the synthesis with the eye and mouth points in the photo's
//       pixels (as detect prints them; the photo is turned so that the mouth
//       lies below the eyes) and writes the face package to OUT.data. Prints
//       the engine's lines and the controller's reports, then
//       "package OUT.data BYTES".
//
// --seed N fixes the engine's random seed, so that packages are
// byte-reproducible. The engine data comes from the bundle named by
// VESPERINE_BUNDLE, else the build tree's. Work files go to the sandbox of
// VESPERINE_HOME when set (FaceData.prm stays in its tmp directory), else to
// a private one that is removed at the end.

#include "engine/detect/random.h"
#include "os/data/TemporaryHome.h"
#include "tools/facegen/facegen.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

constexpr const char* kUsage = "usage: facegen [--seed N] detect PHOTO\n"
                               "       facegen [--seed N] synth PHOTO E0X E0Y E1X E1Y MX MY OUT.data\n";

// Sends standard output to standard error while it lives, so that standard
// output carries the tool's result alone.
class StdoutToStderr {
public:
    StdoutToStderr()
    {
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    ~StdoutToStderr()
    {
        std::fflush(stdout);
        if (m_saved >= 0) {
            dup2(m_saved, STDOUT_FILENO);
            close(m_saved);
        }
    }
    StdoutToStderr(const StdoutToStderr&) = delete;
    StdoutToStderr& operator=(const StdoutToStderr&) = delete;

private:
    int m_saved = -1;
};

bool parseFloat(std::string_view text, float& value)
{
    const char* end = text.data() + text.size();
    const auto [rest, failure] = std::from_chars(text.data(), end, value);
    return failure == std::errc() && rest == end;
}

bool parseSeed(std::string_view text, uint32_t& value)
{
    const char* end = text.data() + text.size();
    const auto [rest, failure] = std::from_chars(text.data(), end, value);
    return failure == std::errc() && rest == end;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "facegen: %s\n", message.c_str());
    return 1;
}

int detect(const std::string& path)
{
    facegen::Photo photo;
    std::string error;
    if (!facegen::loadPhoto(path, photo, error, facegen::kInputSide))
        return fail(error);
    facegen::Detection detection;
    {
        StdoutToStderr quiet;
        facegen::RunReporter reporter(stderr);
        auto synthesis = facegen::makeSynthesis(reporter, error);
        if (!synthesis || !facegen::detect(synthesis, reporter, photo, detection, error))
            return fail(error);
    }
    if (!detection.found) {
        std::printf("none\n");
        return 0;
    }
    // In the file's pixels, also where the photo was decoded reduced.
    const float* r = detection.faceRect;
    const facegen::PhotoPoint corner = facegen::toFilePixels(photo, {r[0], r[1]});
    const facegen::PhotoPoint extent = facegen::toFilePixels(photo, {r[2], r[3]});
    const facegen::PhotoPoint eye0 = facegen::toFilePixels(photo, detection.eye0);
    const facegen::PhotoPoint eye1 = facegen::toFilePixels(photo, detection.eye1);
    const facegen::PhotoPoint mouth = facegen::toFilePixels(photo, detection.mouth);
    std::printf("face %.0f %.0f %.0f %.0f eye0 %.1f %.1f eye1 %.1f %.1f mouth %.1f %.1f\n", corner.x, corner.y,
        extent.x, extent.y, eye0.x, eye0.y, eye1.x, eye1.y, mouth.x, mouth.y);
    return 0;
}

int synth(const std::string& path, const float points[6], const std::string& outPath)
{
    facegen::Photo photo;
    std::string error;
    if (!facegen::loadPhoto(path, photo, error, facegen::kInputSide))
        return fail(error);
    const facegen::PhotoPoint photoPoints[3] = {facegen::fromFilePixels(photo, {points[0], points[1]}),
        facegen::fromFilePixels(photo, {points[2], points[3]}), facegen::fromFilePixels(photo, {points[4], points[5]})};
    int32_t angle = 0;
    float work[6];
    if (!facegen::workPointsOf(photo, photoPoints, angle, work, error))
        return fail(error);
    facegen::RunReporter reporter(stdout);
    auto synthesis = facegen::makeSynthesis(reporter, error);
    if (!synthesis || !facegen::synthesize(synthesis, reporter, photo, work, outPath, error, angle))
        return fail(error);
    std::error_code failure;
    const auto bytes = std::filesystem::file_size(outPath, failure);
    std::printf("package %s %llu\n", outPath.c_str(), static_cast<unsigned long long>(failure ? 0 : bytes));
    return 0;
}

int run(int argc, char** argv)
{
    int next = 1;
    if (argc > next && (std::strcmp(argv[next], "--help") == 0 || std::strcmp(argv[next], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc > next + 1 && std::strcmp(argv[next], "--seed") == 0) {
        uint32_t seed = 0;
        if (!parseSeed(argv[next + 1], seed))
            return fail(std::string("not a seed: ") + argv[next + 1]);
        engine::engineFixClockSeed(seed);
        engine::engineSeed(seed);
        next += 2;
    }
    const int count = argc - next;
    if (count == 2 && std::strcmp(argv[next], "detect") == 0)
        return detect(argv[next + 1]);
    if (count == 9 && std::strcmp(argv[next], "synth") == 0) {
        float points[6];
        for (int k = 0; k < 6; ++k) {
            if (!parseFloat(argv[next + 2 + k], points[k]))
                return fail(std::string("not a number: ") + argv[next + 2 + k]);
        }
        return synth(argv[next + 1], points, argv[next + 8]);
    }
    std::fputs(kUsage, stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("VESPERINE_BUNDLE"))
        ::setenv("VESPERINE_BUNDLE", VESPERINE_BUNDLE_DIR, 1);
    // A private sandbox unless the caller chose one.
    std::optional<os::TemporaryHome> home;
    if (!std::getenv("VESPERINE_HOME"))
        home.emplace();
    return run(argc, argv);
}
