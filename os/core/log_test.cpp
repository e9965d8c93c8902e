#include "os/core/log.h"

#include "os/core/assertion.h"

#include <gtest/gtest.h>
#include <regex>
#include <thread>

namespace os {
namespace {

TEST(Log, WritesOneTimestampedLineWithTheExactText)
{
    testing::internal::CaptureStderr();
    log("%d %d", 320, 480);
    logText("100% done\n");
    std::string written = testing::internal::GetCapturedStderr();
    std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [^\[ ]+\[\d+:\d+\] )");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(written, match, line)) << written;
    EXPECT_EQ(match.position(0), 0);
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
        EXPECT_EQ(inner.lines(), (std::vector<std::string> { "ZUB NUM is 12" }));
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
