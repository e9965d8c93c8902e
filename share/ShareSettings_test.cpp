/*
 * These tests check how share settings are loaded from a property list, combined with the live
 * sign-in state, written back and shown on a form. Most tests put a file in place with store(),
 * call ShareSettings::load, then read the file again with stored(), so both the returned object
 * and the disk are checked. Form tests pass a RecordedShareControls through setButtonState first
 * and then through the change calls. One test installs an atomic-write hook that is shared beyond
 * the fixture and has to be cleared afterwards.
 */
#include "share/ShareSettings.h"

#include "share/share_session.h"
#include "share/share_test_controls.h"

#include "app/state/ZuTFileUtils.h"
#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"
#include "os/data/atomic_file.h"
#include "os/data/property_list.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using Kind = ShareSettings::Kind;

class ShareSettingsTest : public ::testing::Test {
protected:
    // Clears the write hook even when a test leaves early, since a hook left in place would reach
    // the writes of later tests.
    ~ShareSettingsTest() override { os::setAtomicWriteInterruption(nullptr); }

    static std::string moviePath() { return ZuTFileUtils::docDirSlash() + "shareMovie.plist"; }
    static void store(const std::string& path, os::Dictionary values)
    {
        // A fatal assertion in a helper returns from the helper only; the calling test records the
        // failure but runs on.
        ASSERT_TRUE(os::writePropertyList(path, os::Value(std::move(values)), os::PropertyListFormat::Xml));
    }
    static os::Dictionary stored(const std::string& path)
    {
        auto value = os::readPropertyList(path);
        // A missing, unreadable or non-dictionary file reads as an empty dictionary, so a
        // comparison with expected keys fails instead of dereferencing nothing.
        return value && value->isDictionary() ? value->asDictionary() : os::Dictionary();
    }

    // GoogleTest builds a new fixture object for each test, so this member is constructed anew
    // before each test body.
    os::TemporaryHome m_home;
};

TEST_F(ShareSettingsTest, FirstScreenWithoutFileOrSignInsWritesTheDefaults)
{
    // The empty braces mean neither target is signed in. Loading alone must create the file, as
    // nothing is set before it is read back.
    ShareSettings::load(Kind::Movie, {});
    EXPECT_EQ(stored(moviePath()),
        (os::Dictionary{{"socialnet_valid", "no"}, {"socialnet_on", "no"}, {"save_on", "yes"}, {"mail_on", "no"},
            {"geotag_on", "no"}, {"videosite_valid", "no"}, {"videosite_on", "no"}}));

    // The snapshot settings have their own file and carry microblog keys where the movie settings
    // carry videosite keys.
    ShareSettings::load(Kind::Snapshot, {});
    EXPECT_EQ(stored(ZuTFileUtils::docDirSlash() + "shareSnapshot.plist"),
        (os::Dictionary{{"socialnet_valid", "no"}, {"socialnet_on", "no"}, {"microblog_valid", "no"},
            {"microblog_on", "no"}, {"save_on", "yes"}, {"mail_on", "no"}, {"geotag_on", "no"}}));
}

// Stored flags are kept only as the string "yes" (anything else reads "no"),
// and a target's "_on" survives only while its sign-in is live.
TEST_F(ShareSettingsTest, StoredFlagsFollowTheLiveSignIns)
{
    // One stored value goes under all four "_on" keys, and one sign-in state is used for both
    // targets.
    struct Case {
        os::Value storedOn;
        bool signedIn;
        const char* expectedOn;
    };
    // Only the exact string counts: "YES", the boolean true, the number 1 and an array holding
    // "yes" all have to come back as "no".
    const Case cases[] = {
        {"yes", true, "yes"},
        {"yes", false, "no"}, // the sign-in expired or was removed
        {"", true, "no"},
        {"YES", true, "no"},
        {true, true, "no"},
        {1, true, "no"},
        {os::Array{"yes"}, true, "no"},
    };
    for (const Case& c : cases) {
        // The file claims socialnet_valid is "yes" and has no videosite_valid at all. Both must
        // end up equal to the sign-in state passed to load, which proves that the stored validity
        // is not believed.
        store(moviePath(),
            {{"socialnet_on", c.storedOn}, {"videosite_on", c.storedOn}, {"socialnet_valid", "yes"},
                {"mail_on", c.storedOn}, {"save_on", c.storedOn}, {"videosite_public", 1}});
        ShareSettings settings = ShareSettings::load(Kind::Movie, {c.signedIn, c.signedIn});
        SCOPED_TRACE(c.storedOn.description() + (c.signedIn ? " signed in" : " signed out"));
        os::Dictionary file = stored(moviePath());
        for (const char* key : {"socialnet_on", "videosite_on"})
            EXPECT_EQ(*file.get(key), os::Value(c.expectedOn)) << key;
        EXPECT_EQ(*file.get("socialnet_valid"), os::Value(c.signedIn ? "yes" : "no"));
        EXPECT_EQ(*file.get("videosite_valid"), os::Value(c.signedIn ? "yes" : "no"));
        // Mail and save need no sign-in, so their result depends on the stored value alone. For
        // the row {"yes", false}, socialnet_on becomes "no" while mail_on stays "yes".
        const char* storedFlag = c.storedOn == os::Value("yes") ? "yes" : "no";
        EXPECT_EQ(*file.get("mail_on"), os::Value(storedFlag));
        EXPECT_EQ(*file.get("save_on"), os::Value(storedFlag));
        // A key that is not a yes/no flag passes through load with its number unchanged.
        EXPECT_EQ(*file.get("videosite_public"), os::Value(1));
        EXPECT_EQ(settings.values(), file);
    }
}

