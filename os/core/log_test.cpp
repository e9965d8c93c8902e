/*
 * Runs the log against real descriptors and files: standard error is captured, log files are made
 * in scratch directories, and the results are read back as text. The log file is state of the
 * whole process, so each test that opens one closes it again before it reads the file or ends.
 * Closing also waits for the thread that carries standard output, which is why printed lines can
 * be checked right after it. The last tests turn to failed assertions: recorded, logged or fatal.
 */
#include "os/core/log.h"

#include "os/core/assertion.h"
#include "tests/support/ScratchDirectory.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace os {
namespace {

TEST(Log, WritesOneTimestampedLineWithTheExactText)
{
    testing::internal::CaptureStderr();
    log("%d %d", 320, 480);
    // The text brings its own newline, so the count of two below also shows that no second one is
    // added.
    logText("100% done\n");
    std::string written = testing::internal::GetCapturedStderr();
    regex_t line;
    ASSERT_EQ(
        regcomp(&line, "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} [^[ ]+\\[[0-9]+:[0-9]+\\] ",
            REG_EXTENDED | REG_NOSUB),
        0);
    // The pattern is compiled without REG_NEWLINE, so "^" matches only at the start of the text
    // and this checks the first line's prefix.
    EXPECT_EQ(regexec(&line, written.c_str(), 0, nullptr, 0), 0) << written;
    regfree(&line);
    EXPECT_NE(written.find("] 320 480\n"), std::string::npos) << written;
    EXPECT_NE(written.find("] 100% done\n"), std::string::npos) << written;
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2);
}

TEST(Log, SecretsInUrlsAndFormsNeverReachTheLog)
{
    LogCapture capture;
    testing::internal::CaptureStderr();
    logText("upload failed: {\"failingURL\": \"http://h/me?caption=Fear&access_token=AT1\"} next");
    log("URL %s", "snvesperine://authorize#access_token=AT2&expires_in=0");
    logText("zipcode=123&Password=PW3");
    std::string written = testing::internal::GetCapturedStderr();
    for (const char* secret : {"AT1", "AT2", "PW3"})
        EXPECT_EQ(written.find(secret), std::string::npos) << written;
    // Captures get the text after the secrets are cut, so they show the same replacement as the
    // log; the other fields, such as caption and zipcode, stay.
    EXPECT_EQ(capture.lines(),
        (std::vector<std::string>{
            "upload failed: {\"failingURL\": \"http://h/me?caption=Fear&access_token=_snip_\"} next",
            "URL snvesperine://authorize#access_token=_snip_&expires_in=0", "zipcode=123&Password=_snip_"}));
}

TEST(Log, CaptureSeesLinesOfEveryThread)
{
    LogCapture outer;
    {
        LogCapture inner;
        // Joining first makes sure the line has been captured before it is compared; its newline
        // is dropped on the way.
        std::thread([] { log("ZUB NUM is %d\n", 12); }).join();
        EXPECT_EQ(inner.lines(), (std::vector<std::string>{"ZUB NUM is 12"}));
    }
    // Captures are filled whatever the level, and the inner one is gone by now, so only the outer
    // one sees this line.
    logDebug("I m awake!");
    EXPECT_TRUE(outer.contains("ZUB NUM is 12"));
    EXPECT_TRUE(outer.contains("I m awake!"));
}

std::string contentOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// With a log file open, the lines go into it (as readable UTF-8) and the
// terminal gets warnings only; debug lines and the progress the process
// prints are kept only in a verbose run, which also shows every line on the
// terminal. A printed line that reports a failure is always kept.
TEST(Log, ALogFileTakesEachLineAtItsLevel)
{
    test_support::ScratchDirectory home;
    const auto path = std::filesystem::path(home.path()) / "Logs/vesperine.log";
    for (bool verbose : {false, true}) {
        // The log opens its file for appending, so the quiet run's lines would otherwise still be
        // there for the verbose run's checks.
        std::filesystem::remove(path);
        testing::internal::CaptureStderr();
        std::string error;
        ASSERT_TRUE(openLogFile(path, {.rotateAtBytes = 1u << 20, .everythingOnStandardError = verbose}, error))
            << error;
        logDebug("eye in num = %d", 14);
        log("skin item in %s cannot be read", "skin00003");
        logWarning("cannot write %s", "Documents");
        // A verbose run leaves standard output alone, so printed lines would not reach the file;
        // the last two rows below expect none.
        if (!verbose) {
            // Only the second line contains a failure word, so the first is dropped as a debug
            // line. The two leading bytes are not valid UTF-8 and must arrive in the file as a
            // readable character.
            std::printf("maxdp is 1\n\x81\x9B error opening zm.data\n");
            std::fflush(stdout);
        }
        closeLogFile();
        const std::string terminal = testing::internal::GetCapturedStderr();
        const std::string file = contentOf(path);
        struct Case {
            const char* text;
            bool inFile;
            bool onTerminal;
        } cases[] = {
            {"] eye in num = 14\n", verbose, verbose},
            {"] skin item in skin00003 cannot be read\n", true, verbose},
            {"] cannot write Documents\n", true, true},
            {"maxdp is 1\n", false, false},
            {"\xE2\x97\x8B error opening zm.data\n", !verbose, false},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(file.find(c.text) != std::string::npos, c.inFile) << c.text << (verbose ? " (verbose)" : "");
            EXPECT_EQ(terminal.find(c.text) != std::string::npos, c.onTerminal)
                << c.text << (verbose ? " (verbose)" : "");
        }
    }

    // Closed again: lines, debug lines too, go to standard error as before.
    testing::internal::CaptureStderr();
    log("after");
    logDebug("and more");
    const std::string terminal = testing::internal::GetCapturedStderr();
    EXPECT_NE(terminal.find("] after\n"), std::string::npos);
    EXPECT_NE(terminal.find("] and more\n"), std::string::npos);
}

