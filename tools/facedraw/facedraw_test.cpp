/*
 * Tests the single-frame tool from argument text to PNG. A fixture writes a sample face into a
 * temporary home, and its parse helper fills the shared options and error that the tests then
 * inspect or pass on to drawFace. Some cases must fail while parsing; others must parse and fail
 * only when the face is drawn, without leaving a picture behind.
 */
#include "tools/facedraw/facedraw.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "os/data/TemporaryHome.h"
#include "os/graphics/Image.h"
#include "tests/support/faces/face_drawing.h"

namespace facedraw {
namespace {

class FacedrawTest : public ::testing::Test {
protected:
    // A fatal assertion here keeps the test body from running, so no test works on a half-written
    // sample.
    void SetUp() override
    {
        directory = home.path().string();
        ASSERT_TRUE(runtime::test::writeSampleFace(directory));
    }

    // Resets the options on each call, so one test can try many command lines in a loop. Only the
    // program name is put in front, since this command has no subcommand word.
    bool parse(std::vector<std::string> args)
    {
        args.insert(args.begin(), "facedraw");
        std::vector<const char*> argv;
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        options = {};
        return parseArguments(int(argv.size()), argv.data(), options, error);
    }

    std::string path(const char* name) const { return directory + "/" + name; }

    // RGBA of the pixel at (x, y), top row first.
    static std::vector<int> pixelAt(const os::Image& image, int x, int y)
    {
        cairo_surface_t* surface = image.surface();
        // Pending drawing must reach the surface's memory before its bytes are read directly.
        cairo_surface_flush(surface);
        const uint8_t* p = os::surfaceRow(surface, y) + 4 * x;
        // The bytes lie in memory as blue, green, red, alpha, so the first and third are swapped
        // to return RGBA.
        return {p[2], p[1], p[0], p[3]};
    }

    // Declared first and therefore destroyed last, after the strings and options that hold paths
    // into it.
    os::TemporaryHome home;
    std::string directory;
    Options options;
    std::string error;
};

TEST_F(FacedrawTest, RendersTheFaceWithAnExpressionIntoAPng)
{
    ASSERT_TRUE(parse({path("face.data"), "--weights", "16:1", "--out", path("f.png"), "--expressions",
        path("faceanim_horror.txt"), "--resources", directory}))
        << error;
    ASSERT_TRUE(drawFace(options, error)) << error;
    const auto image = os::Image::fromFile(path("f.png"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 320);
    EXPECT_EQ(image->pixelHeight(), 480);
    // The face square is 480 wide and centred: skin in the middle of the
    // forehead, dark background in the corner.
    const std::vector<int> forehead = pixelAt(*image, 160, 180);
    // Bright red that also exceeds blue stands for skin. The second check would catch a picture
    // whose red and blue were swapped, which brightness alone might miss.
    EXPECT_GT(forehead[0], 150);
    EXPECT_GT(forehead[0], forehead[2]);
    const std::vector<int> corner = pixelAt(*image, 2, 2);
    EXPECT_LT(corner[0], 80);
}

TEST_F(FacedrawTest, ReadsItsOptions)
{
    ASSERT_TRUE(parse({"p", "--out", "o.png", "--weights", "16:1,3:0.25", "--blink", "0.5", "--look", "0.1,-0.05",
        "--size", "200x100"}))
        << error;
    EXPECT_EQ(options.package, "p");
    EXPECT_EQ(options.out, "o.png");
    ASSERT_EQ(options.weights.size(), 2u);
    // The second pair is checked to show that the list is split at the comma and kept in order.
    EXPECT_EQ(options.weights[1], (std::pair<int, float>{3, 0.25f}));
    EXPECT_EQ(options.blink, 0.5f);
    EXPECT_EQ(options.look[1], -0.05f);
    EXPECT_EQ(options.width, 200);
    EXPECT_EQ(options.height, 100);
}

TEST_F(FacedrawTest, RefusesBadCommandLinesWithAReason)
{
    // In order: nothing at all, no output, two packages, a missing value, a weight without its
    // colon, a negative index, an index that is no number, a blink above 1, a zero width, a look
    // without Y and an unknown option.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"p"},
        {"p", "q", "--out", "o.png"},
        {"p", "--out"},
        {"p", "--out", "o.png", "--weights", "16"},
        {"p", "--out", "o.png", "--weights", "-1:1"},
        {"p", "--out", "o.png", "--weights", "a:1"},
        {"p", "--out", "o.png", "--blink", "2"},
        {"p", "--out", "o.png", "--size", "0x10"},
        {"p", "--out", "o.png", "--look", "0.1"},
        {"p", "--out", "o.png", "--colour", "red"},
    };
    for (const auto& args : cases) {
        EXPECT_FALSE(parse(args)) << ::testing::PrintToString(args);
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(FacedrawTest, RefusesLookTargetsAndWeightsOutsideTheirRanges)
{
    // Each reason is only searched for within the message, so a case may give just its telling
    // part. The two nan cases expect the message for unreadable text and not the one for ranges:
    // nan compares false with both limits, so a plain range test would let it through.
    const struct {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"--look", "5,5"}, "the look target 5,5 lies outside the eyes' range: X and Y each run from -0.15 to 0.15"},
        {{"--look", "0.1,-0.2"}, "outside the eyes' range"},
        {{"--look", "nan,0"}, "look is X,Y, not \"nan,0\""},
        {{"--weights", "16:1.5"}, "the weight of expression 16 is 1.5; weights run from 0 to 1"},
        {{"--weights", "3:0.5,16:-0.2"}, "the weight of expression 16 is -0.2"},
        {{"--weights", "16:nan"}, "weights are INDEX:WEIGHT pairs separated by commas, not \"16:nan\""},
    };
    for (const auto& c : cases) {
        // Starts from a command line that is valid by itself, so the refusal can only come from
        // the added arguments.
        std::vector<std::string> args = {"p", "--out", "o.png"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_FALSE(parse(args)) << ::testing::PrintToString(c.args);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // The ends of the ranges are accepted.
    EXPECT_TRUE(parse({"p", "--out", "o.png", "--look", "-0.15,0.15", "--weights", "16:1,3:0"})) << error;
}

TEST_F(FacedrawTest, FailsWithoutWritingForAMissingExpressionOrPackage)
{
    const std::string text = path("faceanim_horror.txt");
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    // The second case names a file that can be read but is no face package, so it gets past
    // reading and fails in loading. The third asks for index 17 of a face whose 17 expressions are
    // numbered 0 to 16, the first one out of range.
    const std::vector<Case> cases = {
        {{path("none.data"), "--out", path("f.png"), "--expressions", text}, "cannot read the package"},
        {{path("faceanim_horror.txt"), "--out", path("f.png"), "--expressions", text}, "cannot load the face"},
        {{path("face.data"), "--weights", "17:1", "--out", path("f.png"), "--expressions", text, "--resources",
             directory},
            "expression 17 does not exist; the face has 17"},
    };
    for (const Case& c : cases) {
        // Parsing must succeed, as the parser knows neither the files' contents nor the number of
        // expressions; the refusal has to come from drawFace.
        ASSERT_TRUE(parse(c.args)) << error;
        EXPECT_FALSE(drawFace(options, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(path("f.png")));
    }
}

} // namespace
} // namespace facedraw
