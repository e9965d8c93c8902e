#include "os/core/log.h"

#include "os/core/assertion.h"

#include <gtest/gtest.h>
#include <regex.h>
#include <thread>

namespace os {
namespace {

TEST(Log, WritesOneTimestampedLineWithTheExactText)
{
    testing::internal::CaptureStderr();
    log("%d %d", 320, 480);
    logText("100% done\n");
    std::string written = testing::internal::GetCapturedStderr();
    regex_t line;
    ASSERT_EQ(
        regcomp(&line, "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} [^[ ]+\\[[0-9]+:[0-9]+\\] ",
            REG_EXTENDED | REG_NOSUB),
        0);
    EXPECT_EQ(regexec(&line, written.c_str(), 0, nullptr, 0), 0) << written;
    regfree(&line);
    EXPECT_NE(written.find("] 320 480\n"), std::string::npos) << written;
    EXPECT_NE(written.find("] 100% done\n"), std::string::npos) << written;
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2);
}

TEST(Log, CaptureSeesLinesOfEveryThread)
{
    LogCapture outer;
    {
        LogCapture inner;
        std::thread([] { log("ZUB NUM is %d\n", 12); }).join();
        EXPECT_EQ(inner.lines(), (std::vector<std::string>{"ZUB NUM is 12"}));
    }
    logText("I m awake!");
    EXPECT_TRUE(outer.contains("ZUB NUM is 12"));
    EXPECT_TRUE(outer.contains("I m awake!"));
}

TEST(Assertion, NamesFunctionAndExpression)
{
    AssertionCapture capture;
    int side = 3;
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
    setAssertionMode(AssertionMode::Abort);
    EXPECT_NE(written.find("Assertion failed: (1 + 1 == 3)"), std::string::npos);
}

TEST(AssertionDeathTest, AbortsByDefault)
{
    EXPECT_DEATH(OS_ASSERT(false && "broken"), "Assertion failed: \\(false && \"broken\"\\), function TestBody");
}

}
}
