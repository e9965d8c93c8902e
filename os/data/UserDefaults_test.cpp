/*
 * Runs UserDefaults against real files in a temporary home: what survives a reload, what typed
 * lookups give, and what happens when a value, a save or the file itself is bad. The usual pattern
 * is to change values, save by synchronize() or by destruction, and read the same path through a
 * second object, so the result comes from the disk and not from memory. Log captures check that
 * problems are reported.
 */
#include "os/data/UserDefaults.h"

#include "os/core/log.h"
#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/data/property_list.h"
#include "os/data/sandbox.h"
#include "tests/support/environment.h"
#include "tests/support/test_data.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace os {
namespace {

TEST(UserDefaults, SurviveAReload)
{
    TemporaryHome home;
    // The half checks that a fraction of the time value survives the file.
    Date expiry(347155200.5);
    {
        auto& defaults = UserDefaults::standard();
        EXPECT_EQ(defaults.path(), preferencesDirectory() / "vesperine.plist");
        defaults.set("SNAccessTokenKey", "token-123");
        defaults.set("SNExpirationDateKey", expiry);
        defaults.set("count", 3);
        defaults.set("ratio", 0.5);
        defaults.set("flag", true);
        defaults.set("list", Array{"a", 1});
        defaults.set("settings", Dictionary{{"k", "v"}});
        defaults.set("gone", "x");
        defaults.remove("gone");
        ASSERT_TRUE(defaults.synchronize());
    }
    // Destroys the object behind `defaults`, which is why that reference lives in the inner block.
    // The next standard() has to read the file.
    UserDefaults::resetStandard();

    auto& reloaded = UserDefaults::standard();
    EXPECT_EQ(reloaded.string("SNAccessTokenKey"), "token-123");
    EXPECT_EQ(reloaded.date("SNExpirationDateKey"), expiry);
    EXPECT_EQ(reloaded.integer("count"), 3);
    EXPECT_EQ(reloaded.real("ratio"), 0.5);
    EXPECT_TRUE(reloaded.boolean("flag"));
    EXPECT_EQ(reloaded.array("list"), (Array{"a", 1}));
    EXPECT_EQ(reloaded.dictionary("settings"), (Dictionary{{"k", "v"}}));
    EXPECT_FALSE(reloaded.object("gone"));
}

TEST(UserDefaults, ChangesAreWrittenWhenTheObjectGoes)
{
    TemporaryHome home;
    auto path = home.path() / "prefs.plist";
    {
        UserDefaults defaults(path);
        // No synchronize() here: the destructor at the end of the block does the saving.
        defaults.set("MicroblogAuthData", "oauth_token=a&oauth_token_secret=b");
    }
    UserDefaults again(path);
    EXPECT_EQ(again.string("MicroblogAuthData"), "oauth_token=a&oauth_token_secret=b");
}

// The file holds sign-in tokens: readable by the user alone, whether it is
// new or was left readable by others before.
TEST(UserDefaults, FileIsReadableByTheUserAlone)
{
    TemporaryHome home;
    for (bool existedOpen : {false, true}) {
        auto path = home.path() / (existedOpen ? "open.plist" : "new.plist");
        if (existedOpen) {
            ASSERT_TRUE(writePropertyList(path, Dictionary{{"count", 1}}, PropertyListFormat::Binary));
            // Opens the file to everybody, so the check below fails if the save keeps the mode of
            // the file it replaces.
            std::filesystem::permissions(path, std::filesystem::perms::all);
        }
        UserDefaults defaults(path);
        // The change is needed: without it synchronize() returns true without writing, and the old
        // mode would stay.
        defaults.set("SNAccessTokenKey", "token");
        ASSERT_TRUE(defaults.synchronize());
        auto perms = std::filesystem::status(path).permissions();
        EXPECT_EQ(perms & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << path;
    }
}

TEST(UserDefaults, TypedLookupsOfOtherTypesGiveEmptyValues)
{
    TemporaryHome home;
    UserDefaults defaults(home.path() / "prefs.plist");
    defaults.set("text", "12");
    defaults.set("number", 7);
    // The text is not converted, although it looks like a number.
    EXPECT_EQ(defaults.integer("text"), 0);
    EXPECT_EQ(defaults.string("number"), "");
    EXPECT_FALSE(defaults.date("number"));
    EXPECT_TRUE(defaults.array("missing").empty());
    defaults.set("number", Value()); // null removes
    EXPECT_FALSE(defaults.object("number"));
}

TEST(UserDefaults, AppleLanguagesComeFromTheEnvironmentAndAreNotStored)
{
    TemporaryHome home;
    test_support::EnvironmentScope language("LANGUAGE", "ja_JP:fr");
    // Standard defaults created earlier would keep their old language list, so the reset follows
    // the variable.
    UserDefaults::resetStandard();
    auto& defaults = UserDefaults::standard();
    // "ja_JP" loses its region, and "en" is added at the end because the variable does not name
    // it.
    EXPECT_EQ(defaults.array("AppleLanguages"), (Array{"ja", "fr", "en"}));
    // Makes the object dirty so that a file is really written; otherwise the check below would
    // pass for want of a file.
    defaults.set("x", 1);
    defaults.synchronize();
    // A second object on the same path has no registered defaults and shows just what the file
    // holds.
    UserDefaults raw(defaults.path());
    EXPECT_FALSE(raw.object("AppleLanguages"));
}

// A sign-in that never expires (the distant future) is stored like any
// date; a value the file cannot hold at all is left out of it and lasts the
// run, and costs no other setting its place.
TEST(UserDefaults, OneValueThatCannotBeStoredCostsNoOther)
{
    TemporaryHome home;
    // The folder does not exist yet; synchronize() creates it.
    auto path = home.path() / "Preferences" / "prefs.plist";
    {
        UserDefaults defaults(path);
        defaults.set("SNAccessTokenKey", "token-123");
        defaults.set("SNExpirationDateKey", Date::distantFuture());
        // The null sits inside an array because set() would take a bare null as a removal.
        defaults.set("planted", Array{"text with a \0 zero", Value()});
        LogCapture log;
        Error error;
        EXPECT_FALSE(defaults.synchronize(&error));
        EXPECT_EQ(error.code, PropertyListUnsupportedValue);
        // One line, for the value left out: the second write succeeds, so no "could not be
        // written" follows.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("\"planted\" cannot be stored"), std::string::npos) << log.lines()[0];
        EXPECT_TRUE(defaults.object("planted"));
        // Makes the object dirty again, so the destructor meets the same unstorable value and must
        // still save this one.
        defaults.set("later", 7);
    }
    UserDefaults reloaded(path);
    EXPECT_EQ(reloaded.string("SNAccessTokenKey"), "token-123");
    EXPECT_EQ(reloaded.date("SNExpirationDateKey"), Date::distantFuture());
    EXPECT_EQ(reloaded.integer("later"), 7);
    EXPECT_FALSE(reloaded.object("planted"));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".damaged"));
}

