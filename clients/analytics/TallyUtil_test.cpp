/*
 * Exercises the analytics client's static helpers, its heart beat timer, and its file and image
 * caches. The plain tests call helpers directly, while those on TallyTest run in the fixture's
 * temporary home, on its virtual clock and under its fixed system version. The image cache stores
 * its pictures through a file cache, so its tests ask that file cache for paths and then look at,
 * or delete, the files underneath. Switches, cached system version and instances are shared by the
 * whole process, which is why several tests reset them at a fixed point.
 */
#include "clients/analytics/TallyUtil.h"

#include "clients/analytics/TallyFileCache.h"
#include "clients/analytics/TallyHeartBeater.h"
#include "clients/analytics/TallyImageCache.h"
#include "clients/analytics/tally_test_fixture.h"
#include "os/core/NotificationCenter.h"
#include "os/core/RunLoop.h"
#include "os/core/log.h"
#include "os/data/backup_mark.h"
#include "os/data/keyed_archive.h"
#include "os/data/sandbox.h"

#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>

namespace tally_test {
namespace {

TEST(TallyUtil, SystemVersionAsOneInteger)
{
    struct Case {
        const char* version;
        int32_t integer;
    };
    // Major, minor and patch take two decimal digits each: 6.1.3 is 6 * 10000 + 1 * 100 + 3 =
    // 60103. Missing parts count as zero, so "7" is 70000, a fourth part is ignored, and a part
    // that is no number counts as zero without stopping the parts after it.
    for (Case c : {Case{"4.3", 40300}, {"5.0", 50000}, {"5.0.1", 50001}, {"6.1.3", 60103}, {"7", 70000},
             {"4.2.1", 40201}, {"5.0.1.2", 50001}, {"5.x.1", 50001}, {"", 0}})
        EXPECT_EQ(TallyUtil::systemVersionAsInteger(c.version), c.integer) << c.version;
}

TEST(TallyUtil, FailureReportNeedsBothSwitches)
{
    std::runtime_error exception("gone");
    os::Error error = os::Error::withMessage("org.example", 7, "bad");
    for (bool debug : {false, true}) {
        for (bool show : {false, true}) {
            TallyUtil::setDebugLogEnabled(debug);
            TallyUtil::setShowErrorInLogEnabled(show);
            // Made anew in each pass, so lines logged under an earlier pair of switches are not
            // counted.
            os::LogCapture capture;
            TallyUtil::handleException(exception);
            TallyUtil::handleException(error);
            TallyUtil::handleException("a text");
            if (!(debug && show)) {
                EXPECT_TRUE(capture.lines().empty());
                continue;
            }
            std::string hyphens = "Tally: " + std::string(41, '-');
            // Four lines come from the exception, four from the error and the last two from the
            // plain text, which has no row of hyphens.
            EXPECT_EQ(capture.lines(),
                (std::vector<std::string>{"Tally: Caught Exception in Tally Analytics Code", hyphens,
                    "Tally: Name:std::runtime_error Reason:gone", "Tally: (null)",
                    "Tally: Caught Error in Tally Analytics Code", hyphens, "Tally: Code:7 Domain:org.example",
                    "Tally: {\"localizedDescription\": \"bad\"}", "Tally: Caught Error in Tally Analytics Code",
                    "Tally: a text"}));
        }
    }
    // The last pass leaves both switches on; turned off here, they cannot make later tests log.
    TallyUtil::setDebugLogEnabled(false);
    TallyUtil::setShowErrorInLogEnabled(false);
}

TEST(TallyUtil, CanvasFollowsTheOrientationName)
{
    EXPECT_EQ(TallyUtil::getCanvasOrientation(), "portrait");
    // With no name given the current orientation, portrait, applies. A landscape name swaps width
    // and height, and the case of the letters does not matter.
    EXPECT_EQ(TallyUtil::screenBounds(), (os::Rect{0, 0, 320, 480.1}));
    EXPECT_EQ(TallyUtil::screenBounds("LANDSCAPELEFT"), (os::Rect{0, 0, 480.1, 320}));
    EXPECT_TRUE(TallyUtil::canvasInLandscape("landscapeRight"));
    EXPECT_FALSE(TallyUtil::canvasInLandscape("portraitUpsideDown"));
    EXPECT_TRUE(TallyUtil::canvasInPortraitUpsideDown("PortraitUpsideDown"));
    EXPECT_FALSE(TallyUtil::isIPad());
}

TEST(TallyUtil, NumbersAndSets)
{
    // Blanks around a number are accepted, but the whole text must be the number: "12abc" gives
    // nothing rather than 12.
    EXPECT_EQ(TallyUtil::convertStrToNum(" 12.5 "), 12.5);
    EXPECT_EQ(TallyUtil::convertStrToNum("-3"), -3);
    EXPECT_EQ(TallyUtil::convertStrToNum("12abc"), std::nullopt);
    EXPECT_EQ(TallyUtil::convertStrToNum(""), std::nullopt);
    std::unordered_set<std::string> set{"a"};
    // The answer tells whether the value was new. "a" is already held, so only "b" makes the set
    // grow, from 1 to 2.
    EXPECT_FALSE(TallyUtil::addToSet(set, "a"));
    EXPECT_TRUE(TallyUtil::addToSet(set, "b"));
    EXPECT_EQ(set.size(), 2u);
}

TEST_F(TallyTest, BackupMarkOnlyAboveVersion5)
{
    auto path = os::cachesDirectory() / "marked";
    std::ofstream(path) << "x";
    // Both sides of the limit: 5.0 is still refused, 5.0.1 is the first patch above it.
    for (const char* version : {"5.0", "5.0.1"}) {
        test_support::EnvironmentScope scope("VESPERINE_SYSTEM_VERSION", version);
        // The version is remembered once read, so without this reset the second pass would still
        // see 5.0.
        TallyUtil::resetSystemVersionCache();
        bool marked = TallyUtil::addSkipBackupAttributeToItemAtURL(path);
        // For 5.0 the else condition is not evaluated. That matters because its call would itself
        // set the mark and upset the comparison that ends the pass.
        if (std::string(version) == "5.0") {
            EXPECT_FALSE(marked);
        } else if (os::setExcludedFromBackup(path) != os::BackupMarkResult::Unsupported) {
            EXPECT_TRUE(marked);
        }
        EXPECT_EQ(os::isExcludedFromBackup(path), marked);
    }
    // The scope has put 6.1.3 back, but 5.0.1 is still remembered. After the reset the version
    // permits marking, so the refusal below is due to the missing file alone.
    TallyUtil::resetSystemVersionCache();
    EXPECT_FALSE(TallyUtil::addSkipBackupAttributeToItemAtURL(os::cachesDirectory() / "missing"));
}

TEST_F(TallyTest, HeartBeatEverySecondFromOneInstance)
{
    int beats = 0;
    auto observer = os::NotificationCenter::defaultCenter().addObserver(
        std::string(TallyHeartBeater::HeartBeatNotification), nullptr, [&](auto&) { ++beats; });
    auto first = TallyHeartBeater::createAndStartInstance(1.0);
    // The interval of a second call is ignored. Were 0.1 taken over, the 3.5 seconds below would
    // bring about 35 beats instead of 3.
    EXPECT_EQ(TallyHeartBeater::createAndStartInstance(0.1), first);
    EXPECT_EQ(TallyHeartBeater::instance(), first);
    // Beats fall at 1, 2 and 3 seconds; there is none at the start and the half second left over
    // adds none.
    os::RunLoop::current()->advanceVirtualTime(clock.clock(), 3.5);
    EXPECT_EQ(beats, 3);
    // Dropping the instance stops its timer.
    TallyHeartBeater::resetInstance();
    // This is a further reference to the instance, which would keep it alive after the reset
    // above.
    first.reset();
    os::RunLoop::current()->advanceVirtualTime(clock.clock(), 2);
    EXPECT_EQ(beats, 3);
}

TEST_F(TallyTest, FileCacheNamesAndKeepsObjects)
{
    auto cache = TallyFileCache::createInstanceWithApiKey("KEY", "89");
    EXPECT_EQ(TallyFileCache::createInstanceWithApiKey("OTHER", "90"), cache);
    EXPECT_EQ(cache->apiKey(), "KEY");
    auto directory = os::cachesDirectory() / "Tally";
    // The flag decides whether the app version ends the name. Without it the last underscore
    // stays, and the name is the same for every version.
    EXPECT_EQ(cache->createFilePath("imageCache", true), directory / "tallyCache_imageCache_KEY_89.archive");
    EXPECT_EQ(cache->createFilePath("imageCache", false), directory / "tallyCache_imageCache_KEY_.archive");

    EXPECT_EQ(cache->save(os::Value("kept"), "thing"), directory / "tallyCache_thing_KEY_89.archive");
    EXPECT_EQ(cache->get("thing"), os::Value("kept"));
    // The flag is part of the file name, so what was saved with the version is not found without
    // it.
    EXPECT_EQ(cache->get("thing", false), std::nullopt);
    // A file that exists but cannot be decoded reads like a missing one.
    std::ofstream(cache->createFilePath("broken", true)) << "not an archive";
    EXPECT_EQ(cache->get("broken"), std::nullopt);
    EXPECT_FALSE(cache->save(os::Value(), "null"));
    EXPECT_TRUE(cache->remove("thing"));
    EXPECT_FALSE(cache->remove("thing"));
    EXPECT_TRUE(cache->removeCache());
    // This file was written past the cache, not by save(), and is removed all the same.
    EXPECT_FALSE(std::filesystem::exists(directory / "tallyCache_broken_KEY_89.archive"));
}

TEST_F(TallyTest, ImageCacheEvictsTheLeastRecentlyUsed)
{
    auto files = TallyFileCache::createInstanceWithApiKey("KEY", "89");
    auto cache = TallyImageCache::createInstanceWithFileCache(files);
    // Fills the cache exactly to its limit, with 1 as the oldest entry and 2 next.
    for (int64_t id = 1; id <= 400; ++id)
        cache->save(bytesOf("image"), id);
    // Reading counts as use: 1 becomes the newest and 2 the next to go.
    ASSERT_TRUE(cache->get(1));
    // Saving under an id already held replaces the image, so the count stays at 400 and nothing is
    // evicted.
    cache->save(bytesOf("again"), 5);
    EXPECT_EQ(cache->storedIds().size(), 400u);
    cache->save(bytesOf("new"), 401);
    auto ids = cache->storedIds();
    EXPECT_EQ(ids.size(), 400u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 2), 0);
    EXPECT_FALSE(std::filesystem::exists(files->createFilePath("tallyImage2", false)));
    EXPECT_EQ(cache->get(5), bytesOf("again"));

