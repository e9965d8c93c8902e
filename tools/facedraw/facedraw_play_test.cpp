/*
 * Checks the play command in two stages: parsing alone, then a whole play of a sample package into
 * files. The second test builds its options through the same parser, so it covers the path from
 * command line to written frames and movie.
 */
#include "tools/facedraw/facedraw_play.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "os/data/TemporaryHome.h"
#include "os/graphics/Image.h"
#include "tests/support/faces/face_player_setup.h"

namespace facedraw {
namespace {

// Puts the program name and "play" in front, as the parser starts reading at index 2, and resets
// the options so that no case inherits values from the one before. The pointers in argv are taken
// after the insertion, which could move the strings.
bool parsePlay(std::vector<std::string> args, PlayOptions& options, std::string& error)
{
    args.insert(args.begin(), {"facedraw", "play"});
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    options = {};
    return parsePlayArguments(int(argv.size()), argv.data(), options, error);
}

TEST(FacedrawPlay, ReadsItsOptionsAndRefusesBadOnesWithAReason)
{
    PlayOptions options;
    std::string error;
    ASSERT_TRUE(parsePlay({"f.data", "--seconds", "2.5", "--fps", "24", "--seed", "-7", "--tap", "1,3.5", "--frames",
                              "out", "--movie", "m.mov"},
        options, error))
        << error;
    EXPECT_EQ(options.package, "f.data");
    EXPECT_EQ(options.seconds, 2.5f);
    EXPECT_EQ(options.fps, 24);
    EXPECT_EQ(options.seed, -7);
    EXPECT_EQ(options.taps, (std::vector<float>{1.0f, 3.5f}));
    EXPECT_EQ(options.frames, "out");
    EXPECT_EQ(options.movie, "m.mov");

    // In order: no package, no output, two packages, an option without its value, zero length, a
    // fractional rate, a seed that is no number, a negative tap and an unknown option.
    const std::vector<std::vector<std::string>> bad = {
        {"--frames", "out"},
        {"f.data"},
        {"f.data", "g.data", "--frames", "out"},
        {"f.data", "--frames"},
        {"f.data", "--frames", "out", "--seconds", "0"},
        {"f.data", "--frames", "out", "--fps", "2.5"},
        {"f.data", "--frames", "out", "--seed", "x"},
        {"f.data", "--frames", "out", "--tap", "1,-2"},
        {"f.data", "--frames", "out", "--loud", "yes"},
    };
    for (const auto& args : bad) {
        EXPECT_FALSE(parsePlay(args, options, error)) << ::testing::PrintToString(args);
        EXPECT_FALSE(error.empty());
    }
}

// Three seconds of the sample face with a fixed seed: the plate covers the
// face at first; a tap at 1 s starts the change, and the changed face shows
// through where the photo was.
TEST(FacedrawPlay, PlaysTheFaceIntoFramesAndAMovie)
{
    runtime::test::PlayerScene scene;
    ASSERT_TRUE(scene.open());
    const std::string package = (scene.home.path() / "face.data").string();
    ASSERT_TRUE(runtime::test::writeFile(package, runtime::test::sampleFacePackage()));
    const std::filesystem::path frames = scene.home.path() / "frames";
    const std::filesystem::path movie = scene.home.path() / "face.mov";
    PlayOptions options;
    std::string error;
    // At 10 fps the tap lands on frame 9, at 1.0 s, and lifts on frame 10, which leaves 19 frames
    // for the change to show.
    ASSERT_TRUE(parsePlay({package, "--seconds", "3", "--fps", "10", "--seed", "3", "--tap", "1", "--frames",
                              frames.string(), "--movie", movie.string()},
        options, error));
    ASSERT_TRUE(playFace(options, error)) << error;

    // 3 s at 10 fps make 30 frames numbered from 0, so 29 must exist and 30 must not.
    EXPECT_TRUE(std::filesystem::exists(frames / "frame_00029.png"));
    EXPECT_FALSE(std::filesystem::exists(frames / "frame_00030.png"));
    EXPECT_GT(std::filesystem::file_size(movie), 0u);
    const auto first = os::Image::fromFile((frames / "frame_00000.png").string());
    const auto last = os::Image::fromFile((frames / "frame_00029.png").string());
    ASSERT_TRUE(first && last);
    EXPECT_EQ(first->pixelWidth(), 320);
    EXPECT_EQ(first->pixelHeight(), 480);
    // Any differing pixel is enough here; the test does not say what the changed face looks like.
    EXPECT_NE(first->pngData(), last->pngData());
}

} // namespace
} // namespace facedraw
