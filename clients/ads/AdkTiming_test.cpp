/*
 * Checks the stopwatch and its manager on a virtual clock, so that elapsed times can be compared
 * without waiting. The manager tests keep their user defaults in a temporary home. One saves
 * through a first manager and reads through a second, as across a relaunch; the other writes the
 * stored form by hand and checks which names survive loading.
 */
#include "clients/ads/AdkTiming.h"
#include "clients/ads/AdkTimingManager.h"

#include "os/core/Clock.h"
#include "os/core/NotificationCenter.h"
#include "os/core/application_notifications.h"
#include "os/core/monotonic_clock.h"
#include "os/data/TemporaryHome.h"

#include <gtest/gtest.h>

namespace {

TEST(AdkTiming, StatesAndElapsedTime)
{
    os::VirtualClockScope clock;
    AdkTiming timing("prl");
    // Ending a timing that was never started must leave it idle.
    timing.end();
    EXPECT_FALSE(timing.isActive());
    EXPECT_EQ(timing.startSeconds(), 0);
    EXPECT_EQ(timing.elapsedMilliseconds(), 0u);

    timing.start();
    EXPECT_TRUE(timing.isActive());
    clock.advance(0.25);
    EXPECT_EQ(timing.elapsedMilliseconds(), 250u);
    clock.advance(0.5);
    EXPECT_EQ(timing.elapsedMillisecondsString(), "750");
    timing.end();
    // Time after the end must not count: 250 + 500 stays 750.
    clock.advance(10);
    EXPECT_FALSE(timing.isActive());
    EXPECT_EQ(timing.elapsedMilliseconds(), 750u);

    timing.start(); // restarts an ended timing from now
    clock.advance(0.1);
    EXPECT_EQ(timing.elapsedMilliseconds(), 100u);
    timing.reset();
    EXPECT_EQ(timing.elapsedMilliseconds(), 0u);
}

TEST(AdkTiming, ExtraValuesAndDictionaryForm)
{
    AdkTiming timing("pcl");
    timing.setValue(os::Value("AB12"), "pai");
    // The none value must not wipe the text set just before.
    timing.setValue(std::nullopt, "pai");
    EXPECT_EQ(timing.valueForKey("pai")->asString(), "AB12");
    timing.setValue(os::Value(7), "pit");
    timing.removeValueForKey("pit");
    EXPECT_EQ(timing.keysAndValues(), (os::Dictionary{{"pai", "AB12"}}));

    os::Dictionary form = timing.dictionaryRepresentation();
    EXPECT_EQ(form,
        (os::Dictionary{
            {"category", "pcl"}, {"start", 0.0}, {"end", 0.0}, {"userData", os::Dictionary{{"pai", "AB12"}}}}));
    std::optional<AdkTiming> copy = AdkTiming::withDictionaryRepresentation(form);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->dictionaryRepresentation(), form);
    // Without a setValue call there is no map, hence no "userData" key at all.
    EXPECT_FALSE(AdkTiming("x").dictionaryRepresentation().contains("userData"));
    EXPECT_FALSE(AdkTiming::withDictionaryRepresentation({{"start", 1.0}}));
}

// `defaults` takes its path from `home`, so it is declared after it; members are destroyed in
// reverse, which lets the home go last.
class AdkTimingManagerTest : public ::testing::Test {
protected:
    os::TemporaryHome home;
    os::VirtualClockScope clock;
    os::UserDefaults defaults{home.path() / "defaults.plist"};
};

TEST_F(AdkTimingManagerTest, StoresAllButTheSessionTiming)
{
    {
        AdkTimingManager manager("shared", &defaults);
        manager.addTimingWithCategory("ptime")->start();
        auto click = manager.addTimingWithCategory("pcl");
        click->start();
        click->setValue(os::Value("AB12"), "pai");
        // Never started, yet stored: an idle timing is saved with start 0.
        manager.addTimingWithCategory("prl");
        manager.addTimingWithCategory("plpl")->start();
        manager.removeTimingForCategory("plpl");
        // The manager is still alive here, so the checks below see the save made by the observer
        // and not the one in the destructor.
        os::NotificationCenter::defaultCenter().post(std::string(os::ApplicationWillTerminateNotification));
        os::Dictionary stored = defaults.dictionary("provider_timing_shared");
        EXPECT_EQ(stored.size(), 2u);
        EXPECT_TRUE(stored.contains("pcl"));
        EXPECT_TRUE(stored.contains("prl"));
        EXPECT_FALSE(stored.contains("ptime"));
    }
    // The timing was stored while running, so the time between the two managers counts: 2 seconds
    // give 2000.
    clock.advance(2);
    AdkTimingManager next("shared", &defaults);
    // Names come in the order of the map's keys, not in the order they were added.
    EXPECT_EQ(next.categories(), (std::vector<std::string>{"pcl", "prl"}));
    auto click = next.timingForCategory("pcl");
    EXPECT_TRUE(click->isActive());
    EXPECT_EQ(click->elapsedMilliseconds(), 2000u);
    EXPECT_EQ(click->valueForKey("pai")->asString(), "AB12");
}

TEST_F(AdkTimingManagerTest, DropsTimingsOfAnotherBootOrFromTheFuture)
{
    double now = AdkTiming::counter();
    os::Dictionary running{{"category", "pcl"}, {"start", now - 5}, {"end", 0.0}};
    os::Dictionary future{{"category", "prl"}, {"start", now + 5}, {"end", 0.0}};
    // The start is acceptable here; only the end, one second ahead, rules it out.
    os::Dictionary endsLater{{"category", "plpd"}, {"start", now - 5}, {"end", now + 1}};
    // "ptime" holds a form that would load under another name, so its name alone keeps it out;
    // "bad" is no dictionary.
    defaults.set("provider_timing_shared",
        os::Dictionary{{"pcl", running}, {"prl", future}, {"plpd", endsLater}, {"ptime", running}, {"bad", "text"}});

    defaults.set("provider_timing_shared_boot", os::bootIdentifier());
    EXPECT_EQ(AdkTimingManager("shared", &defaults).categories(), std::vector<std::string>{"pcl"});

    // The temporary manager above saved what it had kept when it was destroyed, and the boot with
    // it. Each case therefore writes its timings and its boot state again.
    defaults.set("provider_timing_shared", os::Dictionary{{"pcl", running}});
    defaults.set("provider_timing_shared_boot", "00000000-0000-0000-0000-000000000000");
    EXPECT_TRUE(AdkTimingManager("shared", &defaults).categories().empty());
    // Removed after the previous manager's save, which had stored the current boot.
    defaults.remove("provider_timing_shared_boot");
    defaults.set("provider_timing_shared", os::Dictionary{{"pcl", running}});
    EXPECT_TRUE(AdkTimingManager("shared", &defaults).categories().empty());
}

}
