// The programs as a user runs them: facegen, facedraw and vesperine started
// as processes, their exit status, standard output and standard error.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "os/core/utf16.h"
#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "tests/support/Process.h"
#include "tests/support/environment.h"
#include "tests/support/faces/face_drawing.h"
#include "tests/support/test_data.h"

namespace {

namespace fs = std::filesystem;

using test_support::ProcessRun;
using test_support::run;

// The first newline must also be the last character: "a\n" passes, while "a" and "a\nb\n" fail.
// The check for empty text is needed because size() - 1 would wrap round to npos, which is also
// what find answers when there is no newline, and the comparison would hold.
bool oneLine(const std::string& text)
{
    return !text.empty() && text.find('\n') == text.size() - 1;
}

// googletest builds a new fixture for each test, so every test body starts with a home of its own,
// and files left by one run are seen by later runs of the same test only. The helpers return the
// result of a run, so its status and texts can be checked at once.
class ProgramsTest : public ::testing::Test {
protected:
    ProcessRun facegen(const std::vector<std::string>& args) { return run(home.path(), VESPERINE_FACEGEN, args); }
    ProcessRun facedraw(const std::vector<std::string>& args) { return run(home.path(), VESPERINE_FACEDRAW, args); }
    ProcessRun vesperine(const std::vector<std::string>& args) { return run(home.path(), VESPERINE_APP, args); }

