// A user whose home cannot be written: read-only, or a small file system
// (tmpfs) filled up. The session tests/sessions/storage_failures.txt picks a
// photo, buys coins, buys a face part and records a movie; every step shows
// an alert naming the cause (the script presses each alert, so a missing
// one fails it), nothing is credited or taken, and every file of the home
// is as it was.
//
// The home is made unwritable in a mount namespace of the application's
// own (unshare): a read-only bind mount of the home, or a tmpfs holding a
// copy of it with the rest of its room taken. Machines that allow neither
// skip these tests, saying so.

#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "tests/support/Process.h"
#include "tests/support/environment.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::EnvironmentScope;

// Every file under `folder` with its bytes, but the application's log.
std::map<std::string, std::string> filesUnder(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        if (entry.is_regular_file(error) && entry.path().parent_path().filename() != "Logs")
            files[fs::relative(entry.path(), folder).string()] = test_support::contentOf(entry.path());
    }
    return files;
}

std::string quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// The alerts the application showed, from its log ("alert: MESSAGE").
std::vector<std::string> alertsIn(const std::string& log)
{
    std::vector<std::string> alerts;
    for (size_t at = log.find("] alert: "); at != std::string::npos; at = log.find("] alert: ", at + 1)) {
        const size_t start = at + 9;
        alerts.push_back(log.substr(start, log.find('\n', start) - start));
    }
    return alerts;
}

class StorageFailureSession : public ::testing::Test {
protected:
    StorageFailureSession()
    {
        fs::create_directories(scratch);
        fs::create_directories(home / "Photos");
        fs::copy_file(test_support::testDataPath("astronaut.png"), home / "Photos" / "astronaut.png");
    }

    // The first launch, as a user's: the home gets its state files, the
    // sample face, and the spirits explanation is read.
    void firstLaunch()
    {
        const fs::path script = scratch / "first.txt";
        ASSERT_TRUE(os::writeFileAtomically(script, "wait-background\nadvance 1\nalert-button 0\nadvance 1\n"));
        const test_support::ProcessRun run =
            test_support::run(scratch, VESPERINE_APP, {"--verbose", "--script", script.string()}, scratch);
        ASSERT_EQ(run.status, 0) << run.err;
    }

    // Runs `shell` in a mount namespace of its own (as root, or as the
    // namespace's root where the user may have one).
    test_support::ProcessRun unshared(const std::string& shell)
    {
        return test_support::run(scratch, kUnshare, {::geteuid() == 0 ? "-m" : "-rm", "/bin/sh", "-c", shell}, scratch);
    }

    // Whether this machine lets the test make a mount namespace.
    bool canUnshare() { return fs::exists(kUnshare) && unshared("true").status == 0; }

    // Runs the session after `prepare` (shell commands making the home
    // unwritable) and then `after` (once the application ended), in a
    // mount namespace of its own.
    test_support::ProcessRun session(const std::string& prepare, const std::string& after = "true")
    {
        const fs::path script = test_support::sourcePath("tests/sessions/storage_failures.txt");
        return unshared(prepare + " && " + quoted(VESPERINE_APP) + " --verbose --script " + quoted(script) +
            "; status=$?; " + after + "; exit $status");
    }

    static constexpr const char* kUnshare = "/usr/bin/unshare";

    // What the session shows and leaves: four alerts, each with the cause
    // in the home's words, and every file as it was.
    using Snapshot = std::map<std::string, std::map<std::string, std::string>>;

    void expectRefusedAndKept(
        const test_support::ProcessRun& run, const std::string& cause, const Snapshot& before, const fs::path& after)
    {
        ASSERT_EQ(run.status, 0) << run.err.substr(run.err.size() > 4000 ? run.err.size() - 4000 : 0);
        const std::vector<std::string> alerts = alertsIn(run.err);
        const std::pair<const char*, std::string> expected[] = {
            {"The face engine could not start.", (home / "tmp").string()},
            {"The purchase could not be recorded, so nothing was bought.", (home / "Library").string()},
            {"The parts were not bought and no coins were taken.", (home / "Documents").string()},
            {"The movie could not be recorded.", (home / "Documents").string()},
        };
        for (const auto& entry : expected) {
            // Plain names, not a structured binding: clang 14 does not let a
            // lambda capture one.
            const char* what = entry.first;
            const std::string& folder = entry.second;
            const bool shown = std::any_of(alerts.begin(), alerts.end(), [&](const std::string& alert) {
                return alert.starts_with(what) && alert.find(folder) != std::string::npos &&
                    alert.find(cause) != std::string::npos;
            });
            EXPECT_TRUE(shown) << what << " " << folder << " " << cause;
        }
        EXPECT_EQ(filesUnder(after / "Documents"), before.at("Documents"));
        EXPECT_EQ(filesUnder(after / "Library"), before.at("Library"));
        for (const char* shot :
            {"storage_photo_alert.png", "storage_coins_alert.png", "storage_part_alert.png", "storage_movie_alert.png"})
            EXPECT_TRUE(fs::is_regular_file(scratch / shot)) << shot;
    }

    Snapshot snapshot() const
    {
        return {{"Documents", filesUnder(home / "Documents")}, {"Library", filesUnder(home / "Library")}};
    }

    os::TemporaryHome homes;
    fs::path home = homes.path() / "home";
    fs::path scratch = homes.path() / "scratch";
    EnvironmentScope homeVariable{"VESPERINE_HOME", home.string()};
    test_support::UserEnvironment user;
};

TEST_F(StorageFailureSession, AReadOnlyHomeRefusesEveryWriteWithItsCauseAndKeepsEverything)
{
    if (!canUnshare())
        GTEST_SKIP() << "this machine gives the test no mount namespace to make the home read-only in";
    firstLaunch();
    const auto before = snapshot();
    const test_support::ProcessRun run =
        session("mount --bind " + quoted(home) + " " + quoted(home) + " && mount -o remount,ro,bind " + quoted(home));
    expectRefusedAndKept(run, "the disk is read-only", before, home);
}

TEST_F(StorageFailureSession, AFullDiskRefusesEveryWriteWithItsCauseAndKeepsEverything)
{
    if (!canUnshare())
        GTEST_SKIP() << "this machine gives the test no mount namespace to mount a small tmpfs in";
    firstLaunch();
    const auto before = snapshot();
    // The home on a 16 MB tmpfs holding a copy of it, the rest of its room
    // taken by a file; afterwards the home's files are copied out to look at.
    const fs::path kept = homes.path() / "kept";
    const fs::path stage = homes.path() / "stage";
    fs::rename(home, stage);
    fs::create_directories(home);
    const test_support::ProcessRun run =
        session("mount -t tmpfs -o size=16m tmpfs " + quoted(home) + " && cp -a " + quoted(stage) + "/. " +
                quoted(home) + " && { dd if=/dev/zero of=" + quoted(home / "filler") + " bs=4k 2>/dev/null; true; }",
            "mkdir -p " + quoted(kept) + " && cp -a " + quoted(home / "Documents") + " " + quoted(home / "Library") +
                " " + quoted(kept));
    expectRefusedAndKept(run, "is full", before, kept);
}

}