    // With the file deleted underneath, the next get() finds nothing and also drops the id from
    // the list.
    std::filesystem::remove(files->createFilePath("tallyImage3", false));
    EXPECT_EQ(cache->get(3), std::nullopt);
    ids = cache->storedIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 3), 0);
}

TEST_F(TallyTest, ImageCacheIsRestoredFromItsArchive)
{
    auto files = TallyFileCache::createInstanceWithApiKey("KEY", "89");
    // The index has ids as text, the use order has them as numbers. 12 stands only in the use
    // order, so it has no image behind it.
    os::Value archived = os::Dictionary{{"index", os::Dictionary{{"9", "tallyImage9"}}}, {"maxImageCached", 400},
        {"lru", os::Array{9, 12}}, {"cacheUpdateTimestamp", 55}};
    files->save(archived, "imageCache", false);
    auto cache = TallyImageCache::createInstanceWithFileCache(files);
    EXPECT_EQ(cache->cacheUpdateTimestamp(), 55);
    // The ids come from the index, not from the use order, so 12 is not among them.
    EXPECT_EQ(cache->storedIds(), std::vector<int64_t>{9});
    EXPECT_EQ(cache->fileCache(), files);
    // 12 was never held: removing it answers no and clears the stray entry.
    EXPECT_FALSE(cache->remove(12));
    EXPECT_EQ(cache->archive().get("lru")->asArray(), (os::Array{9}));
    EXPECT_EQ(TallyImageCache::recreateInstanceWithFileCache(files)->cacheUpdateTimestamp(), 55);
}

}
}
