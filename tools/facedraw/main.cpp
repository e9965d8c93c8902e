// facedraw PACKAGE [--weights I:W[,I:W...]] [--blink C] [--look X,Y]
//          [--size WxH] [--expressions FILE] [--resources DIR] --out FILE.png
// facedraw play PACKAGE [--seconds S] [--fps N] [--seed N] [--tap T[,T...]]
//          [--frames DIR] [--movie FILE.mov]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/facedraw/facedraw.h"
#include "tools/facedraw/facedraw_play.h"

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(facedraw::kUsage, stdout);
        return 0;
    }
    // The build tree's bundle unless the caller names one.
    if (!std::getenv("VESPERINE_BUNDLE"))
        ::setenv("VESPERINE_BUNDLE", VESPERINE_BUNDLE_DIR, 1);
    if (argc >= 2 && std::strcmp(argv[1], "play") == 0) {
        if (argc == 3 && (std::strcmp(argv[2], "--help") == 0 || std::strcmp(argv[2], "-h") == 0)) {
            std::fputs(facedraw::kPlayUsage, stdout);
            return 0;
        }
        facedraw::PlayOptions play;
        std::string error;
        if (!facedraw::parsePlayArguments(argc, argv, play, error)) {
            std::fprintf(stderr, "facedraw: %s\n%s", error.c_str(), facedraw::kPlayUsage);
            return 2;
        }
        if (!facedraw::playFace(play, error)) {
            std::fprintf(stderr, "facedraw: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    facedraw::Options options;
    std::string error;
    if (!facedraw::parseArguments(argc, argv, options, error)) {
        std::fprintf(stderr, "facedraw: %s\n%s", error.c_str(), facedraw::kUsage);
        return 2;
    }
    if (!facedraw::drawFace(options, error)) {
        std::fprintf(stderr, "facedraw: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