TEST(Log, AFullLogFileIsRotatedAndNothingIsLost)
{
    test_support::ScratchDirectory home;
    const auto path = std::filesystem::path(home.path()) / "vesperine.log";
    std::string error;
    ASSERT_TRUE(openLogFile(path, {.rotateAtBytes = 2000, .everythingOnStandardError = true}, error)) << error;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 60; ++i)
        log("line %02d of a log that fills its file", i);
    testing::internal::GetCapturedStderr();
    closeLogFile();
    std::filesystem::path older = path;
    older += ".1";
    const std::string newest = contentOf(path);
    const std::string previous = contentOf(older);
    // The size is checked before each write, so a file may pass 2000 bytes, but by no more than
    // one line; 2200 leaves room for that line.
    EXPECT_LT(newest.size(), 2200u);
    EXPECT_GE(previous.size(), 2000u);
    EXPECT_LT(previous.size(), 2200u);
    // The last lines are all there, in order, across the two files.
    const std::string both = previous + newest;
    size_t at = 0;
    for (int i = 60 - int(std::count(both.begin(), both.end(), '\n')); i < 60; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "] line %02d of", i);
        at = both.find(text, at);
        ASSERT_NE(at, std::string::npos) << text;
    }
    EXPECT_NE(newest.find("] line 59 of"), std::string::npos);
}

// A program started while the log takes standard output gets the real
// standard output, not the log's pipe: closing the log does not wait for it
// (a web engine's network process runs as long as the application).
TEST(Log, ClosingTheLogWaitsForNoProgramItStarted)
{
    test_support::ScratchDirectory home;
    const auto path = std::filesystem::path(home.path()) / "vesperine.log";
    // The link names what descriptor 1 points at before the log takes standard output, for
    // comparison with the started program's.
    const std::string standardOutput = std::filesystem::read_symlink("/proc/self/fd/1").string();
    std::string error;
    ASSERT_TRUE(openLogFile(path, {}, error)) << error;
    // The word "error" in both printed lines matters: without a failure word, a quiet run would
    // drop them as debug lines.
    std::printf("error printed before the program\n");
    const char* argv[] = {"sleep", "20", nullptr};
    pid_t program = 0;
    ASSERT_EQ(posix_spawn(&program, "/bin/sleep", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
    std::printf("error printed while it runs\n");

    closeLogFile();
    EXPECT_EQ(kill(program, 0), 0) << "the log waited for the program to end";
    const std::string file = contentOf(path);
    EXPECT_NE(file.find("error printed before the program\n"), std::string::npos) << file;
    EXPECT_NE(file.find("error printed while it runs\n"), std::string::npos) << file;
    // The log swaps the C library's stdout and leaves descriptor 1 alone, so the program inherits
    // the same target as before.
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(program) + "/fd/1").string(), standardOutput);
    // Ends the program now instead of after its 20 seconds, and waitpid then reaps it.
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
}

TEST(Log, AFileThatCannotBeOpenedIsSaidSoAndLinesStayOnTheTerminal)
{
    test_support::ScratchDirectory home;
    const auto blocker = std::filesystem::path(home.path()) / "Logs";
    // The temporary stream closes at the end of the statement and leaves a plain file named
    // "Logs", so neither the folder nor a log file below it can be made.
    std::ofstream(blocker) << "a file where the folder should be";
    std::string error;
    EXPECT_FALSE(openLogFile(blocker / "vesperine.log", {}, error));
    // A find limited to position 0 tests for a prefix; the system's error text after it is left
    // open.
    EXPECT_EQ(error.rfind("cannot open the log file " + (blocker / "vesperine.log").string() + ": ", 0), 0u) << error;
    testing::internal::CaptureStderr();
    log("still here");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("] still here\n"), std::string::npos);
}

TEST(Assertion, NamesFunctionAndExpression)
{
    AssertionCapture capture;
    int side = 3;
    // With side at 3 both halves are false. The checks below rely on execution going on past the
    // failed assertion.
    OS_ASSERT(side == 0 || side == 1);
    ASSERT_EQ(capture.failures().size(), 1u);
    AssertionFailure failure = capture.failures()[0];
    EXPECT_EQ(failure.expression, "side == 0 || side == 1");
    EXPECT_EQ(failure.function, "TestBody");
    EXPECT_NE(failure.message().find("Assertion failed: (side == 0 || side == 1), function TestBody, file "),
        std::string::npos);
}

TEST(Assertion, LogAndContinueReturnsToTheCaller)
{
    setAssertionMode(AssertionMode::LogAndContinue);
    testing::internal::CaptureStderr();
    OS_ASSERT(1 + 1 == 3);
    std::string written = testing::internal::GetCapturedStderr();
    // Abort is put back before the check, so the changed mode is not left behind for other tests.
    setAssertionMode(AssertionMode::Abort);
    EXPECT_NE(written.find("Assertion failed: (1 + 1 == 3)"), std::string::npos);
}

TEST(AssertionDeathTest, AbortsByDefault)
{
    // The statement runs in a child process, so the abort does not end the test run. The expected
    // text is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(OS_ASSERT(false && "broken"), "Assertion failed: \\(false && \"broken\"\\), function TestBody");
}

}
}
