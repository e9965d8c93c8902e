/*
 * Exercises the stored files on disk: names and directories, the saved list and its limit,
 * interrupted and damaged writes, the sent marker, the first-use time and the backup mark. Each
 * test makes a current session first, because the file names depend on that session's API key.
 * Tests that change the system version through the environment must also reset the cached version,
 * or the earlier number would go on deciding the directory.
 */
#include "clients/analytics/TallyStoredFiles.h"

#include "clients/analytics/TallyCurrentSession.h"
#include "clients/analytics/TallySession.h"
#include "clients/analytics/TallyUtil.h"
#include "clients/analytics/tally_test_fixture.h"
#include "os/data/atomic_file.h"
#include "os/data/backup_mark.h"
#include "os/data/keyed_archive.h"
#include "os/data/sandbox.h"

#include <fstream>
#include <gtest/gtest.h>

namespace tally_test {
namespace {

using TallyFiles = TallyTest;

// Gives distinct records, so a comparison shows both which ones survived and their order:
// records(2) is "record 0" and "record 1", records(50, 6) runs from "record 6" to "record 55".
std::vector<os::Bytes> records(int count, int first = 0)
{
    std::vector<os::Bytes> list;
    for (int i = first; i < first + count; ++i)
        list.push_back(bytesOf("record " + std::to_string(i)));
    return list;
}

// Stops every atomic write just before its rename, as a kill would.
class InterruptedWrites {
public:
    InterruptedWrites()
    {
        // Answering false makes the write stop and report failure, with the target file as it was.
        os::setAtomicWriteInterruption([](const std::filesystem::path&) { return false; });
    }
    // Removes the hook, so writes after the enclosing scope go through again.
    ~InterruptedWrites() { os::setAtomicWriteInterruption(nullptr); }
};

TEST_F(TallyFiles, DirectoryAndNamesFollowTheSystemVersionAndTheKey)
{
    makeCurrentSession();
    std::string k = TallyStoredFiles::apiKeyHashText(ApiKey);
    auto files = os::libraryDirectory() / "TallyFiles";
    // The leading dot is the current name, chosen because no file of the older name exists yet; 89
    // is the agent version.
    EXPECT_EQ(TallyStoredFiles::sessionsFilePath(), files / (".tallyStored" + k + "_89.archive"));
    EXPECT_EQ(TallyStoredFiles::currentSessionFilePath(), files / (".tallyCurrent" + k + "_89.archive"));
    EXPECT_EQ(TallyStoredFiles::sessionSentFilePath(), files / (".tallySent" + k + "_89.archive"));
    EXPECT_EQ(TallyStoredFiles::initialTimestampFilePath(), files / (".initialTimestamp" + k + ".archive"));
    EXPECT_EQ(TallyStoredFiles::adStateCallbacksFilePath(), files / (".tallyAdStateCallbacks" + k + "_89.archive"));
    EXPECT_EQ(TallyStoredFiles::oldSessionsFilePath(), files / ("tallyStored" + k + "_89.archive"));
    EXPECT_NE(TallyStoredFiles::apiKeyHashText("ANOTHERKEY0000000000"), k);
    // The current session archived itself and was marked.
    EXPECT_TRUE(std::filesystem::exists(TallyStoredFiles::currentSessionFilePath()));

    struct Case {
        const char* version;
        std::filesystem::path directory;
    };
    // The cases lie around the limit: 5.0 is 50000 and still Caches, 5.0.1 is 50001 and the first
    // to use Library, 4.3 is 40300.
    for (const Case& c : {Case{"5.0", os::cachesDirectory()}, {"5.0.1", files}, {"4.3", os::cachesDirectory()}}) {
        test_support::EnvironmentScope version("VESPERINE_SYSTEM_VERSION", c.version);
        // The version is computed once and kept, so without this each case would see the number
        // from before.
        TallyUtil::resetSystemVersionCache();
        EXPECT_EQ(TallyStoredFiles::filePathDirectory(), c.directory) << c.version;
    }
    TallyUtil::resetSystemVersionCache();
}

TEST_F(TallyFiles, OlderNameIsUsedWhereItExists)
{
    makeCurrentSession();
    auto older = TallyStoredFiles::oldSessionsFilePath();
    // From here on sessionsFilePath() finds the older file and stops choosing the hidden name.
    ASSERT_TRUE(os::archiveValueToFile(older, os::Array{bytesOf("old")}));
    EXPECT_EQ(TallyStoredFiles::sessionsFilePath(), older);
    EXPECT_EQ(TallyStoredFiles::savedSessions(), std::vector<os::Bytes>{bytesOf("old")});
    ASSERT_TRUE(TallyStoredFiles::setSavedSessions(records(2)));
    EXPECT_EQ(TallyStoredFiles::savedSessions(), records(2));
    // The second write also went to the older file; a hidden twin would mean the list had been
    // split in two.
    EXPECT_FALSE(std::filesystem::exists(older.parent_path() / ("." + older.filename().string())));
}

TEST_F(TallyFiles, SavedListKeepsTheNewestUpToTheMaximum)
{
    auto session = makeCurrentSession();
    // Exactly at the maximum, so the one session added next pushes out "record 0".
    ASSERT_TRUE(TallyStoredFiles::setSavedSessions(records(50)));
    ASSERT_TRUE(TallyStoredFiles::addToSavedSessions(*session));
    auto saved = TallyStoredFiles::savedSessions();
    ASSERT_EQ(saved.size(), 50u);
    EXPECT_EQ(saved.front(), bytesOf("record 1"));
    EXPECT_EQ(saved.back(), session->data());

    // A list of 55 (kept under a higher maximum) plus one loses its 6 oldest.
    auto list = records(56);
    TallyStoredFiles::removeOldSessionsIfNecessary(list);
    EXPECT_EQ(list, records(50, 6));
}

TEST_F(TallyFiles, KillBeforeTheRenameLeavesTheOldListAndTheCurrentSession)
{
    auto session = makeCurrentSession();
    ASSERT_TRUE(TallyStoredFiles::setSavedSessions(records(3)));
    {
        InterruptedWrites kill;
        // The list is read and changed in memory, but the write fails, so the answer is false and
        // the file keeps its three records.
        EXPECT_FALSE(TallyStoredFiles::addToSavedSessions(*session));
        // Storing the session fails the same way: its file stays for the
        // next start, which stores it then.
        session->saveSession();
    }
    EXPECT_EQ(TallyStoredFiles::savedSessions(), records(3));
    // The session has ended for this process even though storing it failed; only its file still
    // holds it.
    EXPECT_FALSE(TallyCurrentSession::currentSession());
    auto kept = TallyStoredFiles::readCurrentSessionFile();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->times().startTime(), session->times().startTime());