    // The programs are expected to use this folder as the user's home: the tests look below its
    // path for Library/Logs, Photos and the other folders.
    os::TemporaryHome home;
};

// The quiet run is the yardstick: its output must be a single line with nothing on standard error,
// and the verbose run is then compared with it.
TEST_F(ProgramsTest, FacegenPrintsItsResultAloneAndTheEngineOnlyWhenAsked)
{
    const std::string photo = test_support::testDataPath("astronaut.png");
    const ProcessRun quiet = facegen({"detect", photo});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_TRUE(oneLine(quiet.out)) << quiet.out;
    // rfind with position 0 can match only at the very start, so this asks whether the output
    // begins with the word; find would accept it anywhere.
    EXPECT_EQ(quiet.out.rfind("face ", 0), 0u) << quiet.out;
    EXPECT_EQ(quiet.err, "");

    const ProcessRun verbose = facegen({"--verbose", "detect", photo});
    ASSERT_EQ(verbose.status, 0) << verbose.err;
    // The option may add text to standard error only. The result must stay the same byte for byte,
    // which also needs two detections in one photo to agree.
    EXPECT_EQ(verbose.out, quiet.out);
    EXPECT_TRUE(os::isValidUTF8(verbose.err)) << verbose.err;
    // The engine's Shift-JIS mark for two eyes found, shown readably.
    EXPECT_NE(verbose.err.find("eyes are \xE2\x97\x8B"), std::string::npos) << verbose.err;

    const ProcessRun help = facegen({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* part :
        {"detect PHOTO", "synth PHOTO", "face X Y W H", "package OUT.data BYTES", "--seed N", "--verbose", "Example:"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
}

// The programs run while the table is being filled, one after another, so all have ended before
// the first check. The table tells two kinds of refusal apart: status 2 for a wrong command line
// or a script that cannot be read, 1 when facegen or facedraw cannot read or write a file it was
// given.
TEST_F(ProgramsTest, ProgramsRefuseWrongCommandLinesAndMissingFilesInOneLine)
{
    // Nothing creates this file, so each case that names it meets a path that does not exist.
    const std::string missing = (home.path() / "missing.png").string();
    struct Case {
        const char* name;
        ProcessRun run;
        int status;
        std::string message; // the start of standard error
    } cases[] = {
        {"facegen option", facegen({"--bogus"}), 2, "facegen: unknown option --bogus\n"},
        {"facegen command", facegen({"describe", "x"}), 2, "facegen: unknown command describe\n"},
        {"facegen photo", facegen({"detect", missing}), 1,
            "facegen: cannot open image file " + missing + ": No such file or directory\n"},
        {"facegen folder", facegen({"detect", home.path().string()}), 1,
            "facegen: cannot open image file " + home.path().string() + ": it is a folder\n"},
        {"facegen output",
            facegen({"synth", missing, "1", "2", "3", "4", "5", "6", (home.path() / "no/face.data").string()}), 1,
            "facegen: cannot write " + (home.path() / "no/face.data").string() + ": its folder " +
                (home.path() / "no").string() + " does not exist\n"},
        {"facedraw package", facedraw({missing, "--out", "f.png"}), 1,
            "facedraw: cannot read the package " + missing + ": cannot open " + missing +
                ": No such file or directory\n"},
        {"facedraw option", facedraw({"p.data", "--out", "f.png", "--bogus"}), 2, "facedraw: unknown option --bogus\n"},
        {"vesperine option", vesperine({"--bogus"}), 2, "vesperine: unknown option --bogus\n"},
        {"vesperine script", vesperine({"--script", missing}), 2,
            "vesperine: cannot read the script " + missing + ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run.status, c.status) << c.name;
        // Only the start is compared, so more lines may follow. As each message ends with a
        // newline, the first line is still fixed as a whole.
        EXPECT_EQ(c.run.err.rfind(c.message, 0), 0u) << c.name << ": " << c.run.err;
        EXPECT_EQ(c.run.out, "") << c.name;
    }
    const ProcessRun help = vesperine({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--script FILE"), std::string::npos) << help.out;
}

// One script file is rewritten for three runs, each with its own status: 0 when all commands
// succeed, 2 for a command that is not known, 1 for a known command that fails while the script
// runs.
TEST_F(ProgramsTest, VesperineRunsAScriptHeadlessAndNamesABadLine)
{
    const fs::path shot = home.path() / "shot.png";
    const fs::path script = home.path() / "tour.txt";
    ASSERT_TRUE(os::writeFileAtomically(
        script, "# a short tour\ntap 160 240\nadvance 0.5\nscreenshot " + shot.string() + "\n"));
    const ProcessRun tour = vesperine({"--script", script.string()});
    EXPECT_EQ(tour.status, 0) << tour.err;
    const auto png = os::readFile(shot);
    // The size check also guards the next line, which reads bytes 1 to 3. A PNG file starts with a
    // signature of 8 bytes, in which these three spell the name after a first byte that is not
    // text.
    ASSERT_TRUE(png && png->size() > 8);
    EXPECT_EQ(std::string(png->begin() + 1, png->begin() + 4), "PNG");

    // The first line is valid, so the 2 in the expected message shows that lines are counted from
    // one and that the right one is named.
    ASSERT_TRUE(os::writeFileAtomically(script, "tap 160 240\nswipe 1 2\n"));
    const ProcessRun bad = vesperine({"--script", script.string()});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, script.string() + ":2: unknown command 'swipe'\n");

    // The failure is a line of its own among the application's log lines.
    ASSERT_TRUE(os::writeFileAtomically(script, "settle\nalert-button 5\n"));
    // The newline searched for before the path means that something must have been logged first: a
    // message at the very start of standard error would not match.
    const ProcessRun failing = vesperine({"--verbose", "--script", script.string()});
    EXPECT_EQ(failing.status, 1);
    EXPECT_NE(
        failing.err.find("\n" + script.string() + ":2: no alert or action sheet with a button 5\n"), std::string::npos)
        << failing.err;
}

// Without a display the window would open nowhere: the program says so at
// once and writes no log, unless it was asked to run headless.
TEST_F(ProgramsTest, VesperineWithoutADisplaySaysSoUnlessAskedToRunHeadless)
{
    test_support::EnvironmentScope display("DISPLAY", std::nullopt);
    test_support::EnvironmentScope wayland("WAYLAND_DISPLAY", std::nullopt);
    // SDL takes its video driver from this variable, so a headless one set by whoever runs the
    // tests would count as having asked for it, and the refusal would not come.
    test_support::EnvironmentScope driver("SDL_VIDEODRIVER", std::nullopt);
    test_support::EnvironmentScope photos("VESPERINE_PHOTOS", std::nullopt);
    const ProcessRun refused = vesperine({});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err.rfind("vesperine: there is no display here", 0), 0u) << refused.err;
    EXPECT_NE(refused.err.find("vesperine --script FILE"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out, "");
    // This has to be checked before the runs below, which share the home and may write a log
    // there.
    EXPECT_FALSE(fs::exists(home.path() / "Library/Logs"));

    EXPECT_EQ(vesperine({"-h"}).status, 0);

    // A script runs headless; the folders a user looks into are there from
    // the start.
    const fs::path script = home.path() / "settle.txt";
    ASSERT_TRUE(os::writeFileAtomically(script, "settle\n"));
    // The display variables are still unset here, so status 0 shows that a script needs no window.
    const ProcessRun scripted = vesperine({"--script", script.string()});
    EXPECT_EQ(scripted.status, 0) << scripted.err;
    for (const char* folder : {"Photos", "Library/Preferences", "Library/Caches"})
        EXPECT_TRUE(fs::is_directory(home.path() / folder)) << folder;
}

// The sample face with its texture files and expression text, as a bundle.
TEST_F(ProgramsTest, FacedrawDrawsFromTheBundleAndNamesWhatIsMissing)
{
    const fs::path bundle = home.path() / "bundle";
    fs::create_directories(bundle);
    ASSERT_TRUE(runtime::test::writeSampleFace(bundle.string()));
    const std::string package = (bundle / "face.data").string();
    const std::string frame = (home.path() / "f.png").string();
    // Set before the first run and kept to the end of the test, so facedraw finds the texture
    // files without a --resources argument.
    test_support::EnvironmentScope bundleVariable("VESPERINE_BUNDLE", bundle.string());

    const ProcessRun drawn = facedraw({package, "--out", frame});
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_EQ(drawn.out, "frame " + frame + " 320x480\n");
    EXPECT_EQ(drawn.err, "");
    EXPECT_TRUE(fs::exists(frame));
    const ProcessRun verbose = facedraw({package, "--out", frame, "--verbose"});
    EXPECT_EQ(verbose.out, drawn.out);
    EXPECT_TRUE(os::isValidUTF8(verbose.err)) << verbose.err;
    EXPECT_NE(verbose.err.find("at loadFaceModel\n"), std::string::npos) << verbose.err;

    // This file exists and can be read, so the refusal has to come from its content and not from a
    // missing path.
    const std::string photo = test_support::testDataPath("astronaut.png");
    const std::string texture = (bundle / "iris.tga").string();
    const std::string text = (home.path() / "none.txt").string();
    const std::string folder = (home.path() / "none").string();
    // Holds the arguments and not a finished run, as the table in the refusal test does, because
    // these runs must come after the files are removed below.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"not a package", {photo, "--out", frame}, "cannot load the face in " + photo + ": it is not a face package"},
        {"expression text", {package, "--out", frame, "--expressions", text},
            "the expression text " + text + " does not exist"},
        {"resources folder", {package, "--out", frame, "--resources", folder},
            "the resources folder " + folder + " does not exist"},
        {"texture", {package, "--out", frame}, "the texture file " + texture + " is missing"},
    };
    // The runs above have drawn this picture. Unless it goes first, the check that a failed run
    // leaves none would find the old one.
    fs::remove(frame);
    // The texture is missing for every case, not just the last. The earlier cases must still name
    // their own fault, so facedraw has to report a bad package, text or folder ahead of a missing
    // texture.
    fs::remove(texture);
    for (const Case& c : cases) {
        const ProcessRun r = facedraw(c.args);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, "facedraw: " + c.message + "\n") << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_FALSE(fs::exists(frame)) << c.name;
    }
}

} // namespace
