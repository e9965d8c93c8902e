// Test and benchmark helpers for the face player and the director: a bundle
// in a fresh directory holding the sample face's texture files and a small
// horror expression table of our own (the sample's neutral expressions and
// scream, and three more frightening expressions 17 to 19), an off-screen
// view, and the sample face created through createHorrorFace.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "os/data/TemporaryHome.h"
#include "runtime/lib/face_items.h"
#include "runtime/lib/gl_backend.h"
#include "runtime/lib/runtime_init.h"
#include "runtime/platform/animation_director.h"
#include "runtime/platform/event_logs.h"
#include "runtime/platform/face_package.h"
#include "runtime/platform/face_player.h"
#include "runtime/platform/image_decode.h"
#include "runtime/platform/item_textures.h"
#include "tests/support/environment.h"
#include "tests/support/faces/face_drawing.h"

namespace runtime::test {

// Expressions of the fixture table beyond the sample's: 17 grins, 18 gapes,
// 19 sneers.
constexpr int32_t kGrinExpression = 17;
constexpr int32_t kGapeExpression = 18;
constexpr int32_t kSneerExpression = 19;
constexpr int32_t kFixtureExpressionCount = 20;

// The sample's text with the count raised and three expressions added.
inline std::string fixtureHorrorTable()
{
    std::string text = sampleFaceanimText();
    const std::string oldCount = "\n" + std::to_string(kSampleExpressionCount) + "\n";
    text.replace(text.find(oldCount), oldCount.size(), "\n" + std::to_string(kFixtureExpressionCount) + "\n");
    struct Expression {
        const char* name;
        const char* keys;
    };
    const Expression extra[] = {
        {"grin",
            "3 0.42 0.31 -0.012 0.012 0.6 0.5 0\n3 0.58 0.31 0.012 0.012 0.6 0.5 0\n"
            "1 0.4 0.61 0.006 -0.01 1.2 0.6 0\n1 0.6 0.61 -0.006 -0.01 1.2 0.6 0\n"},
        {"gape",
            "3 0.5 0.257 0 -0.06 2.4 1.4 0\n3 0.5 0.31 0 -0.03 1.6 0.3 0\n"
            "1 0.4 0.61 0 0.02 1.4 0.7 0\n1 0.6 0.61 0 0.02 1.4 0.7 0\n"},
        {"sneer",
            "3 0.5 0.345 0.004 0.014 1.2 0.5 0\n3 0.58 0.31 0.01 0.008 0.6 0.5 0\n"
            "1 0.6 0.61 0 -0.012 1.2 0.6 0\n"},
    };
    std::ostringstream more;
    for (const Expression& e : extra) {
        more << e.name << "\n0.3\n" << e.keys;
        int lines = 0;
        for (const char* c = e.keys; *c; ++c)
            lines += *c == '\n';
        for (int k = lines; k < 16; ++k)
            more << "0 0 0 0 0 0 0 0\n";
    }
    return text + more.str();
}

// The sample package with its face texture replaced by a side x side one
// (mid gray), everything else as it was.
inline Bytes packageWithFaceTextureSide(int side)
{
    const Bytes& sample = sampleFacePackage();
    const int64_t texture = zuSkipModelRecord(sample.data(), sample.size());
    DecodedImage image;
    const int64_t rest = decodeTgaRecord(&image, sample.data(), sample.size(), texture);
    releaseDecodedImage(&image);
    Bytes pixels(size_t(side) * side * 4, 128);
    return concat({
        Bytes(sample.begin(), sample.begin() + texture),
        tgaImage(pixels, side, side, TGA_FORMAT_RGBA, TGA_FORMAT_RGBA),
        Bytes(sample.begin() + rest, sample.end()),
    });
}

// Points VESPERINE_BUNDLE at a directory for its lifetime.
struct BundleScope : test_support::EnvironmentScope {
    explicit BundleScope(const std::filesystem::path& root)
        : EnvironmentScope("VESPERINE_BUNDLE", root.string())
    {
    }
};

// Writes the fixture bundle (texture files and faceanim_horror.txt) into
// `directory`. Ensures: true when everything was written.
inline bool writeFixtureBundle(const std::string& directory)
{
    const std::string table = fixtureHorrorTable();
    return writeSampleResources(directory) &&
        writeFile(directory + "/faceanim_horror.txt", Bytes(table.begin(), table.end()));
}

// Everything the face player and the director keep for the process, as at
// start, with the GL call log off.
inline void resetPlayerState()
{
    setGLCallLog(nullptr);
    releaseFace();
    resetDirectorForTesting();
    itemTextureTables = {};
    eyeItemSlotCount = 0;
    facePartsAlphaSetters = {};
    overlayTexture = kNoTexture;
    smallFaceView = 0;
    photoEyesEnabled = 0;
}

// A fresh home (Documents for the player's files), a bundle beside it, an
// off-screen view of the display's size, and the runtime started as
// initFaceLibrary starts it (without taking the clock as seed).
struct PlayerScene {
    static constexpr int kViewWidth = 320;
    static constexpr int kViewHeight = 480;

    os::TemporaryHome home;
    std::filesystem::path bundle = home.path() / "bundle";
    BundleScope bundleScope{bundle};
    OffscreenView view;

    // Requires: nothing else holds a face. Ensures: true when the view and the
    // bundle are ready and the runtime started.
    bool open()
    {
        resetPlayerState();
        std::filesystem::create_directories(bundle);
        std::filesystem::create_directories(home.path() / "Documents");
        if (!view.open(kViewWidth, kViewHeight) || !writeFixtureBundle(bundle.string()))
            return false;
        renderContext = {};
        if (!zuInit(&renderContext, nullptr))
            return false;
        renderContext.resetDepthTest = 1;
        return true;
    }

    // Creates the sample face as the display does. Ensures: the result code.
    int32_t createSampleFace(std::string_view name = "sample_face")
    {
        const Bytes& package = sampleFacePackage();
        return createHorrorFace(bundle.c_str(), package.data(), package.size(), name);
    }

    ~PlayerScene()
    {
        resetPlayerState();
        runtimeRenderContext = nullptr;
    }
};

} // namespace runtime::test
