// mkres: writes the application's bundle into a directory, the same bytes on
// every run. The bundle is made in stages; each stage owns its files and
// keeps its own manifest, so that the build runs a stage again only when its
// sources change.
//
//   mkres engine BUNDLE_DIRECTORY TRAINED_DIRECTORY
//       the engine data; TRAINED_DIRECTORY holds the trained engine data in
//       the bundle's layout (resources/engine of the source tree)
//   mkres art BUNDLE_DIRECTORY RESOURCES_DIRECTORY
//       art, texts, tables and item folders from resources/
//   mkres sounds BUNDLE_DIRECTORY RECIPE_DIRECTORY STAGED_DIRECTORY
//       the sounds that tools/mkres/make_sound made from the recipes
//   mkres render SOURCE.svg OUT.png
//       draws one vector source as the art stage draws it (for authors)
//   mkres sheet OUT.png [--scale N] [--columns N] [--fit N] [--crop X,Y,W,H] [--title TEXT] IMAGE...
//       a contact sheet of images (contact_sheet.h)
//   mkres --help
//       the usage lines

#include "tools/mkres/BundleTree.h"
#include "tools/mkres/art.h"
#include "tools/mkres/contact_sheet.h"
#include "tools/mkres/engine_data.h"
#include "tools/mkres/svg_art.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "usage: mkres engine BUNDLE_DIRECTORY TRAINED_DIRECTORY\n"
    "       mkres art BUNDLE_DIRECTORY RESOURCES_DIRECTORY\n"
    "       mkres sounds BUNDLE_DIRECTORY RECIPE_DIRECTORY STAGED_DIRECTORY\n"
    "       mkres render SOURCE.svg OUT.png\n"
    "       mkres sheet OUT.png [--scale N] [--columns N] [--fit N] [--crop X,Y,W,H] [--title TEXT] IMAGE...\n"
    "       mkres --help\n";

// A whole number of at least 1 from `text`, or nullopt.
std::optional<int> positiveNumber(const std::string& text)
{
    int number = 0;
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc() || rest != end || number < 1)
        return std::nullopt;
    return number;
}

// mkres sheet's arguments after OUT.png.
int makeSheet(int argc, char** argv)
{
    mkres::SheetOptions options;
    std::vector<std::filesystem::path> images;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!arg.starts_with("--")) {
            images.emplace_back(arg);
            continue;
        }
        if (arg != "--title" && arg != "--crop" && arg != "--scale" && arg != "--columns" && arg != "--fit") {
            std::fprintf(stderr, "mkres sheet: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "mkres sheet: %s needs a value\n", arg.c_str());
            return 2;
        }
        const std::string value = argv[++i];
        if (arg == "--title") {
            options.title = value;
        } else if (arg == "--crop") {
            char end = 0;
            if (std::sscanf(value.c_str(), "%d,%d,%d,%d%c", &options.crop[0], &options.crop[1], &options.crop[2],
                    &options.crop[3], &end) != 4) {
                std::fprintf(stderr, "mkres sheet: --crop takes X,Y,W,H (four whole numbers), not %s\n", value.c_str());
                return 2;
            }
        } else if (const std::optional<int> number = positiveNumber(value)) {
            (arg == "--scale" ? options.scale : arg == "--columns" ? options.columns : options.maxCellSide) = *number;
        } else {
            std::fprintf(
                stderr, "mkres sheet: %s takes a whole number of at least 1, not %s\n", arg.c_str(), value.c_str());
            return 2;
        }
    }
    std::string error;
    if (images.empty() || !mkres::writeContactSheet(images, options, argv[2], error)) {
        std::fprintf(stderr, "mkres sheet: %s\n", images.empty() ? "no images given" : error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string stage = argc > 1 ? argv[1] : "";
    if (stage == "--help" || stage == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (stage == "sheet" && argc >= 4)
        return makeSheet(argc, argv);
    if (stage == "render" && argc == 4) {
        std::string error;
        if (!mkres::renderSvgFile(argv[2], argv[3], error)) {
            std::fprintf(stderr, "mkres render: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    const int expected = stage == "sounds" ? 5 : 4;
    if ((stage != "engine" && stage != "art" && stage != "sounds") || argc != expected) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        // The engine stage keeps the manifest name of the bundles made before
        // the generator had stages.
        mkres::BundleTree tree(
            stage == "engine" ? mkres::BundleTree::kManifestName : mkres::BundleTree::stageManifestName(stage));
        std::string error;
        bool made = false;
        if (stage == "engine")
            made = mkres::addEngineData(tree, argv[3], error);
        else if (stage == "art")
            made = mkres::addArt(tree, argv[3], error);
        else
            made = mkres::addSounds(tree, argv[3], argv[4], error);
        if (!made || !tree.writeTo(argv[2], error)) {
            std::fprintf(stderr, "mkres %s: %s\n", stage.c_str(), error.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkres %s: %s\n", stage.c_str(), e.what());
        return 1;
    }
    return 0;
}
