// The application ended by SIGINT (Ctrl+C in its terminal) and by SIGTERM
// while it waits with nothing to do: headless, and in a window on an X
// server (the test e2e.TerminationSignalsUnderXvfb; without a display the
// window's cases are skipped). It ends through its own quit, with the exit
// status a shell expects, and leaves its state files whole.

#include "os/data/TemporaryHome.h"
#include "os/data/property_list.h"
#include "tests/real_window.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Process.h"
#include "tests/support/environment.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

namespace fs = std::filesystem;
using test_support::EnvironmentScope;

using test_support::waitFor;

struct Case {
    const char* name;
    bool window;
    int signal;
};

class TerminationSignal : public ::testing::TestWithParam<Case> {
protected:
    TerminationSignal()
    {
        fs::create_directories(home.path() / "Photos");
        fs::copy_file(test_support::testDataPath("astronaut.png"), home.path() / "Photos" / "astronaut.png");
    }

    std::string log() const { return test_support::contentOf(home.path() / "stderr"); }

    os::TemporaryHome home;
    test_support::UserEnvironment user;
};

TEST_P(TerminationSignal, AnIdleApplicationEndsAtOnceThroughItsQuit)
{
    const Case& c = GetParam();
    if (c.window && (!std::getenv("DISPLAY") || !std::getenv("VESPERINE_EXPECT_WINDOW")))
        GTEST_SKIP() << "no X server: the headless cases stand for these";
    EnvironmentScope driver{"SDL_VIDEODRIVER", c.window ? "x11" : "offscreen"};
    test_support::Process program(home.path(), VESPERINE_APP, {"--verbose"}, home.path());
    ASSERT_TRUE(program.started());

    // Launched and active, the first launch's alert waiting for a tap:
    // nothing wakes the run loop from here on but the signal.
    ASSERT_TRUE(waitFor([&] { return log().find("] I m awake!") != std::string::npos; }, 60)) << log();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(program.running()) << log();

    program.signal(c.signal);
    EXPECT_TRUE(waitFor([&] { return !program.running(); }, 10)) << "still running 10 s after " << strsignal(c.signal);
    const test_support::ProcessRun run = program.wait();
    EXPECT_EQ(run.signal, 0) << "ended by the signal's default action, not through its quit";
    EXPECT_EQ(run.status, 128 + c.signal);
    EXPECT_NE(run.err.find("] I m Vanishing!!"), std::string::npos) << "the delegate heard nothing";

    int stateFiles = 0;
    for (const char* folder : {"Documents", "Library"}) {
        for (const auto& entry : fs::recursive_directory_iterator(home.path() / folder)) {
            if (entry.path().extension() != ".plist")
                continue;
            ++stateFiles;
            EXPECT_TRUE(os::readPropertyList(entry.path())) << entry.path() << " does not load";
        }
    }
    EXPECT_GT(stateFiles, 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignal,
    ::testing::Values(Case{"HeadlessSigint", false, SIGINT}, Case{"HeadlessSigterm", false, SIGTERM},
        Case{"WindowSigint", true, SIGINT}, Case{"WindowSigterm", true, SIGTERM}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Once a sign-in page was opened, the web engine runs processes of its own
// beside the application; closing the window, or SIGTERM, still ends the
// application at once (its log taking standard output, as without
// --verbose).
struct EndingCase {
    const char* name;
    int signal; // 0: the window is closed
};

class EndingAfterSignIn : public ::testing::TestWithParam<EndingCase> {
protected:
    std::string log() const { return test_support::contentOf(home.path() / "stderr"); }

    os::TemporaryHome home;
    test_support::UserEnvironment user;
    test_support::LoopbackServer server;
};

TEST_P(EndingAfterSignIn, TheApplicationIsGoneWithinTwoSeconds)
{
    using namespace e2e::real_window;
    if (!std::getenv("DISPLAY") || !std::getenv("VESPERINE_EXPECT_WINDOW"))
        GTEST_SKIP() << "the sign-in page and the window need an X server";
    const EndingCase& c = GetParam();
    server.on("GET", "/dialog/oauth",
        test_support::Reply::text(200, "<body style='background:rgb(40,160,90)'>Log in</body>", "text/html"));
    EnvironmentScope x11{"SDL_VIDEODRIVER", "x11"};
    EnvironmentScope dialogs{"VESPERINE_SOCIAL_DIALOG_URL", server.url("/dialog/")};
    EnvironmentScope accessibility{"NO_AT_BRIDGE", "1"};
    test_support::Process program(home.path(), VESPERINE_APP, {}, home.path());
    ASSERT_TRUE(program.started());
    const unsigned long window = findWindow();
    ASSERT_NE(window, 0u) << log();

    // The first launch's alert, New Face, Web Album: the album's login page.
    ASSERT_TRUE(waitFor([&] { return grab(window).at(160, 275)[2] > 0; }, 30)) << "the window stayed black";
    still(window);
    clickAndSettle(window, 160, 275);
    clickAndSettle(window, 160, 301);
    ASSERT_TRUE(click(window, 264, 380));
    ASSERT_TRUE(waitFor(
        [&] {
            const uint8_t* page = grab(window).at(160, 300);
            return page[0] == 40 && page[1] == 160 && page[2] == 90;
        },
        60))
        << "the login page did not show";

    if (c.signal)
        program.signal(c.signal);
    else
        ASSERT_TRUE(closeWindow(window));
    EXPECT_TRUE(waitFor([&] { return !program.running(); }, 2))
        << "still running 2 s after " << (c.signal ? strsignal(c.signal) : "closing the window");
    if (program.running())
        return;
    const test_support::ProcessRun run = program.wait();
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, c.signal ? 128 + c.signal : 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingAfterSignIn,
    ::testing::Values(EndingCase{"WindowClosed", 0}, EndingCase{"Sigterm", SIGTERM}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

} // namespace
