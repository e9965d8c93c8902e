// Every state file of Documents, cut short or with a byte changed, is
// recovered at the next launch: read as far as it can be trusted, else set
// aside and written afresh. Nothing crashes.

#include "app/state/app_test_fixture.h"

#include "os/core/Clock.h"
#include "os/core/log.h"

#include <fstream>

namespace {

class DamagedStateFiles : public AppStateTest { };

// One state file with the loader that has to cope with its damage and the check made afterwards.
// isSound receives the file as it is on disk after the load, or an empty Value when it is gone.
struct StateFileCase {
    const char* file;
    std::function<void()> load;                         // what the launch runs
    std::function<void(const os::Value& file)> isSound; // the file afterwards
};

// Overwrites the file directly, without the atomic writer, so the bytes land exactly as given. The
// temporary stream closes at the end of the statement, so they are written out before a loader
// runs.
void writeRaw(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// First lets the normal functions write the files, then takes each file in turn, damages it in 18
// ways, runs its loader and checks the result. The good bytes are put back before the next file.
TEST_F(DamagedStateFiles, AreRecoveredAtTheNextLaunch)
{
    writeSampleFace();
    // These two items account for the keys ending in 00 and 01 that the status list must contain
    // after each recovery.
    writeItem("sp", 0, "120");
    writeItem("sp", 1, "rs");
    os::VirtualClockScope clock;
    const std::string face = "2012-05-06-10-11-12";

    // A launch that writes every file once.
    app::SavedFaces::initFaceSettings();
    app::ItemCatalog::initFacePartsItems();
    app::Wallet::checkPurchasedItems();
    app::SavedFaces::addToModelDataTable(face);
    // Gives the added face a data file of its own in Documents. The last check of the test looks
    // for this face in the table.
    ASSERT_TRUE(os::writeFileAtomically(documents() + face + ".data", "package"));
    app::Wallet::checkTimeForHourlyBonus();
    timeBonusMain = {1, 0};
    app::Wallet::updateTimeBonusMain();

    // Makes a check that the file is a dictionary with all the given keys; their values are not
    // compared. The keys are captured by copy because the parameter is gone by the time the check
    // runs.
    auto isDictionaryWith = [](std::vector<const char*> keys) {
        return [keys](const os::Value& file) {
            ASSERT_TRUE(file.isDictionary());
            for (const char* key : keys)
                EXPECT_NE(file.get(key), nullptr) << key;
        };
    };
    const StateFileCase cases[] = {
        {"ModelDataTable.plist", [] { app::SavedFaces::checkModelDataTable(); },
            [&](const os::Value&) {
                // Looks at the table in memory and at the file, which must agree: the sample face
                // comes first in memory, and element 0 of the stored array is the number of faces.
                auto table = app::SavedFaces::savedFaceTable();
                ASSERT_FALSE(table.empty());
                EXPECT_EQ(table.front(), "sample_face");
                EXPECT_EQ(app::SavedFaces::getModelNum(), static_cast<int>(table.size()));
                auto stored = readPlist(app::SavedFaces::tableFilePath());
                ASSERT_TRUE(stored.isArray());
                EXPECT_EQ(stored.at(0)->toInteger(), static_cast<int64_t>(table.size()));
            }},
        {"PurchasedItemsPreference.plist", [] { app::Wallet::checkPurchasedItems(); },
            isDictionaryWith({"keyPurchasedCoins", "keyPurchasedSpirits", "keyPurchasedInfiniteSpirits"})},
        {"ItemsStatusListPreferece.plist", [] { app::ItemCatalog::initFacePartsItems(); },
            isDictionaryWith({"KeyItemsStatusListSpecialPref00", "KeyItemsStatusListSpecialPref01"})},
        {"sample_face_nv120917.plist",
            [] {
                FacePartsSelection selection;
                app::ItemCatalog::checkItemsForFaceName("sample_face", selection);
            },
            [](const os::Value& file) {
                ASSERT_TRUE(file.isArray());
                ASSERT_GE(file.asArray().size(), 5u);
                for (int i = 0; i < 5; ++i)
                    EXPECT_TRUE(file.at(i)->isNumber());
            }},
        {"InstallationState.plist", [] { app::SiblingApps::checkAppInstallation(); },
            isDictionaryWith({"KeyInstallationRS", "KeyInstallationQV", "KeyInstallationTZ"})},
        {"coinLastTime.plist", [] { app::Wallet::checkTimeForHourlyBonus(); }, isDictionaryWith({"keyLastTime"})},
        {"timeBonusMain.plist", [] { app::Wallet::checkTimeBonusMain(); },
            [](const os::Value&) { EXPECT_TRUE(timeBonusMain.hourly == 0 || timeBonusMain.hourly == 1); }},
    };

    os::LogCapture quiet;
    for (const StateFileCase& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = documents() + c.file;
        auto good = os::readFile(path);
        ASSERT_TRUE(good);
        std::string bytes(good->begin(), good->end());
        // Cuts and changed bytes spread over the whole file.
        const size_t steps = 9;
        for (size_t step = 0; step < steps; ++step) {
            // Multiplying before dividing spreads the positions evenly: 900 bytes give 0, 100 and
            // so on up to 800. The position never reaches the size of a non-empty file, so it
            // always names an existing byte.
            size_t position = bytes.size() * step / steps;
            for (bool cut : {true, false}) {
                SCOPED_TRACE(testing::Message() << (cut ? "cut at " : "byte changed at ") << position);
                std::string damaged = bytes;
                // A cut keeps only the bytes before the position, so the first one leaves an empty
                // file. Otherwise one byte is XORed with 0x24, which always changes it: "<" (0x3C)
                // becomes 0x18.
                if (cut)
                    damaged.resize(position);
                else
                    damaged[position] = static_cast<char>(damaged[position] ^ 0x24);
                writeRaw(path, damaged);
                c.load();
                // A loader may leave no file behind. The empty Value then fails the dictionary
                // checks, while the timeBonusMain check looks only at memory.
                c.isSound(std::filesystem::exists(path) ? readPlist(path) : os::Value());
                // Clears away a copy that was set aside, so each round starts without one.
                // Removing a file that does not exist is no error.
                std::filesystem::remove(path + ".damaged");
            }
        }
        // Restores the undamaged file and loads it, so the next case does not start from this
        // one's damage.
        writeRaw(path, bytes);
        c.load();
    }
    // The added face survived every damage of the table.
    auto table = app::SavedFaces::savedFaceTable();
    // By now the table file has been damaged 18 times, and the face added at the start must still
    // be listed.
    EXPECT_NE(std::find(table.begin(), table.end(), face), table.end());
}

}