    // Starting a new session picks up the leftover file and appends it to the list: 3 records
    // become 4.
    makeCurrentSession();
    auto saved = TallyStoredFiles::savedSessions();
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved.back(), session->data());
}

TEST_F(TallyFiles, DamagedSavedListIsMovedAsideAndRecordingGoesOn)
{
    auto session = makeCurrentSession();
    ASSERT_TRUE(TallyStoredFiles::setSavedSessions(records(3)));
    auto path = TallyStoredFiles::sessionsFilePath();
    auto bytes = os::readFile(path);
    ASSERT_TRUE(bytes);
    // Half an archive exists but cannot be decoded, which takes the damaged path rather than the
    // missing-file one.
    bytes->resize(bytes->size() / 2);
    ASSERT_TRUE(os::writeFileAtomically(path, *bytes));

    EXPECT_TRUE(TallyStoredFiles::savedSessions().empty());
    auto aside = path;
    // Appends to the file name itself; the / operator would name an entry below it.
    aside += ".damaged";
    EXPECT_TRUE(std::filesystem::exists(aside));
    session->saveSession();
    // The old records went aside with the damaged file, so the new list holds just this session.
    EXPECT_EQ(TallyStoredFiles::savedSessions(), std::vector<os::Bytes>{session->data()});

    // A list of something else than records is set aside too.
    ASSERT_TRUE(os::archiveValueToFile(path, os::Array{bytesOf("ok"), 7}));
    EXPECT_TRUE(TallyStoredFiles::savedSessions().empty());
}

TEST_F(TallyFiles, SentMarkerAndFirstUseTime)
{
    makeCurrentSession();
    EXPECT_FALSE(TallyStoredFiles::sentSession());
    TallyStoredFiles::setSentSession();
    auto marker = TallyStoredFiles::sessionSentFilePath();
    // Noted before the second setSentSession(), to show that an existing marker is not written
    // again.
    auto written = std::filesystem::last_write_time(marker);
    TallyStoredFiles::setSentSession();
    EXPECT_TRUE(TallyStoredFiles::sentSession());
    EXPECT_EQ(std::filesystem::last_write_time(marker), written);
    EXPECT_EQ(std::filesystem::file_size(marker), 0u);

    EXPECT_EQ(TallyStoredFiles::initialTimestamp(T.addingSeconds(5)), T.addingSeconds(5));
    // The file answers now, so the later start is ignored.
    EXPECT_EQ(TallyStoredFiles::initialTimestamp(T.addingSeconds(99)), T.addingSeconds(5));
    // With the file gone and no session start given, the time comes from the clock, 7 seconds on.
    std::filesystem::remove(TallyStoredFiles::initialTimestampFilePath());
    clock.advance(7);
    EXPECT_EQ(TallyStoredFiles::initialTimestamp(std::nullopt), T.addingSeconds(7));
}

TEST_F(TallyFiles, FilesAreMarkedNotToBeBackedUpOnNewerSystems)
{
    auto session = makeCurrentSession();
    auto path = TallyStoredFiles::currentSessionFilePath();
    // No mark may mean that the file system cannot keep one. Marking directly has to confirm that;
    // any other result fails the test instead of skipping it.
    if (!os::isExcludedFromBackup(path)) {
        // A file system without extended attributes keeps no marks.
        EXPECT_EQ(os::setExcludedFromBackup(path), os::BackupMarkResult::Unsupported);
        return;
    }
    test_support::EnvironmentScope version("VESPERINE_SYSTEM_VERSION", "5.0");
    TallyUtil::resetSystemVersionCache();
    // At 5.0 the list goes to Caches and the mark is not attempted, though the file system has
    // just been shown to support it.
    ASSERT_TRUE(TallyStoredFiles::setSavedSessions(records(1)));
    EXPECT_FALSE(os::isExcludedFromBackup(TallyStoredFiles::sessionsFilePath()));
    TallyUtil::resetSystemVersionCache();
}

}
}
