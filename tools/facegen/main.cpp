// facegen: runs the face engine on a photo file from the command line, the
// way the application drives it (see facegen.h and kHelp below). The result
// line is the only thing on standard output; the engine's own lines go to
// standard error with --verbose. Exit status: 0 done, 1 failed, 2 a wrong
// command line.
//
// The engine data comes from the bundle named by VESPERINE_BUNDLE, else the
// build tree's. Work files go to the sandbox of VESPERINE_HOME when set
// (FaceData.prm stays in its tmp directory), else to a private one that is
// removed at the end.

#include "engine/detect/random.h"
#include "os/data/TemporaryHome.h"
#include "tools/cli/engine_output.h"
#include "tools/cli/options.h"
#include "tools/facegen/facegen.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// Printed by --help and under every wrong command line. Its argument counts must agree with the
// sizes run() tests: one after detect, eight after synth.
constexpr const char* kUsage = "usage: facegen [options] detect PHOTO\n"
                               "       facegen [options] synth PHOTO E0X E0Y E1X E1Y MX MY OUT.data\n";

// Ends with the heading "Options:" because run() prints the generated option list right after it,
// then kExample.
constexpr const char* kHelp = "Runs the face engine on a photo (PNG or JPEG) as the application does.\n"
                              "\n"
                              "  detect PHOTO\n"
                              "      finds the face and prints one line:\n"
                              "        face X Y W H eye0 X Y eye1 X Y mouth X Y\n"
                              "      the face rectangle, the two eyes and the mouth in the photo's pixels\n"
                              "      (x to the right, y down; eye 0 is the one with the larger x in the\n"
                              "      turned photo the face was found in), or \"none\" when there is no face.\n"
                              "  synth PHOTO E0X E0Y E1X E1Y MX MY OUT.data\n"
                              "      makes the face package from the eye and mouth points in the photo's\n"
                              "      pixels (as detect prints them; the photo is turned so that the mouth\n"
                              "      lies below the eyes), writes it to OUT.data and prints one line:\n"
                              "        package OUT.data BYTES\n"
                              "\n"
                              "Options:\n";

constexpr const char* kExample = "\n"
                                 "Example:\n"
                                 "  facegen detect face.jpg\n"
                                 "  facegen synth face.jpg 246.5 104.0 203.9 101.6 222.6 145.4 face.data\n"
                                 "  facedraw face.data --out face.png\n";

// Filled by the option callbacks while the command line is parsed, then passed on unchanged to the
// commands.
struct Settings {
    bool verbose = false;
    bool frame = false;
};

int fail(const std::string& message)
{
    std::fprintf(stderr, "facegen: %s\n", message.c_str());
    return 1;
}

// A run of the engine that failed: its own lines may say more.
int engineFailed(const Settings& settings, const std::string& message)
{
    // The hint is added only without --verbose, since otherwise the engine's lines have already
    // been shown.
    return fail(settings.verbose ? message : message + " (--verbose shows the engine's own lines)");
}

int usageError(const std::string& message)
{
    // The message goes to standard error with status 2, which lets a script tell a mistyped
    // command from a failed run (status 1).
    std::fprintf(stderr, "facegen: %s\n%s(facegen --help explains them)\n", message.c_str(), kUsage);
    return 2;
}

int detect(const Settings& settings, const std::string& path)
{
    facegen::Photo photo;
    std::string error;
    // The kInputSide argument lets a large photo be decoded reduced: a 2048 x 2048 JPEG arrives as
    // 512 x 512. From here on, coordinates are in decoded pixels, not the file's.
    if (!facegen::loadPhoto(path, photo, error, facegen::kInputSide))
        return fail(error);
    facegen::Detection detection;
    bool done = false;
    {
        // Declared first in the block and so destroyed last, after the synthesis and the reporter.
        // The result is printed only once all three are gone, hence done and detection live
        // outside the block.
        cli::EngineOutput engineLines(settings.verbose);
        facegen::RunReporter reporter(stderr);
        auto synthesis = facegen::makeSynthesis(reporter, error);
        // When no synthesis could be made, the && skips the detection, and error keeps the message
        // from makeSynthesis.
        done = synthesis && facegen::detect(synthesis, reporter, photo, detection, error);
    }
    if (!done)
        return engineFailed(settings, error);
    if (!detection.found) {
        // A photo without a face is a successful run: callers have to read the line, as the status
        // is 0 either way.
        std::printf("none\n");
        return 0;
    }
    // In the file's pixels, also where the photo was decoded reduced.
    const float* r = detection.faceRect;
    const facegen::PhotoPoint corner = facegen::toFilePixels(photo, {r[0], r[1]});
    // Width and height go through the point conversion too, which works as long as it only scales
    // and adds no offset. At a quarter-size decode, a width of 50 becomes 200.
    const facegen::PhotoPoint extent = facegen::toFilePixels(photo, {r[2], r[3]});
    const facegen::PhotoPoint eye0 = facegen::toFilePixels(photo, detection.eye0);
    const facegen::PhotoPoint eye1 = facegen::toFilePixels(photo, detection.eye1);
    const facegen::PhotoPoint mouth = facegen::toFilePixels(photo, detection.mouth);
    std::printf("face %.0f %.0f %.0f %.0f eye0 %.1f %.1f eye1 %.1f %.1f mouth %.1f %.1f\n", corner.x, corner.y,
        extent.x, extent.y, eye0.x, eye0.y, eye1.x, eye1.y, mouth.x, mouth.y);
    return 0;
}