TEST_F(ShareSettingsTest, ExpiredSavedTokenLeavesTheTargetOffWithItsSignInButton)
{
    store(moviePath(), {{"socialnet_on", "yes"}, {"socialnet_valid", "yes"}});
    auto& defaults = os::UserDefaults::standard();
    defaults.set("SNAccessTokenKey", "old-token");
    // Sixty seconds in the past makes the session invalid while its token is still stored.
    defaults.set("SNExpirationDateKey", os::Date::now().addingSeconds(-60));
    auto session = share::makeSocialNetSession(nullptr);
    // Proves the saved token was picked up, so the invalid session below comes from the expiry
    // date and not from a missing token.
    ASSERT_EQ(session->accessToken(), "old-token");

    // The first sign-in value belongs to the social network, the second to the other target, here
    // signed out.
    ShareSettings settings = ShareSettings::load(Kind::Movie, {session->isSessionValid(), false});
    RecordedShareControls form;
    settings.setButtonState(form);

    EXPECT_FALSE(settings.flag("socialnet_on"));
    EXPECT_FALSE(form.switches[ShareSwitch::SocialNet].on);
    EXPECT_FALSE(form.switches[ShareSwitch::SocialNet].enabled);
    EXPECT_TRUE(form.signInEnabled[ShareTarget::SocialNet]);
    // Done still sends the copy to the photo album (Save is on by default).
    EXPECT_TRUE(form.doneEnabled);
}

