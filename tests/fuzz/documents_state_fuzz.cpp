// The saved-state files of Documents (coins, clocks, presents, flags,
// siblings, the saved-face table, the item status list, a face's part
// selection), each read as the application reads it at launch. The first
// byte picks the file, the rest is its content. Whatever a file holds, its
// reader takes it or sets it aside and starts afresh: the balances stay
// within 0 and the largest int, and the file left in Documents reads back
// as a property list of its kind.
#include "app/state/ZuTCommonParts.h"
#include "app/state/ZuTFileUtils.h"
#include "app/state/shared_state.h"
#include "app/state/state_files.h"
#include "os/core/Clock.h"
#include "os/data/TemporaryHome.h"
#include "tests/fuzz/documents_state_files.h"
#include "tests/fuzz/fuzz_support.h"

#include <array>
#include <filesystem>
#include <functional>

using fuzz::check;

namespace {

struct StateReader {
    os::Value::Type kind;       // what the file holds once read
    bool rewritten;             // whether reading leaves a readable file
    std::function<void()> read; // the application's reader
};

void checkBalances()
{
    check(coinBalance >= 0 && spiritBalance >= 0, "a balance below 0 read from the purchases file");
    check(app::Wallet::getCoinsAmount() == coinBalance, "the stored coins differ from the balance");
    check(app::Wallet::getSpiritsAmount() >= 0, "stored spirits below 0");
}

// In the order of fuzz::documentsStateFiles.
const std::array<StateReader, fuzz::documentsStateFiles.size()> readers = {{
    {os::Value::Type::Dictionary, true,
        [] {
            app::Wallet::checkPurchasedItems();
            checkBalances();
        }},
    {os::Value::Type::Array, true,
        [] {
            app::SavedFaces::checkModelDataTable();
            check(app::SavedFaces::getModelNum() == int(app::SavedFaces::savedFaceTable().size()),
                "the face count differs from the table");
            for (int i = -1; i <= app::SavedFaces::getModelNum(); ++i)
                app::SavedFaces::getModelNameAtIndex(i);
        }},
    {os::Value::Type::Dictionary, true, [] { app::SiblingApps::checkAppInstallation(); }},
    {os::Value::Type::Dictionary, false,
        [] {
            std::array<int, 3> bonus{};
            app::SiblingApps::checkAppInstallationBonus(bonus);
        }},
    {os::Value::Type::Dictionary, true,
        [] {
            app::ItemCatalog::initFacePartsItems();
            app::ItemCatalog::getFreeItemsArray();
        }},
    {os::Value::Type::Array, true,
        [] {
            FacePartsSelection selection;
            app::ItemCatalog::checkItemsForFaceNamePath(ZuTFileUtils::docDirSlash() + "sample_face", selection);
        }},
    {os::Value::Type::Dictionary, true, [] { app::Wallet::checkTimeForHourlyBonus(); }},
    {os::Value::Type::Dictionary, true, [] { app::Wallet::checkTimeForDailyBonus(); }},
    {os::Value::Type::Dictionary, false, [] { app::Wallet::checkTimeBonusMain(); }},
    {os::Value::Type::Dictionary, false, [] { app::Wallet::checkTimeBonusSub0(); }},
    {os::Value::Type::Array, true, [] { app::ItemCatalog::unlockedItems(); }},
    {os::Value::Type::Dictionary, false, [] { app::Wallet::checkPurchasedSomething(); }},
}};

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static os::TemporaryHome home;
    static os::VirtualClockScope clock;
    std::filesystem::create_directories(ZuTFileUtils::docDirSlash());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t picked = data[0] % readers.size();
    const StateReader& reader = readers[picked];
    const std::filesystem::path documents = ZuTFileUtils::docDirSlash();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(documents, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    const std::string path = (documents / fuzz::documentsStateFiles[picked]).string();
    fuzz::writeFile(path, data + 1, size - 1);

    ZuTCommonParts::forgetSharedState();
    reader.read();

    if (reader.rewritten) {
        const app::StateFile left = app::readStateFile(path, reader.kind);
        check(left.status == app::StateFile::Status::Read, "the reader left a file it cannot read again");
    }
    return 0;
}
