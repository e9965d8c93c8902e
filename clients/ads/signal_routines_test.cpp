/*
 * Compares encoded text and formatted frames with exact strings, feeds acceleration samples
 * through the shared accelerometer and the main run loop, and answers reachability queries from a
 * replaced evaluator. The accelerometer and the evaluator are shared by the whole process, so the
 * tests that touch them clean up before the next one runs. The tests of real stacks check only the
 * shape of the lines and a few names that the C library provides.
 */
#include "clients/ads/signal_routines.h"

#include "os/core/RunLoop.h"
#include "os/services/Accelerometer.h"
#include "os/services/NetworkReachability.h"
#include "tests/support/whole_match.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

TEST(SignalRoutines, WebSafeBase64WithoutPadding)
{
    struct Case {
        std::vector<uint8_t> bytes;
        const char* text;
    };
    // The last case needs both special characters: 0xfb 0xff splits into the six-bit groups 62, 63
    // and 60, which are "-", "_" and "8". The one-byte case shows the two "=" signs left out.
    const Case cases[] = {
        {{}, ""},
        {{'a'}, "YQ"},
        {{'a', 'b', 'c'}, "YWJj"},
        {{0xfb, 0xff}, "-_8"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(websafeBase64Unpadded(c.bytes), c.text);
}

// A delegate that was there before the collector took over.
class RecordingDelegate : public os::AccelerometerDelegate {
public:
    void accelerometerDidAccelerate(os::Accelerometer&, const os::Acceleration& acceleration) override
    {
        samples.push_back(acceleration);
    }
    std::vector<os::Acceleration> samples;
};

class AccelerometerSignals : public ::testing::Test {
protected:
    void TearDown() override { AdkGestureUtil::resetForTesting(); }

    // The wait compares whole seconds, so successive samples need timestamps that differ in their
    // integer part. Otherwise the condition would already hold for the previous sample and the
    // wait would end too early.
    void feedAndWait(const os::Acceleration& sample)
    {
        os::Accelerometer::shared().feed(sample);
        // Delivered on the main run loop: one sample at a time.
        os::RunLoop::main()->runUntilCondition(
            [&] { return lastAccelerationSample().timestamp == int32_t(sample.timestamp); }, 5);
    }
};

TEST_F(AccelerometerSignals, KeepsTheLastSampleAndServesTheEarlierDelegate)
{
    auto earlier = std::make_unique<RecordingDelegate>();
    // Installed before the first read, so that the collector finds a delegate in place when it
    // takes over.
    os::Accelerometer::shared().setDelegate(earlier.get());
    EXPECT_EQ(lastAccelerationSample(), AdkAccelerationSample{}) << "all 0 before the first sample";
    EXPECT_NE(os::Accelerometer::shared().delegate(), earlier.get()) << "the collector took over";

    struct Case {
        os::Acceleration sample;
        AdkAccelerationSample kept;
    };
    // Axes are kept in hundredths, cut toward zero, and timestamps in whole seconds: -0.015
    // becomes -1.5 and then -1, and 101.9 becomes 101. A value beyond int32_t is held at its
    // maximum, and a NaN becomes 0.
    const Case cases[] = {
        {{0.5, -1.0, 0.02, 101.9}, {50, -100, 2, 101}},
        {{-0.015, 1e12, std::nan(""), 102.2}, {-1, std::numeric_limits<int32_t>::max(), 0, 102}},
    };
    for (const Case& c : cases) {
        feedAndWait(c.sample);
        EXPECT_EQ(lastAccelerationSample(), c.kept) << c.sample.x;
    }
    // The earlier delegate got both samples, in their original units: 0.5 and not 50.
    ASSERT_EQ(earlier->samples.size(), 2u);
    EXPECT_EQ(earlier->samples[0].x, 0.5);

    // The earlier delegate goes: samples still arrive, and nothing is passed
    // on to it.
    earlier.reset();
    feedAndWait({0.1, 0.2, 0.3, 103});
    EXPECT_EQ(lastAccelerationSample(), (AdkAccelerationSample{10, 20, 30, 103}));
}

TEST(SignalRoutines, ReachabilityOfTheWholeNetwork)
{
    std::vector<std::string> hosts;
    os::NetworkReachability::setEvaluatorForTesting([&](const std::string& host) {
        hosts.push_back(host);
        return os::ReachabilityReachable | os::ReachabilityIsWWAN;
    });
    uint32_t flags = 0;
    EXPECT_TRUE(readReachabilityFlags(&flags));
    EXPECT_EQ(flags, os::ReachabilityReachable | os::ReachabilityIsWWAN);
    EXPECT_EQ(hosts, std::vector<std::string>{"0.0.0.0"});
    EXPECT_FALSE(readReachabilityFlags(nullptr));
    // The null pointer is turned away before the evaluator is asked, so the count stays at 1.
    EXPECT_EQ(hosts.size(), 1u);
    // The evaluator refers to the local `hosts`, so it must be removed before this test returns.
    os::NetworkReachability::setEvaluatorForTesting(nullptr);
}

TEST(SignalRoutines, CallStackLines)
{
    const std::vector<AdkCallStackFrame> frames{
        {0x1234, "main", "/usr/bin/vesperine"},
        {0x7f0011223344, "os::RunLoop::run()", "/usr/lib/libvesperine.so"},
        {0x10, "???", ""},
    };
    EXPECT_EQ(formatSymbolicatedFrames(frames),
        "#0  vesperine                           0x00001234 main()\n"
        "#1  libvesperine.so                     0x7f0011223344 os::RunLoop::run()()\n"
        "#2  ??                                  0x00000010 ?\?\?()");

    // The linker names what it knows: a function of the C library, and
    // nothing for an address in no image.
    void* addresses[] = {
        reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(&std::abort) + 1), reinterpret_cast<void*>(0x10)};
    // One byte past the start of abort still resolves to abort, since dladdr takes the nearest
    // symbol at or below the address.
    std::vector<AdkCallStackFrame> resolved = symbolicateReturnAddresses(addresses);
    ASSERT_EQ(resolved.size(), 2u);
    EXPECT_EQ(resolved[0].symbol, "abort");
    EXPECT_NE(resolved[0].imagePath.find("libc.so"), std::string::npos) << resolved[0].imagePath;
    EXPECT_EQ(resolved[1], (AdkCallStackFrame{0x10, "???", ""}));

    // The first address is the routine that took the stack.
    EXPECT_EQ(callStackDescription(std::span<void* const>(addresses, 1)), "");
    EXPECT_EQ(callStackDescription({}), "");
    // The address in abort is dropped, and the numbering starts at 0 with the one that remains.
    EXPECT_EQ(callStackDescription(addresses), "#0  ??                                  0x00000010 ?\?\?()");
}

// Kept out of line so that it has a frame of its own on the stack under test.
__attribute__((noinline)) std::string stackFromHere()
{
    return currentCallStackDescription();
}

TEST(SignalRoutines, TheCurrentCallStack)
{
    std::string text = stackFromHere();
    std::vector<std::string> lines;
    for (size_t start = 0; start <= text.size();) {
        // When no newline is left, npos is cut to the text's size, so the last line is taken whole
        // and `start` then passes the end of the text, which stops the loop.
        size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_GE(lines.size(), 3u) << text;
    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_TRUE(test_support::matchesWhole(lines[i], "#" + std::to_string(i) + R"( +[^ ]+ +0x[0-9a-f]{8,} .+\(\))"))
            << lines[i];
    EXPECT_NE(text.find("libc.so"), std::string::npos) << "the C library starts every program:\n" << text;
}

}