// Each switch stores its flag; Done is on while any switch that sends the
// picture somewhere is on (geotag alone sends nothing).
TEST_F(ShareSettingsTest, SwitchesStoreTheirFlagsAndEverySendingSwitchEnablesDone)
{
    struct Case {
        const char* name;
        std::vector<ShareSwitch> on;
        bool doneEnabled;
    };
    const Case cases[] = {
        {"nothing", {}, false},
        {"geotag alone", {ShareSwitch::Geotag}, false},
        {"mail alone", {ShareSwitch::Mail}, true},
        {"save alone", {ShareSwitch::Save}, true},
        {"social network alone", {ShareSwitch::SocialNet}, true},
        {"microblog alone", {ShareSwitch::Upload}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file of the previous row is still there, but each pass sets all five switches, so no
        // earlier flag affects the result.
        ShareSettings settings = ShareSettings::load(Kind::Snapshot, {true, true});
        RecordedShareControls form;
        settings.setButtonState(form);
        // Switches that should be off are reported too. Save is on by default, so without this the
        // "nothing" row would find Done enabled.
        for (ShareSwitch which :
            {ShareSwitch::SocialNet, ShareSwitch::Upload, ShareSwitch::Mail, ShareSwitch::Save, ShareSwitch::Geotag}) {
            form.switches[which].on = std::find(c.on.begin(), c.on.end(), which) != c.on.end();
            settings.switchChanged(which, form);
        }
        EXPECT_EQ(form.doneEnabled, c.doneEnabled);
        os::Dictionary file = stored(settings.path());
        // Comparing the whole list is enough because no row turns on more than one switch.
        EXPECT_EQ(*file.get("mail_on"), os::Value(c.on == std::vector{ShareSwitch::Mail} ? "yes" : "no"));
        EXPECT_EQ(*file.get("save_on"), os::Value(c.on == std::vector{ShareSwitch::Save} ? "yes" : "no"));
    }
}

TEST_F(ShareSettingsTest, SignInAndSignOutSwitchTheTargetWithIt)
{
    // Save off: Done follows the target alone.
    store(moviePath(), {{"save_on", "no"}});
    ShareSettings settings = ShareSettings::load(Kind::Movie, {});
    RecordedShareControls form;
    settings.setButtonState(form);

    // For a movie the Upload target is stored under the videosite keys, as the file checks below
    // show.
    settings.validityChanged(ShareTarget::Upload, true, form);
    EXPECT_TRUE(form.switches[ShareSwitch::Upload].on);
    EXPECT_TRUE(form.switches[ShareSwitch::Upload].enabled);
    EXPECT_FALSE(form.signInEnabled[ShareTarget::Upload]);
    EXPECT_TRUE(form.signInEnabled[ShareTarget::SocialNet]);
    EXPECT_TRUE(form.doneEnabled);
    EXPECT_EQ(*stored(settings.path()).get("videosite_on"), os::Value("yes"));
    EXPECT_EQ(*stored(settings.path()).get("videosite_valid"), os::Value("yes"));

    settings.validityChanged(ShareTarget::Upload, false, form);
    EXPECT_FALSE(form.switches[ShareSwitch::Upload].on);
    EXPECT_FALSE(form.switches[ShareSwitch::Upload].enabled);
    EXPECT_TRUE(form.signInEnabled[ShareTarget::Upload]);
    // With Save off and the target signed out, nothing is left to send to.
    EXPECT_FALSE(form.doneEnabled);
    EXPECT_EQ(*stored(settings.path()).get("videosite_valid"), os::Value("no"));
}

TEST_F(ShareSettingsTest, InterruptedWriteKeepsTheOldFile)
{
    store(moviePath(), {{"mail_addresses", "Ann.L,ann@x.org"}, {"mail_on", "yes"}});
    ShareSettings settings = ShareSettings::load(Kind::Movie, {});
    // Taken after load, because load itself rewrites the file with the missing flags; the stored
    // input would not compare equal.
    const os::Dictionary before = stored(moviePath());

    os::setAtomicWriteInterruption([](const std::filesystem::path&) { return false; });
    settings.setFlag("mail_on", false);
    os::setAtomicWriteInterruption(nullptr);

    EXPECT_EQ(stored(moviePath()), before);
    EXPECT_FALSE(settings.flag("mail_on")); // the screen goes on with its own values
}

// A file too large to read at once (8 MB of entities in one string took the
// property-list reader half a minute) is set aside the same way.
TEST_F(ShareSettingsTest, DamagedFileIsSetAsideAndTheDefaultsWritten)
{
    // Cut off inside a string, so the XML never closes.
    const std::string damaged = "<?xml version=\"1.0\"?><plist><array><string>Ann.L,ann@x.org";
    // Well-formed once its end is added, so its size is what sets it apart. Each 24-byte piece
    // holds one entity, which makes about 350,000 of them before 8 MB is reached.
    std::string entities = "<?xml version=\"1.0\"?><plist><dict><key>mail_addresses</key><string>";
    while (entities.size() < (8u << 20))
        entities += "Ann &amp; Bob,ann@x.org;";
    entities += "</string></dict></plist>";
    // Three kinds of damage: broken XML, a valid list whose root is an array, and the oversized
    // file.
    for (std::string_view content :
        {std::string_view(damaged), std::string_view("<plist><array/></plist>"), std::string_view(entities)}) {
        ASSERT_TRUE(os::writeFileAtomically(moviePath(), content));
        ShareSettings settings = ShareSettings::load(Kind::Movie, {});
        EXPECT_EQ(os::readFile(moviePath() + ".damaged"), os::Bytes(content.begin(), content.end()));
        // Seven is the number of default movie keys; mail_addresses is not among them, hence no
        // recipients.
        EXPECT_EQ(stored(moviePath()).size(), 7u);
        EXPECT_EQ(settings.recipients().count(), 0u);
        // Removed so that the next pass cannot succeed on the copy this one left.
        std::filesystem::remove(moviePath() + ".damaged");
    }
}

// Recipients other than a string, or entries without an address, give no
// rows (and no crash).
TEST_F(ShareSettingsTest, RecipientsOnlyFromAStoredString)
{
    struct Case {
        os::Value stored;
        size_t rows;
    };
    // Entries are split at ";" and each is a name, a comma and an address. "no comma here;;Bob,"
    // therefore gives an entry without a comma, an empty one and one with an empty address: no
    // rows.
    const Case cases[] = {
        {"Ann.L,ann@x.org;Bob,bob@y.org", 2},
        {os::Array{"Ann.L,ann@x.org"}, 0},
        {42, 0},
        {"no comma here;;Bob,", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        store(moviePath(), {{"mail_addresses", c.stored}});
        EXPECT_EQ(ShareSettings::load(Kind::Movie, {}).recipients().count(), c.rows) << c.stored.description();
    }
}

}
