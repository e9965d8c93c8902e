/*
 * Runs the sibling checks against real property-list files in the documents folder and compares
 * both the file left behind and the shared arrays. An environment variable decides which URL
 * schemes count as installed, for as long as its object is in scope. Two tests start from an
 * oversized file, one small enough to be read and trimmed, the other refused and replaced. The
 * last test follows siblings as they come and go and then the bonuses; each step starts from the
 * files the step before left, so their order matters.
 */
#include "app/state/SiblingApps.h"
#include "app/state/app_test_fixture.h"

#include "os/core/log.h"

namespace {

using Siblings = AppStateTest;

std::string installationPath()
{
    return ZuTFileUtils::docDirSlash() + "InstallationState.plist";
}

// Takes the values in the order of siblingOnceInstalled, so installationState(1, 0, 1) corresponds
// to {1, 0, 1}.
os::Value installationState(int rs, int qv, int tz)
{
    return os::Dictionary{{"KeyInstallationQV", qv}, {"KeyInstallationRS", rs}, {"KeyInstallationTZ", tz}};
}

// A file that holds more than its three keys (100,000 made every launch read
// it for seconds, five times over) keeps only them, with their values.
TEST_F(Siblings, AnInstallationFileWithKeysOfNoUseKeepsOnlyItsThree)
{
    // No scheme is set in this test, so a recomputed state would be 0, 0, 0. The two ones show
    // that trimming copies the stored values.
    os::Dictionary grown{{"KeyInstallationRS", 1}, {"KeyInstallationQV", 0}, {"KeyInstallationTZ", 1}};
    // 1000 extra keys and the three real ones make the 1003 in the log, below the reader's limit
    // of 10000, so the file is read and then trimmed.
    for (int i = 0; i < 1000; ++i)
        grown.set("KeyGrown" + std::to_string(i), i);
    ASSERT_TRUE(os::writePropertyList(installationPath(), grown, os::PropertyListFormat::Binary));
    os::LogCapture logged;
    app::SiblingApps::checkAppInstallation();
    EXPECT_EQ(readPlist(installationPath()), installationState(1, 0, 1));
    EXPECT_TRUE(logged.contains("InstallationState.plist held 1003 keys; only its 3 are kept"));
    app::SiblingApps::checkOnceInstalled();
    EXPECT_EQ(siblingOnceInstalled, (std::array<uint8_t, 3>{1, 0, 1}));
}

// An installation state of 800,000 keys in XML, as earlier versions wrote
// it, kept launch in the property-list reader for 22 s: it is refused
// unread, kept aside for the user, and written afresh.
TEST_F(Siblings, AnInstallationFileOf800000KeysNeitherHoldsUpLaunchNorIsLost)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                      "\t<key>KeyInstallationRS</key>\n\t<integer>1</integer>\n";
    // With the key above this makes 800,001 entries, far over the limit of 10000.
    for (int i = 0; i < 800'000; ++i)
        xml += "\t<key>KeyGrown" + std::to_string(i) + "</key>\n\t<integer>1</integer>\n";
    xml += "</dict>\n</plist>\n";
    ASSERT_TRUE(os::writeFileAtomically(installationPath(), xml));
    os::LogCapture logged;
    app::SiblingApps::checkAppInstallation();
    // The copy set aside has to match the original byte for byte.
    EXPECT_EQ(os::readFile(installationPath() + ".damaged"), os::Bytes(xml.begin(), xml.end()));
    // The refused file held a 1 for the first product; the zero here shows that the new state
    // comes from the schemes alone.
    EXPECT_EQ(readPlist(installationPath()), installationState(0, 0, 0));
    EXPECT_TRUE(logged.contains(installationPath() +
        ": property list refused, too large to read: too many keys in one dictionary (at most 10000)"));
}

TEST_F(Siblings, InstalledStateFollowsTheSchemesAndTheFileOnlyGrows)
{
    // No file exists yet, so the first check creates one with three zeros.
    app::SiblingApps::checkAppInstallation();
    EXPECT_EQ(siblingAppInstalled, (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(readPlist(installationPath()), installationState(0, 0, 0));

    {
        // The second scheme alone sets entry 1 of the four detected states, but the first of the
        // three stored keys.
        os::test::EnvironmentVariable lite("VESPERINE_INSTALLED_URL_SCHEMES", "ruskwelllite");
        app::SiblingApps::checkAppInstallation();
        EXPECT_EQ(siblingAppInstalled, (std::array<uint8_t, 4>{0, 1, 0, 0}));
        EXPECT_EQ(readPlist(installationPath()), installationState(1, 0, 0));
    }
    {
        // Removing a sibling alone does not rewrite the file.
        WriteRecorder writes;
        app::SiblingApps::checkAppInstallation();
        EXPECT_TRUE(writes.written.empty());
        EXPECT_EQ(readPlist(installationPath()), installationState(1, 0, 0));
    }
    os::test::EnvironmentVariable tolvaric("VESPERINE_INSTALLED_URL_SCHEMES", "tolvaric");
    app::SiblingApps::checkAppInstallation();
    EXPECT_EQ(siblingAppInstalled, (std::array<uint8_t, 4>{0, 0, 0, 1}));
    // The third product turning from 0 to 1 forces a rewrite, and that rewrite also drops the 1
    // left from the sibling removed before.
    EXPECT_EQ(readPlist(installationPath()), installationState(0, 0, 1));
    app::SiblingApps::checkOnceInstalled();
    EXPECT_EQ(siblingOnceInstalled, (std::array<uint8_t, 3>{0, 0, 1}));
    EXPECT_TRUE(app::SiblingApps::appInstalled("tolvaric://"));
    EXPECT_FALSE(app::SiblingApps::appInstalled("voskerry://"));

    // The nines prove that each entry is overwritten even though no bonus file exists.
    std::array<int, 3> bonus{9, 9, 9};
    app::SiblingApps::checkAppInstallationBonus(bonus);
    EXPECT_EQ(bonus, (std::array<int, 3>{0, 0, 0}));
    app::SiblingApps::putAppInstallationBonus(1);
    // 7 falls into the third slot, which is set and then cleared. The second slot keeps its 1
    // through both later writes.
    app::SiblingApps::putAppInstallationBonus(7);
    app::SiblingApps::removeAppInstallationBonus(7);
    app::SiblingApps::checkAppInstallationBonus(bonus);
    EXPECT_EQ(bonus, (std::array<int, 3>{0, 1, 0}));
}

}
