/*
 * Exercises the backup mark on real files in a temporary home: set, read, clear and clear again,
 * then the answers for a path that does not exist.
 */
#include "os/data/backup_mark.h"

#include "os/data/TemporaryHome.h"

#include <fstream>
#include <gtest/gtest.h>

namespace os {
namespace {

TEST(BackupMark, SetAndReadBackOrReportedUnsupported)
{
    TemporaryHome home;
    auto path = home.path() / "face.data";
    std::ofstream(path) << "package";
    EXPECT_FALSE(isExcludedFromBackup(path));

    BackupMarkResult result = setExcludedFromBackup(path);
    ASSERT_NE(result, BackupMarkResult::Failed);
    if (result == BackupMarkResult::Unsupported) {
        EXPECT_FALSE(isExcludedFromBackup(path));
        // GTEST_SKIP returns from the test, so the checks below run with Done as the result,
        // Failed having stopped it above.
        GTEST_SKIP() << "the test's file system keeps no extended attributes";
    }
    EXPECT_TRUE(isExcludedFromBackup(path));
    EXPECT_EQ(setExcludedFromBackup(path, false), BackupMarkResult::Done);
    EXPECT_FALSE(isExcludedFromBackup(path));
    EXPECT_EQ(setExcludedFromBackup(path, false), BackupMarkResult::Done); // already clear
}

TEST(BackupMark, MissingFileFailsQuietly)
{
    TemporaryHome home;
    EXPECT_EQ(setExcludedFromBackup(home.path() / "absent"), BackupMarkResult::Failed);
    EXPECT_FALSE(isExcludedFromBackup(home.path() / "absent"));
}

}
}
