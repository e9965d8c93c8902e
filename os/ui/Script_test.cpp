/*
 * Checks how script text becomes commands or error messages, and what those commands do when run.
 * The Script tests call the parser alone and compare its fields and messages. The ScriptRun tests
 * take a driver and a window from the UiTest fixture, parse a short script and run it against
 * alerts, buttons and views they set up. The waiting tests also start threads or timers, and
 * compare now() before and after to tell real time from clock time.
 */
#include "os/ui/Script.h"

#include "os/core/Clock.h"
#include "os/core/Thread.h"
#include "os/core/Timer.h"
#include "os/core/pending_work.h"
#include "os/ui/AlertView.h"
#include "os/ui/Button.h"
#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace os {
namespace {

// Each kind of command appears at least once, some both with and without their optional number.
// The entries are then picked out by index, so a line added in the middle shifts the indices
// below.
TEST(Script, ParsesEveryCommand)
{
    std::string error;
    auto script = Script::parse("tap 10 20\n"
                                "  # a comment\n"
                                "drag 1 2 3 4\n"
                                "drag 1 2 3 4 0.5\n"
                                "pinch 1 2 3 4 5 6 7 8 1\n"
                                "type hello # not a comment\n"
                                "key return\n"
                                "alert-button 1\n"
                                "advance 0.25\n"
                                "settle\n"
                                "wait-background\n"
                                "wait-background 5\n"
                                "wait-enabled 88 455\n"
                                "screenshot out/shot one.png\n"
                                "resign-active\n"
                                "become-active\n"
                                "open-url vesperine://x\r\n"
                                "draw-every-frame\n"
                                "wait-colour 160 455 230 120 20\n"
                                "wait-colour 1 2 0 255 9 30\n",
        "s", &error);
    ASSERT_TRUE(script) << error;
    auto& c = script->commands();
    // Twenty lines, one of them a comment, leave 19 commands.
    ASSERT_EQ(c.size(), 19u);
    EXPECT_EQ(c[0].kind, ScriptCommand::Kind::Tap);
    EXPECT_EQ(c[0].numbers, (std::vector<double>{10, 20}));
    EXPECT_EQ(c[1].line, 3);
    // A # starts a comment only at the front of a line; here it is part of the text to type.
    EXPECT_EQ(c[4].text, "hello # not a comment");
    EXPECT_EQ(c[9].kind, ScriptCommand::Kind::WaitBackground);
    // The parser stores no default. An empty list tells Script::run to use its own 60 seconds.
    EXPECT_TRUE(c[9].numbers.empty());
    EXPECT_EQ(c[10].numbers, std::vector<double>{5});
    EXPECT_EQ(c[11].kind, ScriptCommand::Kind::WaitEnabled);
    EXPECT_EQ(c[11].numbers, (std::vector<double>{88, 455}));
    // The path keeps its inner blank, as the rest of the line is not split into words.
    EXPECT_EQ(c[12].text, "out/shot one.png");
    // The source line ends in \r\n, and the \r must not end up in the URL.
    EXPECT_EQ(c[15].text, "vesperine://x");
    EXPECT_EQ(c[16].kind, ScriptCommand::Kind::DrawEveryFrame);
    EXPECT_EQ(c[17].kind, ScriptCommand::Kind::WaitColour);
    EXPECT_EQ(c[17].numbers, (std::vector<double>{160, 455, 230, 120, 20}));
    // The sixth number is the time, after two coordinates and three channels.
    EXPECT_EQ(c[18].numbers, (std::vector<double>{1, 2, 0, 255, 9, 30}));

    // The ends of every range are taken.
    EXPECT_TRUE(Script::parse("advance 86400\nalert-button 99\ntap -10000 10000\ndrag 0 0 1 1 60\n"
                              "pinch 0 0 1 1 2 2 3 3 60\nwait-background 3600\nwait-enabled 1 1 60\n"
                              "wait-colour -10000 10000 0 255 0 3600\n",
        "s", &error))
        << error;
}

TEST(Script, ABadLineIsReportedWithItsNumber)
{
    // Messages are compared in full, so a change to a usage text or a range in the parser has to
    // be made here too. Two of the big numbers fail differently: 1e999 overflows a double and is
    // "not a number", while 1e300 is a finite double and fails the range check. 4294967296 is 2 to
    // the power 32, too big for the 32-bit int a button index is cast to, and so has to be refused
    // before that cast.
    struct Case {
        const char* source;
        const char* error;
    } cases[] = {
        {"tap 1 2\ntapp 3 4\n", "s:2: unknown command 'tapp'"},
        {"tap 1\n", "s:1: usage: tap X Y"},
        {"\n\ntap 1 two\n", "s:3: 'two' is not a number (usage: tap X Y)"},
        {"drag 1 2 3 4 5 6\n", "s:1: usage: drag X1 Y1 X2 Y2 [SECONDS]"},
        {"advance -1\n", "s:1: '-1' is out of range: advance takes from 0 to 86400 seconds (usage: advance SECONDS)"},
        {"wait-background -1\n",
            "s:1: '-1' is out of range: wait-background takes from 0 to 3600 seconds (usage: wait-background "
            "[SECONDS])"},
        {"wait-background 1 2\n", "s:1: usage: wait-background [SECONDS]"},
        {"alert-button 1.5\n",
            "s:1: '1.5' is out of range: alert-button takes whole numbers from 0 to 99 as a button index (usage: "
            "alert-button INDEX)"},
        {"key escape\n", "s:1: key takes return or backspace, not 'escape'"},
        {"type\n", "s:1: type needs the text to type"},
        {"screenshot   \n", "s:1: screenshot needs a file path"},
        {"tap 1e999 2\n", "s:1: '1e999' is not a number (usage: tap X Y)"},
        // Numbers that would never finish, or not convert: the whole script
        // is refused before anything runs.
        {"settle\nadvance 1e7\n",
            "s:2: '1e7' is out of range: advance takes from 0 to 86400 seconds (usage: advance SECONDS)"},
        {"drag 0 0 10 10 1e9\n",
            "s:1: '1e9' is out of range: drag takes from 0 to 60 seconds (usage: drag X1 Y1 X2 Y2 [SECONDS])"},
        {"pinch 0 0 1 1 2 2 3 3 -0.5\n",
            "s:1: '-0.5' is out of range: pinch takes from 0 to 60 seconds (usage: pinch AX1 AY1 BX1 BY1 AX2 AY2 "
            "BX2 BY2 [SECONDS])"},
        {"alert-button 4294967296\n",
            "s:1: '4294967296' is out of range: alert-button takes whole numbers from 0 to 99 as a button index "
            "(usage: alert-button INDEX)"},
        {"wait-background 1e12\n",
            "s:1: '1e12' is out of range: wait-background takes from 0 to 3600 seconds (usage: wait-background "
            "[SECONDS])"},
        {"tap 160 1e300\n", "s:1: '1e300' is out of range: tap takes from -10000 to 10000 points (usage: tap X Y)"},
        {"wait-colour 1 2 3 4\n", "s:1: usage: wait-colour X Y RED GREEN BLUE [SECONDS]"},
        {"wait-colour 1 2 256 0 0\n",
            "s:1: '256' is out of range: wait-colour takes whole numbers from 0 to 255 as a colour channel (usage: "
            "wait-colour X Y RED GREEN BLUE [SECONDS])"},
        {"wait-colour 1 2 0 0.5 0\n",
            "s:1: '0.5' is out of range: wait-colour takes whole numbers from 0 to 255 as a colour channel (usage: "
            "wait-colour X Y RED GREEN BLUE [SECONDS])"},
        {"wait-colour 1 2 0 0 0 4000\n",
            "s:1: '4000' is out of range: wait-colour takes from 0 to 3600 seconds (usage: wait-colour X Y RED GREEN "
            "BLUE [SECONDS])"},
        {"drag -20000 0 10 10\n",
            "s:1: '-20000' is out of range: drag takes from -10000 to 10000 points (usage: drag X1 Y1 X2 Y2 "
            "[SECONDS])"},
    };
    for (auto& c : cases) {
        // A fresh string for each case, so a message left by the one before cannot satisfy the
        // comparison.
        std::string error;
        EXPECT_FALSE(Script::parse(c.source, "s", &error)) << c.source;
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    EXPECT_FALSE(Script::load("/nonexistent/script.txt", &error));
    // A file that cannot be read has no line to name, so the path stands alone. The read error's
    // own words follow and are not compared.
    EXPECT_NE(error.find("/nonexistent/script.txt: cannot read the script"), std::string::npos) << error;
}

using ScriptRun = test::UiTest;

TEST_F(ScriptRun, AFailingCommandStopsTheScriptWithItsLine)
{
    std::string error;
    auto script = Script::parse("settle\nalert-button 0\ntap 1 1\n", "run.txt", &error);
    ASSERT_TRUE(script);
    EXPECT_FALSE(script->run(driver, &error));
    EXPECT_EQ(error, "run.txt:2: no alert or action sheet with a button 0");

    script = Script::parse("type abc\n", "run.txt", &error);
    EXPECT_FALSE(script->run(driver, &error));
    // The test has made nothing first responder, so there is nobody to take the text.
    EXPECT_EQ(error, "run.txt:1: nothing takes typed text (no first responder)");

    script = Script::parse("screenshot /nonexistent/dir/x.png\n", "run.txt", &error);
    EXPECT_FALSE(script->run(driver, &error));
    // rfind with position 0 tests for a prefix; the reason after it comes from the write error and
    // is left open.
    EXPECT_EQ(error.rfind("run.txt:1: cannot write /nonexistent/dir/x.png: ", 0), 0u) << error;
}

TEST_F(ScriptRun, AScriptPressesAlertButtonsAdvancesTimeAndSavesScreenshots)
{
    // Keeps every index it is told, so the comparison with {1} below also shows that the alert was
    // dismissed exactly once.
    struct Delegate : AlertViewDelegate {
        std::vector<int> dismissed;
        void alertViewDidDismissWithButtonIndex(AlertView&, int index) override { dismissed.push_back(index); }
    } delegate;
    auto alert =
        std::make_shared<AlertView>("", "Delete this face ?", &delegate, "Cancel", std::vector<std::string>{"Yes"});
    alert->show();
    auto path = std::filesystem::temp_directory_path() / "vesperine_script_shot.png";
    // A picture left by an earlier run would otherwise pass for the one this script has to write.
    std::filesystem::remove(path);
    std::string error;
    auto script = Script::parse("advance 0.5\nalert-button 1\nscreenshot " + path.string() + "\n", "a.txt", &error);
    ASSERT_TRUE(script) << error;
    ASSERT_TRUE(script->run(driver, &error)) << error;
    EXPECT_EQ(delegate.dismissed, std::vector<int>{1});
    auto shot = Image::fromFile(path.string());
    ASSERT_TRUE(shot);
    // One pixel for each point of the 320 x 480 screen.
    EXPECT_EQ(shot->pixelWidth(), 320);
    EXPECT_EQ(shot->pixelHeight(), 480);
    std::filesystem::remove(path);
}

TEST_F(ScriptRun, WaitBackgroundWaitsForTheWorkOfOtherThreadsAndWhatItStarts)
{
    // A worker hands its result to the main thread, which starts a second
    // worker; the wait ends only once the second one's result has run, and
    // the virtual clock has not moved meanwhile.
    std::vector<std::string> ran;
    const Date start = now();
    auto startWorker = [&](std::string name, std::function<void()> then) {
        // beginPendingWork() is called as the closure is made, on the calling thread, so the work
        // is already pending before the new thread gets to run. The closure carries the result
        // along for as long as it exists.
        detachThread([&ran, name, then, work = beginPendingWork()] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            performOnMainThread(
                [&ran, name, then] {
                    // ran is changed only in tasks on the main thread, the thread that also runs
                    // the test, so it needs no lock.
                    ran.push_back(name);
                    // The second worker is given nullptr, which makes an empty std::function;
                    // calling that would throw.
                    if (then)
                        then();
                },
                false);
        });
    };
    // The second worker starts only when the first one's result runs, so a wait that ended with
    // the first thread would leave "second" out of ran. The inner lambda holds startWorker by
    // reference, and the wait below keeps it in scope until then.
    startWorker("first", [&] { startWorker("second", nullptr); });
    std::string error;
    auto script = Script::parse("wait-background 20\n", "w.txt", &error);
    ASSERT_TRUE(script->run(driver, &error)) << error;
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    // Exactly 0, although the two sleeps in a row take at least 60 ms of real time.
    EXPECT_EQ(now().timeIntervalSince(start), 0);

    // Work that never ends fails the command after its time.
    auto stuck = beginPendingWork();
    // stuck stays in scope to the end of the test, so the work is pending for the whole 0.05 s.
    script = Script::parse("wait-background 0.05\n", "w.txt", &error);
    EXPECT_FALSE(script->run(driver, &error));
    EXPECT_EQ(error, "w.txt:1: the work of other threads did not end within 0.05 s");
}

TEST_F(ScriptRun, WaitEnabledMovesTheClockUntilTheControlUnderThePointIsEnabled)
{
    // A disabled button with a label of its own over it, enabled half a
    // second on: the wait ends on the frame it is, whichever of the two the
    // point hits.
    auto button = std::make_shared<Button>(Rect{40, 400, 100, 50});
    button->setEnabled(false);
    // Placed inside the button, it covers x 50 to 90 and y 410 to 430 of the window, so the point
    // (60, 420) lies on both views.
    button->addSubview(std::make_shared<View>(Rect{10, 10, 40, 20}));
    window().addSubview(button);
    // Due at 0.5 s of clock time, which passes only because the command moves the clock on.
    auto timer = Timer::scheduled(0.5, false, [&](Timer&) { button->setEnabled(true); });
    const Date start = now();
    std::string error;
    auto script = Script::parse("wait-enabled 60 420 5\n", "e.txt", &error);
    ASSERT_TRUE(script->run(driver, &error)) << error;
    EXPECT_TRUE(button->isEnabled());
    EXPECT_GE(now().timeIntervalSince(start), 0.5);
    // The margin of 0.1 s leaves room for the frame on which the timer fires, yet is far below the
    // command's limit of 5 s.
    EXPECT_LT(now().timeIntervalSince(start), 0.6);

    // A control that stays disabled, or no control under the point, fails
    // the command after its time.
    button->setEnabled(false);
    // The first point is on the button, now disabled again; the second is outside it, where the
    // test has put no control.
    for (const char* source : {"wait-enabled 60 420 0.2\n", "wait-enabled 5 5 0.2\n"}) {
        script = Script::parse(source, "e.txt", &error);
        EXPECT_FALSE(script->run(driver, &error)) << source;
    }
    // Each failing run replaces the text, so this is the message of the second script.
    EXPECT_EQ(error, "e.txt:1: no enabled control at 5, 5 within 0.2 s");
}

TEST_F(ScriptRun, WaitColourRunsTheLoopUntilTheScreenShowsTheColourThere)
{
    // A picture drawn elsewhere in its own time: another thread hands the
    // main thread the colour of a view 30 ms of real time on. The wait ends
    // once the screen shows it under the point, the clock standing still.
    auto view = std::make_shared<View>(Rect{0, 400, 320, 80});
    // White at first, so the wait cannot succeed before the other thread's colour has arrived.
    view->setBackgroundColor(Color{1, 1, 1, 1});
    window().addSubview(view);
    // The thread and its task each hold a shared pointer, so the view exists until the colour has
    // been set.
    detachThread([view] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        performOnMainThread(
            [view] {
                // Channels are fractions of 255, so that the screen shows exactly the bytes 230,
                // 120 and 20 the script asks for.
                view->setBackgroundColor(Color{230 / 255.0, 120 / 255.0, 20 / 255.0, 1});
            },
            false);
    });
    const Date start = now();
    std::string error;
    auto script = Script::parse("wait-colour 160 455 230 120 20 20\n", "c.txt", &error);
    ASSERT_TRUE(script->run(driver, &error)) << error;
    // Reads the pixel again from a new screenshot, independently of what the command reported.
    EXPECT_EQ(test::pixelAt(*driver.screenshot(), 160, 455), (test::Rgba{230, 120, 20, 255}));
    // The wait took real time for the 30 ms sleep, but the clock must not have moved.
    EXPECT_EQ(now().timeIntervalSince(start), 0);

    // A colour that does not show there (a neighbouring one, the view's own
    // one elsewhere, a point off the screen) fails after its time.
    for (const char* source : {"wait-colour 160 455 230 120 21 0.05\n", "wait-colour 160 100 230 120 20 0.05\n",
             "wait-colour 160 900 230 120 20 0.05\n"}) {
        // Blue 21 against 20 shows that a difference of one is no match. The view starts at y 400,
        // so y 100 is above it, and y 900 is below the 480 points of the screen though within the
        // range the parser accepts.
        script = Script::parse(source, "c.txt", &error);
        EXPECT_FALSE(script->run(driver, &error)) << source;
    }
    EXPECT_EQ(error, "c.txt:1: the screen did not show 230 120 20 at 160, 900 within 0.05 s");
}

} // namespace
} // namespace os