// A save killed half-way (here by the file-size limit, mid-write) leaves a
// temporary file only the user can read, and the next process that saves
// into that folder removes it.
TEST(UserDefaults, ASaveKilledHalfWayLeavesNothingOthersCanRead)
{
    TemporaryHome home;
    auto folder = home.path() / "Preferences";
    auto path = folder / "prefs.plist";
    // Far larger than the 4096-byte limit below, so the write is sure to cross it.
    const std::string token = "token-" + std::string(100000, 's');
    auto saveInALimitedProcess = [&] {
        // The signal's default action may dump core; a limit of zero prevents that file.
        rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        rlimit small{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
        UserDefaults defaults(path);
        defaults.set("SNAccessTokenKey", token);
        defaults.synchronize();
        // Reached only if the save was not killed, and then the expected signal is missing and the
        // test fails. The limits stay in the child process that EXPECT_EXIT runs this in.
        std::exit(0);
    };
    EXPECT_EXIT(saveInALimitedProcess(), ::testing::KilledBySignal(SIGXFSZ), "");
    auto leftOvers = [&] {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path() != path)
                found.push_back(entry.path());
        }
        return found;
    };
    auto left = leftOvers();
    // A process killed by a signal runs no destructors, so the writer could not remove its
    // temporary file.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(std::filesystem::status(left[0]).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Stale files are swept on a process's first write into a folder. The earlier save ran in the
    // child, so this is the first one here, and the lock of the dead writer is gone.
    UserDefaults next(path);
    next.set("count", 1);
    EXPECT_TRUE(next.synchronize());
    EXPECT_TRUE(leftOvers().empty());
}

TEST(UserDefaults, DamagedFileIsMovedAsideNotLost)
{
    const auto keyWithZero = readFile(test_support::testDataPath("badinput/utf16-key-with-nul.bplist"));
    ASSERT_TRUE(keyWithZero);
    for (const Bytes& content :
        {Bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0', ' ', 'j', 'u', 'n', 'k'}, *keyWithZero}) {
        // A new home each round, so the ".damaged" file of the first content cannot satisfy the
        // check for the second.
        TemporaryHome home;
        auto path = home.path() / "prefs.plist";
        ASSERT_TRUE(writeFileAtomically(path, content));
        // Must exist before the object, since the constructor loads the file and logs the damage.
        LogCapture log;
        UserDefaults defaults(path);
        EXPECT_FALSE(defaults.object("anything"));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("moved aside"), std::string::npos) << log.lines()[0];
        auto aside = home.path() / "prefs.plist.damaged";
        // The moved file keeps its bytes unchanged, so its content can still be examined.
        EXPECT_EQ(readFile(aside), content);
        // The path is free again after the move, and saving works as on a first run.
        defaults.set("fresh", 1);
        EXPECT_TRUE(defaults.synchronize());
        EXPECT_EQ(UserDefaults(path).integer("fresh"), 1);
    }
}

}
}
