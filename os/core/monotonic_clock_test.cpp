/*
 * Checks that the monotonic time follows a virtual clock inside its scope and the system outside
 * it, and that the boot identifier repeats.
 */
#include "os/core/monotonic_clock.h"

#include "os/core/Clock.h"

#include <gtest/gtest.h>

namespace os {
namespace {

TEST(MonotonicClock, FollowsTheVirtualClockWhileOneIsInstalled)
{
    double system = monotonicSeconds();
    EXPECT_GT(system, 0);
    EXPECT_GE(monotonicSeconds(), system);
    {
        VirtualClockScope scope;
        double start = monotonicSeconds();
        scope.advance(2.5);
        EXPECT_DOUBLE_EQ(monotonicSeconds() - start, 2.5);
        scope.clock().setNow(Date(10));
        EXPECT_DOUBLE_EQ(monotonicSeconds(), 10);
    }
    // The scope has ended, so this reads the system's clock again, not the 10 set above.
    EXPECT_GE(monotonicSeconds(), system);
}

TEST(MonotonicClock, BootIdentifierIsStableWithinTheBoot)
{
    std::string identifier = bootIdentifier();
    // A UUID as text: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(identifier.size(), 36u) << identifier;
    EXPECT_EQ(bootIdentifier(), identifier);
}

}
}