// The points are x, y pairs in the file's pixels, in the order eye 0, eye 1, mouth.
int synth(const Settings& settings, const std::string& path, const float points[6], const std::string& outPath)
{
    // The output's folder is checked first: a synthesis takes seconds.
    const std::filesystem::path outFolder = std::filesystem::absolute(outPath).parent_path();
    // With an error code, is_directory returns false instead of throwing, so a folder that cannot
    // be examined is refused as well. The path was made absolute because a bare name such as
    // face.data has an empty parent path.
    std::error_code folderError;
    if (!std::filesystem::is_directory(outFolder, folderError))
        return fail("cannot write " + outPath + ": its folder " + outFolder.string() + " does not exist");
    facegen::Photo photo;
    std::string error;
    if (!facegen::loadPhoto(path, photo, error, facegen::kInputSide))
        return fail(error);
    // The reverse of what detect does before printing: for a 2048-pixel file decoded to 512, an x
    // of 984 becomes 246.
    facegen::PhotoPoint photoPoints[3] = {facegen::fromFilePixels(photo, {points[0], points[1]}),
        facegen::fromFilePixels(photo, {points[2], points[3]}), facegen::fromFilePixels(photo, {points[4], points[5]})};
    // Has to come before workPointsOf, because framing replaces the photo and also moves the
    // points into the new frame. Eyes 9 pixels apart in a photo 100 high give a square of side 50,
    // as 9 / 50 = 0.18.
    if (settings.frame)
        photo = facegen::framedPhoto(photo, photoPoints);
    int32_t angle = 0;
    float work[6];
    // Refuses points outside the square the engine sees, or a mouth level with the eyes, before
    // any engine is started. The angle it finds belongs to the work points, so both must reach
    // synthesize together.
    if (!facegen::workPointsOf(photo, photoPoints, angle, work, error))
        return fail(error);
    bool done = false;
    {
        cli::EngineOutput engineLines(settings.verbose);
        facegen::RunReporter reporter(stderr);
        auto synthesis = facegen::makeSynthesis(reporter, error);
        done = synthesis && facegen::synthesize(synthesis, reporter, photo, work, outPath, error, angle);
    }
    if (!done)
        return engineFailed(settings, error);
    std::error_code failure;
    const auto bytes = std::filesystem::file_size(outPath, failure);
    // If the size cannot be read, 0 is printed rather than the huge value file_size returns on
    // failure.
    std::printf("package %s %llu\n", outPath.c_str(), static_cast<unsigned long long>(failure ? 0 : bytes));
    return 0;
}

int run(int argc, char** argv)
{
    // Declared before the options, whose callbacks hold a reference to it.
    Settings settings;
    const cli::Option options[] = {
        {"--seed", "N", "fixes the engine's random numbers (packages are then byte for byte the same)",
            [](std::string_view value, std::string& error) {
                long long seed = 0;
                // Parsed as a wider signed type so that -1 and 4294967296 are refused instead of
                // wrapping round in the casts below.
                if (!cli::parseInteger(value, seed) || seed < 0 || seed > UINT32_MAX) {
                    error = "not a seed (0 to 4294967295): " + std::string(value);
                    return false;
                }
                // Both seeds are set during parsing, thus before a command creates its synthesis.
                engine::engineFixClockSeed(static_cast<uint32_t>(seed));
                engine::engineSeed(static_cast<uint32_t>(seed));
                return true;
            }},
        {"--verbose", "", "the engine's own progress lines on standard error",
            [&settings](std::string_view, std::string&) {
                settings.verbose = true;
                return true;
            }},
        {"--frame", "",
            "synth: zooms a small face as the application's point editor first frames it (eyes 0.18 of the\n"
            "      photo square apart)",
            [&settings](std::string_view, std::string&) {
                settings.frame = true;
                return true;
            }},
    };
    std::vector<std::string> args;
    std::string error;
    switch (cli::parseCommandLine(argc, argv, 1, options, args, error)) {
    case cli::ParseResult::help:
        std::printf("%s\n%s%s%s", kUsage, kHelp, cli::optionHelp(options).c_str(), kExample);
        return 0;
    case cli::ParseResult::error:
        return usageError(error);
    case cli::ParseResult::ok:
        break;
    }
    if (args.size() == 2 && args[0] == "detect")
        return detect(settings, args[1]);
    // Nine counts the command itself: args[1] is the photo, args[2] to args[7] the coordinates and
    // args[8] the output.
    if (args.size() == 9 && args[0] == "synth") {
        float points[6];
        for (int k = 0; k < 6; ++k) {
            if (!cli::parseNumber(args[2 + k], points[k]))
                return usageError("not a number: " + args[2 + k]);
        }
        return synth(settings, args[1], points, args[8]);
    }
    // From here on the command line is wrong, and the checks only pick the message. The empty case
    // must come first, since the next ones read args[0].
    if (args.empty())
        return usageError("no command given");
    if (args[0] != "detect" && args[0] != "synth")
        return usageError("unknown command " + args[0]);
    // One is subtracted for the command's name: "detect a b" reports 1 argument, not 2.
    return usageError(args[0] + " takes " + (args[0] == "detect" ? "1 argument" : "8 arguments") + ", not " +
        std::to_string(args.size() - 1));
}

} // namespace

int main(int argc, char** argv)
{
    // A value set by the caller is kept, even an empty one, as only an unset variable yields null.
    if (!std::getenv("VESPERINE_BUNDLE"))
        ::setenv("VESPERINE_BUNDLE", VESPERINE_BUNDLE_DIR, 1);
    // A private sandbox unless the caller chose one.
    std::optional<os::TemporaryHome> home;
    // The sandbox lives until main returns, so it outlasts everything run() creates. Calling
    // std::exit inside run() would skip its destructor and leave the directory behind.
    if (!std::getenv("VESPERINE_HOME"))
        home.emplace();
    return run(argc, argv);
}
