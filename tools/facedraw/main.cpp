// facedraw PACKAGE --out FILE.png [options]: one frame of a face package as a
// PNG (facedraw.h); facedraw play PACKAGE [options]: the face played through
// the animation director (facedraw_play.h). facedraw --help explains both.
// The result lines are the only thing on standard output; the face runtime's
// own lines go to standard error with --verbose. Exit status: 0 done,
// 1 failed, 2 a wrong command line.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/cli/engine_output.h"
#include "tools/facedraw/facedraw.h"
#include "tools/facedraw/facedraw_play.h"

namespace {

int usageError(const std::string& message, const char* usage)
{
    std::fprintf(stderr, "facedraw: %s\n%s", message.c_str(), usage);
    return 2;
}

int failed(const std::string& message)
{
    std::fprintf(stderr, "facedraw: %s\n", message.c_str());
    return 1;
}

int play(int argc, char** argv)
{
    facedraw::PlayOptions options;
    std::string error;
    if (!facedraw::parsePlayArguments(argc, argv, options, error))
        return usageError(error, facedraw::kPlayUsage);
    if (options.help) {
        std::fputs(facedraw::playHelpText().c_str(), stdout);
        return 0;
    }
    bool played = false;
    {
        cli::EngineOutput runtimeLines(options.verbose);
        options.lines = runtimeLines.result();
        played = facedraw::playFace(options, error);
    }
    return played ? 0 : failed(error);
}

int draw(int argc, char** argv)
{
    facedraw::Options options;
    std::string error;
    if (!facedraw::parseArguments(argc, argv, options, error))
        return usageError(error, facedraw::kUsage);
    if (options.help) {
        std::fputs(facedraw::helpText().c_str(), stdout);
        return 0;
    }
    bool drawn = false;
    {
        cli::EngineOutput runtimeLines(options.verbose);
        drawn = facedraw::drawFace(options, error);
    }
    if (!drawn)
        return failed(error);
    std::printf("frame %s %dx%d\n", options.out.c_str(), options.width, options.height);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The build tree's bundle unless the caller names one.
    if (!std::getenv("VESPERINE_BUNDLE"))
        ::setenv("VESPERINE_BUNDLE", VESPERINE_BUNDLE_DIR, 1);
    if (argc >= 2 && std::strcmp(argv[1], "play") == 0)
        return play(argc, argv);
    return draw(argc, argv);
}
