/*
 * Runs one set of tests against both the file and a real Secret Service, then checks the choice
 * made without a bus and the file's modes, damage handling and refusal to overwrite. The
 * parameterised fixture gives each test a home of its own and has the keychain choose its store
 * anew before and after. For the Secret Service it first starts a private bus and keyring daemon,
 * shared by the process, and skips the test when they cannot be had. The file tests also use
 * KeychainFileStore directly, to act as a second process or to work on a file they have spoilt.
 */
#include "os/services/Keychain.h"

#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/data/property_list.h"
#include "os/data/sandbox.h"
#include "os/services/KeychainFileStore.h"
#include "os/services/KeychainSecretStore.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/bytes_of.h"
#include "tests/support/environment.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace os {
namespace {

using test_support::bytesOf;

// A session bus and a keyring daemon of the test's own, the keyring
// unlocked (the way a desktop login leaves it), for the process: GLib keeps
// its session-bus connection for the process, so every test of the binary
// uses the same one. Ended at exit.
class PrivateKeyring {
public:
    static PrivateKeyring* start()
    {
        // A failed start is remembered as null, so later tests skip at once instead of waiting for
        // the daemons again. The exit handler reads the static variable because atexit takes a
        // plain function, which a lambda with captures cannot become.
        static PrivateKeyring* keyring = [] {
            auto* k = new PrivateKeyring;
            if (!k->launch()) {
                delete k;
                return static_cast<PrivateKeyring*>(nullptr);
            }
            std::atexit([] { keyring->stop(); });
            return k;
        }();
        return keyring;
    }

    std::string error;

private:
    bool launch()
    {
        m_scratch.emplace();
        m_directory = m_scratch->path();
        std::string config = test_support::sourcePath("tests/support/dbus-session.conf");
        std::string command = "dbus-daemon --config-file=" + config + " --fork --print-address=1 --print-pid=1";
        // With --fork the started process exits once the bus runs in the background, so pclose
        // does not wait for the bus itself. The address is read from the first line and the
        // process id from the second.
        FILE* daemon = popen(command.c_str(), "r");
        if (!daemon)
            return false;
        char line[512] = {};
        std::string address = fgets(line, sizeof line, daemon) ? line : "";
        std::string pid = fgets(line, sizeof line, daemon) ? line : "";
        pclose(daemon);
        // fgets keeps the newline, which would otherwise become part of the address. The process
        // id needs no trimming, as atoi stops at the newline.
        while (!address.empty() && address.back() == '\n')
            address.pop_back();
        if (address.empty() || pid.empty()) {
            error = "dbus-daemon did not start";
            return false;
        }
        m_busPid = std::atoi(pid.c_str());
        // Must come before this process first connects to a session bus, since GLib would then
        // hold on to the desktop's. startKeyring also reads the variable, to pass it to the
        // daemon.
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        return startKeyring();
    }

