/*
 * Checks that an installed virtual clock controls Date::now(), reports its changes to listeners,
 * and gives way to the system clock when its scope ends.
 */
#include "os/core/Clock.h"

#include <atomic>
#include <gtest/gtest.h>

namespace os {
namespace {

TEST(Clock, VirtualClockOwnsTimeWhileInstalled)
{
    Date before = Date::now();
    {
        VirtualClockScope scope;
        EXPECT_TRUE(currentClock()->isVirtual());
        EXPECT_EQ(Date::now(), VirtualClock::DefaultStart);

        std::atomic<int> changes = 0;
        int id = addClockChangeListener([&] { ++changes; });
        scope.advance(1.5);
        EXPECT_EQ(Date::now(), VirtualClock::DefaultStart.addingSeconds(1.5));
        scope.clock().setNow(Date(10));
        EXPECT_EQ(Date::now(), Date(10));
        removeClockChangeListener(id);
        scope.advance(1);
        // The advance by 1.5 and the setNow count; the last advance comes after the listener was
        // removed.
        EXPECT_EQ(changes, 2);
    }
    EXPECT_FALSE(currentClock()->isVirtual());
    EXPECT_GE(Date::now(), before);
}

}
}
