// Sibling applications: installed state by URL scheme, the installation-state
// file, opening URLs.

#include "app/state/SiblingApps.h"
#include "app/state/ZuTFileUtils.h"
#include "app/state/shared_state.h"
#include "app/state/state_files.h"

#include "os/core/log.h"
#include "os/services/url_opening.h"

namespace {

// Entry i fills siblingAppInstalled[i], and installedProducts() reads that array through the
// kSibling indices, so a reordering here has to move those indices too.
constexpr const char* kSiblingSchemes[4] = {"ruskwell://", "ruskwelllite://", "voskerry://", "tolvaric://"};
constexpr const char* kInstallationStateFile = "InstallationState.plist";
constexpr const char* kInstallationBonusFile = "installationBonus.plist";
// Ruskwell (full or Lite), Quorvane, Tolvaric.
constexpr const char* kInstallationKeys[3] = {"KeyInstallationRS", "KeyInstallationQV", "KeyInstallationTZ"};
// Same product order as kInstallationKeys: one index selects the same product in both tables.
constexpr const char* kBonusKeys[3] = {"KeyInstallationBonusRS", "KeyInstallationBonusQV", "KeyInstallationBonusTZ"};

// Installed now: Ruskwell or its Lite edition, Quorvane, Tolvaric.
std::array<int, 3> installedProducts()
{
    // Folds four schemes into three products, the first two sharing one slot: {0, 1, 0, 0} gives
    // {1, 0, 0}.
    return {siblingAppInstalled[kSiblingRuskwell] || siblingAppInstalled[kSiblingRuskwellLite] ? 1 : 0,
        siblingAppInstalled[kSiblingQuorvane] ? 1 : 0, siblingAppInstalled[kSiblingTolvaric] ? 1 : 0};
}

// A file that could not be read yields an empty dictionary, so callers treat it like one whose
// keys are all absent.
os::Dictionary readDictionary(const char* name)
{
    app::StateFile file = app::readStateFile(ZuTFileUtils::dataFilePath(name), os::Value::Type::Dictionary);
    return file.status == app::StateFile::Status::Read ? std::move(file.value.asDictionary()) : os::Dictionary{};
}

// Reads, changes one key and writes back, so the bonuses already stored for the other products
// stay. Numbers other than 0 and 1 all select the third key, so 7 acts like 2.
void setInstallationBonus(int sibling, int value)
{
    int index = sibling == 0 ? 0 : sibling == 1 ? 1 : 2;
    os::Dictionary bonus = readDictionary(kInstallationBonusFile);
    bonus.set(kBonusKeys[index], value);
    app::writeStateFile(ZuTFileUtils::dataFilePath(kInstallationBonusFile), bonus);
}

}

void app::SiblingApps::forgetSiblingState()
{
    // Only the arrays in memory become zero; the two files stay as they are.
    siblingAppInstalled = {};
    siblingOnceInstalled = {};
}

bool app::SiblingApps::appInstalled(std::string_view url)
{
    return os::canOpenURL(url);
}

void app::SiblingApps::openURL(std::string_view url)
{
    os::openURL(url);
}

void app::SiblingApps::checkAppInstallation()
{
    for (size_t i = 0; i < std::size(kSiblingSchemes); ++i)
        siblingAppInstalled[i] = appInstalled(kSiblingSchemes[i]) ? 1 : 0;

    // A damaged file reads as one without keys, which rewrites it.
    app::StateFile file =
        app::readStateFile(ZuTFileUtils::dataFilePath(kInstallationStateFile), os::Value::Type::Dictionary);
    bool rewrite = file.status != app::StateFile::Status::Read;
    // Uses the array the scheme loop has just filled, so that loop has to run first.
    std::array<int, 3> installed = installedProducts();
    // A rewrite is due when a key is absent or an installed product is stored as 0. A stored 1 for
    // a product that is gone is no reason by itself, though a rewrite for another reason replaces
    // it with 0.
    for (size_t i = 0; i < 3 && !rewrite; ++i) {
        const os::Value* stored = file.value.get(kInstallationKeys[i]);
        rewrite = !stored || (installed[i] && stored->toInteger() == 0);
    }
    // Past this return the file was read and all three keys were found, which the dereferenced
    // get() calls below rely on.
    if (rewrite) {
        updateAppInstallation();
        return;
    }
    // The file holds the three keys this application writes. More (a file
    // grown by damage or by hand: with 100,000 keys every launch spent
    // seconds reading it, five times over) are left out once, the three
    // kept as they are.
    const os::Dictionary& stored = file.value.asDictionary();
    if (stored.size() > std::size(kInstallationKeys)) {
        os::log("%s held %zu keys; only its %zu are kept", kInstallationStateFile, stored.size(),
            std::size(kInstallationKeys));
        app::writeStateFile(ZuTFileUtils::dataFilePath(kInstallationStateFile),
            os::Dictionary{{kInstallationKeys[1], *stored.get(kInstallationKeys[1])},
                {kInstallationKeys[0], *stored.get(kInstallationKeys[0])},
                {kInstallationKeys[2], *stored.get(kInstallationKeys[2])}});
    }
}

// Writes siblingAppInstalled as it stands, without asking the schemes again.
void app::SiblingApps::updateAppInstallation()
{
    std::array<int, 3> installed = installedProducts();
    app::writeStateFile(ZuTFileUtils::dataFilePath(kInstallationStateFile),
        os::Dictionary{{kInstallationKeys[1], installed[1]}, {kInstallationKeys[0], installed[0]},
            {kInstallationKeys[2], installed[2]}});
}

// Reads the file and not the schemes, so it reflects a fresh check only when called after
// checkAppInstallation(). An absent key counts as 0.
void app::SiblingApps::checkOnceInstalled()
{
    os::Dictionary state = readDictionary(kInstallationStateFile);
    for (size_t i = 0; i < 3; ++i) {
        const os::Value* value = state.get(kInstallationKeys[i]);
        siblingOnceInstalled[i] = value && value->toInteger() != 0 ? 1 : 0;
    }
}

// Overwrites all three entries; a product without a stored key gets 0.
void app::SiblingApps::checkAppInstallationBonus(std::array<int, 3>& bonus)
{
    os::Dictionary stored = readDictionary(kInstallationBonusFile);
    for (size_t i = 0; i < 3; ++i) {
        const os::Value* value = stored.get(kBonusKeys[i]);
        bonus[i] = value ? static_cast<int>(value->toInteger()) : 0;
    }
}

void app::SiblingApps::putAppInstallationBonus(int sibling)
{
    setInstallationBonus(sibling, 1);
}

// Stores 0 instead of erasing the key; checkAppInstallationBonus() reads both the same way.
void app::SiblingApps::removeAppInstallationBonus(int sibling)
{
    setInstallationBonus(sibling, 0);
}