    bool startKeyring()
    {
        // Folders of its own keep the daemon away from the user's real keyrings and sockets.
        std::filesystem::create_directories(m_directory / "data");
        std::filesystem::create_directories(m_directory / "run");
        ::chmod((m_directory / "run").c_str(), 0700);
        int input[2];
        if (pipe(input) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The read end becomes the daemon's standard input. Its copy of the write end is closed,
        // as otherwise the daemon would itself hold the pipe open and never see the end of the
        // input.
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        std::vector<std::string> environment{"PATH=/usr/bin:/bin", "HOME=" + m_directory.string(),
            "XDG_DATA_HOME=" + (m_directory / "data").string(), "XDG_RUNTIME_DIR=" + (m_directory / "run").string(),
            std::string("DBUS_SESSION_BUS_ADDRESS=") + std::getenv("DBUS_SESSION_BUS_ADDRESS")};
        // These pointers lead into the strings of `environment`, which must stay unchanged until
        // posix_spawnp has returned. The list ends with a null pointer.
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        const char* argv[] = {"gnome-keyring-daemon", "--unlock", "--components=secrets", "--foreground", nullptr};
        int status = posix_spawnp(
            &m_keyringPid, "gnome-keyring-daemon", &actions, nullptr, const_cast<char**>(argv), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        if (status != 0) {
            close(input[1]);
            error = "gnome-keyring-daemon cannot be started";
            return false;
        }
        // The login keyring's password, then the end of the input.
        ssize_t written = write(input[1], "vesperine", 9);
        (void)written;
        close(input[1]);
        // The daemon takes its name on the bus a moment after it started.
        for (int attempt = 0; attempt < 200; ++attempt) {
            // With 200 tries and 50 ms after each failed one, the pauses alone come to 10 seconds
            // before giving up; a probe may add up to its own one-second time-out.
            if (KeychainSecretStore::serviceAnswers(1))
                return true;
            usleep(50'000);
        }
        error = "the keyring daemon did not answer";
        return false;
    }

    // The keyring is a client of the bus, so it ends first. It is a child of this process and is
    // waited for; the bus forked away and can only be signalled. An id of 0 means not started and
    // must not reach kill, which would signal this process's whole group. The folder goes last,
    // when the keyring no longer uses it.
    void stop()
    {
        if (m_keyringPid > 0) {
            kill(m_keyringPid, SIGTERM);
            waitpid(m_keyringPid, nullptr, 0);
        }
        if (m_busPid > 0)
            kill(m_busPid, SIGTERM);
        m_scratch.reset();
    }

    // The daemons' home, removed when they are stopped.
    std::optional<test_support::ScratchDirectory> m_scratch;
    std::filesystem::path m_directory;
    pid_t m_keyringPid = 0;
    pid_t m_busPid = 0;
};

class KeychainTest : public ::testing::TestWithParam<Keychain::Backend> {
protected:
    // The members exist before SetUp runs, so the home is in place and the setting is "file"
    // unless it is cleared here.
    void SetUp() override
    {
        if (GetParam() == Keychain::Backend::SecretService) {
            PrivateKeyring* keyring = PrivateKeyring::start();
            if (!keyring)
                GTEST_SKIP() << "no keyring daemon for the test";
            // Left to itself, the keychain finds the keyring that answers.
            m_choice.set(nullptr);
        }
        // The keychain keeps its first choice, so the reset must follow the change of the setting.
        // The assertion then stops a test from passing against the wrong store.
        Keychain::resetForTesting();
        ASSERT_EQ(Keychain::shared().backend(), GetParam());
    }
    void TearDown() override { Keychain::resetForTesting(); }

    Keychain& keychain() { return Keychain::shared(); }

    TemporaryHome home;
    test_support::EnvironmentScope m_choice{"VESPERINE_KEYCHAIN", "file"};
};

const GenericPasswordItem kItem{"videoSiteAuthDefaultKey", "OAuth", "OAuth", "AfterFirstUnlockThisDeviceOnly",
    bytesOf("refresh_token=1%2Fabc&scope=video")};
const GenericPasswordQuery kQuery{"videoSiteAuthDefaultKey", "OAuth", std::string("OAuth")};

TEST_P(KeychainTest, ItemsGoInComeBackAndGo)
{
    Bytes data;
    EXPECT_EQ(keychain().copyData(kQuery, data), KeychainItemNotFound);
    EXPECT_EQ(keychain().remove(kQuery), KeychainItemNotFound);

    ASSERT_EQ(keychain().add(kItem), KeychainSuccess);
    ASSERT_EQ(keychain().copyData(kQuery, data), KeychainSuccess);
    EXPECT_EQ(data, kItem.data);
    // Service and account match here, so only the generic can rule the item out; the next line
    // varies the account and leaves the generic open.
    EXPECT_EQ(keychain().copyData({kItem.service, kItem.account, std::string("Other")}, data), KeychainItemNotFound);
    EXPECT_EQ(keychain().copyData({kItem.service, "someone", std::nullopt}, data), KeychainItemNotFound);

    EXPECT_EQ(keychain().remove(kQuery), KeychainSuccess);
    EXPECT_EQ(keychain().copyData(kQuery, data), KeychainItemNotFound);
}

TEST_P(KeychainTest, SavingTwiceLeavesOneItem)
{
    ASSERT_EQ(keychain().add(kItem), KeychainSuccess);
    // Only the data differs, which shows that service and account decide what counts as a
    // duplicate.
    GenericPasswordItem newer = kItem;
    newer.data = bytesOf("refresh_token=2");
    EXPECT_EQ(keychain().add(newer), KeychainDuplicateItem);

    // A save replaces the item: delete, then add.
    EXPECT_EQ(keychain().remove(kQuery), KeychainSuccess);
    ASSERT_EQ(keychain().add(newer), KeychainSuccess);
    Bytes data;
    ASSERT_EQ(keychain().copyData(kQuery, data), KeychainSuccess);
    EXPECT_EQ(data, newer.data);
    EXPECT_EQ(keychain().remove(kQuery), KeychainSuccess);
    EXPECT_EQ(keychain().remove(kQuery), KeychainItemNotFound);
}

// Neither store checks for empty names, so the refusal has to come from Keychain. It matters for
// the file: a saved item with an empty service would make parseKeychainFile reject the whole list,
// and the other items would be moved aside with it.
TEST_P(KeychainTest, EmptyServiceOrAccountIsRefused)
{
    Bytes data;
    for (const GenericPasswordQuery& query : {GenericPasswordQuery{"", "OAuth", std::nullopt},
             GenericPasswordQuery{"videoSiteAuthDefaultKey", "", std::nullopt}}) {
        EXPECT_EQ(keychain().add({query.service, query.account, "OAuth", "", bytesOf("x")}), KeychainBadArguments);
        EXPECT_EQ(keychain().copyData(query, data), KeychainBadArguments);
        EXPECT_EQ(keychain().remove(query), KeychainBadArguments);
    }
}

TEST_P(KeychainTest, AnotherSandboxSeesNoItems)
{
    ASSERT_EQ(keychain().add(kItem), KeychainSuccess);
    {
        // There is no reset between the two homes, so the sandbox must be looked up on each call
        // and not kept with the chosen backend.
        TemporaryHome other;
        Bytes data;
        EXPECT_EQ(keychain().copyData(kQuery, data), KeychainItemNotFound);
    }
    // Back in the first home the item is still there, so the other home hid it without deleting
    // it.
    EXPECT_EQ(keychain().remove(kQuery), KeychainSuccess);
}

INSTANTIATE_TEST_SUITE_P(Backends, KeychainTest,
    ::testing::Values(Keychain::Backend::File, Keychain::Backend::SecretService),
    [](const auto& info) { return info.param == Keychain::Backend::File ? "File" : "SecretService"; });

// With both variables unset, serviceAnswers returns before it asks GLib for a connection. That
// matters when earlier tests ran the private keyring, since GLib may still hold its connection to
// that bus.
TEST(Keychain, WithoutASessionBusItemsStayInTheSandbox)
{
    test_support::EnvironmentScope choice("VESPERINE_KEYCHAIN", nullptr);
    test_support::EnvironmentScope bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    test_support::EnvironmentScope runtime("XDG_RUNTIME_DIR", nullptr);
    Keychain::resetForTesting();
    EXPECT_EQ(Keychain::shared().backend(), Keychain::Backend::File);
    Keychain::resetForTesting();
}

// The file of the sandbox.

std::filesystem::path keychainFile()
{
    return libraryDirectory() / "Keychains" / "keychain.plist";
}

// The mask drops the file-type bits: a regular file's 0100600 gives 0600. For a missing file stat
// fails and the zeroed struct gives 0, which no expectation here accepts.
mode_t modeOf(const std::filesystem::path& path)
{
    struct stat info { };
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(KeychainFile, IsTheUsersAloneAndOutlivesTheProcess)
{
    TemporaryHome home;
    test_support::EnvironmentScope choice("VESPERINE_KEYCHAIN", "file");
    Keychain::resetForTesting();
    ASSERT_EQ(Keychain::shared().add(kItem), KeychainSuccess);
    EXPECT_EQ(modeOf(keychainFile()), 0600u);
    EXPECT_EQ(modeOf(keychainFile().parent_path()), 0700u);

    // Another process (a store of its own) reads what was written.
    KeychainFileStore reloaded(keychainFile());
    Bytes data;
    ASSERT_EQ(reloaded.copyData(kQuery, data), KeychainSuccess);
    EXPECT_EQ(data, kItem.data);

    // A file someone opened up is the user's alone again after the next write.
    ::chmod(keychainFile().c_str(), 0644);
    // Removing the last item still writes a file, with an empty list, so there is a mode to check.
    ASSERT_EQ(reloaded.remove(kQuery), KeychainSuccess);
    EXPECT_EQ(modeOf(keychainFile()), 0600u);
}

TEST(KeychainFile, DamagedFileIsMovedAsideAndTheStoreStartsEmpty)
{
    TemporaryHome home;
    KeychainFileStore store(keychainFile());
    ASSERT_EQ(store.add(kItem), KeychainSuccess);
    Bytes whole = *readFile(keychainFile());

    struct Case {
        const char* what;
        Bytes bytes;
    };
    auto plist = [](Dictionary root) {
        return *serializePropertyList(Value(std::move(root)), PropertyListFormat::Binary);
    };
    // All four strings are present and the empty ones are allowed, so the missing data is the sole
    // reason to reject this entry.
    Dictionary withoutData{
        {"service", Value("s")}, {"account", Value("a")}, {"generic", Value("")}, {"accessible", Value("")}};
    std::vector<Case> cases{
        {"not a property list", bytesOf("garbage")},
        {"cut short", Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2))},
        {"items not a list", plist({{"Items", Value("x")}})},
        {"an item without data", plist({{"Items", Value(Array{Value(withoutData)})}})},
    };
    // Reading alone triggers the move, and the answer is "not found" rather than "not available".
    // Nothing is written back, so the original path stays empty. Each case compares the .damaged
    // file with its own bytes, so a later damaged file must replace the one set aside before.
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFileAtomically(keychainFile(), std::span<const uint8_t>(c.bytes)));
        Bytes data;
        EXPECT_EQ(store.copyData(kQuery, data), KeychainItemNotFound) << c.what;
        EXPECT_EQ(*readFile(keychainFile().string() + ".damaged"), c.bytes) << c.what;
        EXPECT_FALSE(std::filesystem::exists(keychainFile())) << c.what;
    }
    EXPECT_EQ(store.add(kItem), KeychainSuccess);
    // Parsing the file directly compares every field of the item; copyData would show only its
    // data.
    EXPECT_EQ(parseKeychainFile(*readFile(keychainFile())), std::vector<GenericPasswordItem>{kItem});
}

TEST(KeychainFile, UnreadableFileIsNeverWrittenOver)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TemporaryHome home;
    KeychainFileStore store(keychainFile());
    ASSERT_EQ(store.add(kItem), KeychainSuccess);
    ::chmod(keychainFile().c_str(), 0);
    // The service is new, so the duplicate check cannot be what stops this add; load must fail
    // first. Mode 0 would not by itself protect the file, because replacing a file by rename needs
    // permission on the folder only.
    EXPECT_EQ(store.add({"other", "OAuth", "", "", bytesOf("y")}), KeychainNotAvailable);
    ::chmod(keychainFile().c_str(), 0600);
    Bytes data;
    EXPECT_EQ(store.copyData(kQuery, data), KeychainSuccess);
}

} // namespace
} // namespace os
