// mksample: the bundle's sample face stage.
//
//   mksample BUNDLE_DIRECTORY PHOTO WORK_DIRECTORY
//
// Runs the photo through the face engine and writes "def_face.data.zip" and
// "def_thumb.jpg" into the bundle (keeping the manifest of the "sample"
// stage). The bundle must already hold the engine data and the art stage's
// expression table and textures.

#include "os/data/TemporaryHome.h"
#include "tools/cli/engine_output.h"
#include "tools/mkres/BundleTree.h"
#include "tools/mksample/sample_face.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

int main(int argc, char** argv)
{
    const char* const usage = "usage: mksample BUNDLE_DIRECTORY PHOTO WORK_DIRECTORY\n";
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(usage, stdout);
        std::fputs("Runs PHOTO through the face engine (working in WORK_DIRECTORY) and writes the sample face\n"
                   "def_face.data.zip and its thumbnail def_thumb.jpg into BUNDLE_DIRECTORY, which must hold the\n"
                   "engine data and the art stage's expression table and textures already.\n",
            stdout);
        return 0;
    }
    if (argc != 4) {
        std::fputs(usage, stderr);
        return 2;
    }
    ::setenv("VESPERINE_BUNDLE", argv[1], 1);
    // A private sandbox for the synthesis's working files.
    std::optional<os::TemporaryHome> home;
    if (!std::getenv("VESPERINE_HOME"))
        home.emplace();
    mksample::SampleFace face;
    std::string error;
    mkres::BundleTree tree(mkres::BundleTree::stageManifestName("sample"));
    // The engine's and the runtime's own lines stay out of the build's
    // output; a failure says what went wrong.
    cli::EngineOutput engineLines(false);
    const bool made = mksample::makeSampleFace(argv[2], argv[3], face, error);
    engineLines.stop();
    if (made) {
        tree.add("def_face.data.zip", std::move(face.archive));
        tree.add("def_thumb.jpg", std::move(face.thumbnail));
        if (tree.writeTo(argv[1], error))
            return 0;
    }
    std::fprintf(stderr, "mksample: %s\n", error.c_str());
    return 1;
}
