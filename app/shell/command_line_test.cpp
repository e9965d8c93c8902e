/*
 * Feeds argument lists to the command-line parser and checks the options it fills in, or the exact
 * text it refuses them with. The first two tests go through parse(), which supplies the program
 * name and gathers the result, the options and the error in one value. Script paths lie in a
 * temporary home, because the parser looks at the disk: a missing file and a folder are refused
 * with different reasons. The last test pins the help text as a whole.
 */
#include "app/shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"

namespace app {
namespace {

struct Parsed {
    bool ok;
    CommandLine line;
    std::string error;
};

// Takes the arguments by value to put the program name in front of them. argv then points into the
// strings of args, so args must not change once the loop has begun. No null pointer closes argv;
// argc alone bounds it, and parse({}) passes 1.
Parsed parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "vesperine");
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    Parsed p;
    p.ok = parseCommandLine(int(argv.size()), argv.data(), p.line, p.error);
    return p;
}

TEST(AppCommandLine, ReadsTheScriptAndHelp)
{
    os::TemporaryHome home;
    const std::string script = (home.path() / "tour.txt").string();
    ASSERT_TRUE(os::writeFileAtomically(script, "tap 160 240\n"));

    for (const std::vector<std::string>& args :
        {std::vector<std::string>{"--script", script}, {"--script=" + script}}) {
        const Parsed p = parse(args);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.line.script, script);
        EXPECT_FALSE(p.line.help);
    }
    EXPECT_FALSE(parse({}).line.script);
    EXPECT_EQ(parse({}).line.scale, 1);
    EXPECT_EQ(parse({"--scale", "2"}).line.scale, 2);
    EXPECT_EQ(parse({"--scale=1"}).line.scale, 1);
    EXPECT_FALSE(parse({}).line.verbose);
    EXPECT_TRUE(parse({"--verbose"}).line.verbose);
    // Help wins over a bad option after it: the same --bogus alone is refused in the next test.
    for (const char* help : {"--help", "-h"}) {
        const Parsed p = parse({help, "--bogus"});
        EXPECT_TRUE(p.ok && p.line.help) << help;
    }
}

TEST(AppCommandLine, RefusesWhatItCannotUseWithTheReason)
{
    os::TemporaryHome home;
    const std::string missing = (home.path() / "missing.txt").string();
    // The error is the whole expected text, so a reworded message needs its row here changed too.
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--bogus=1"}, "unknown option --bogus"},
        {{"extra"}, "unexpected argument extra"},
        {{""}, "unexpected empty argument"},
        {{"--scale", "2", ""}, "unexpected empty argument"},
        {{"--script"}, "--script needs a value (FILE)"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--verbose=1"}, "--verbose takes no value"},
        {{"--scale", "3"}, "--scale takes 1 or 2, not 3"},
        {{"--scale"}, "--scale needs a value (N)"},
        {{"--script", missing}, "cannot read the script " + missing + ": No such file or directory"},
        {{"--script", home.path().string()}, "cannot read the script " + home.path().string() + ": it is a folder"},
        // The reason stays one line whatever the argument holds.
        {{"two\nlines\t\x1b"}, "unexpected argument two\\nlines\\t\\x1b"},
        {{"--scale", "1\n"}, "--scale takes 1 or 2, not 1\\n"},
        {{"--script", missing + "\n"}, "cannot read the script " + missing + "\\n: No such file or directory"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args);
        // EXPECT rather than ASSERT, so the remaining cases still run after a failure.
        EXPECT_FALSE(p.ok) << c.error;
        EXPECT_EQ(p.error, c.error);
    }
}

TEST(AppCommandLine, HelpListsEveryOption)
{
    EXPECT_EQ(commandLineHelp(),
        "usage: vesperine [options]\n"
        "\n"
        "Options:\n"
        "  --help         print this help and exit\n"
        "  --scale N      show the 320 x 480 screen at N pixels per point in the window (1 or 2)\n"
        "  --script FILE  run the automation commands of FILE (taps, drags, typing, "
        "screenshots)\n"
        "  --verbose      show every line of the log on standard error, not only warnings\n"
        "\n"
        "The log goes to vesperine.log in $XDG_STATE_HOME/vesperine (~/.local/state/vesperine),\n"
        "or in Library/Logs of $VESPERINE_HOME when that is set.\n");
}

} // namespace
} // namespace app
