// Item catalog, prices and face-part selections.

#include "app/state/ItemCatalog.h"
#include "app/state/SavedFaces.h"
#include "app/state/Wallet.h"
#include "app/state/ZuTFileUtils.h"
#include "app/state/shared_state.h"
#include "app/state/state_files.h"

#include "os/core/log.h"
#include "os/data/Bundle.h"
#include "os/data/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>

namespace {

// Ties together a group's bundle folder word, the start of its keys in the status list, and its
// counter. The same keys are handed to the wallet as the record of bought items, so changing a
// prefix would part stored prices and purchases from their items.
struct ItemGroup {
    const char* word;
    const char* statusPrefix;
    int FaceItemCounts::*count;
};

constexpr ItemGroup kSp{"sp", "KeyItemsStatusListSpecialPref0", &FaceItemCounts::sp};
constexpr ItemGroup kSsp{"ssp", "KeyItemsStatusListSpecialPref1", &FaceItemCounts::ssp};
constexpr ItemGroup kExpression{"expression", "KeyItemsStatusListExpressionPref", &FaceItemCounts::expression};
constexpr ItemGroup kEyes{"eyebase", "KeyItemsStatusListEyesInPref", &FaceItemCounts::eyes};
constexpr ItemGroup kTeeth{"teeth", "KeyItemsStatusListTeethPref", &FaceItemCounts::teeth};
constexpr ItemGroup kSkin{"skin", "KeyItemsStatusListSkinPref", &FaceItemCounts::skin};

// The order of the status list and of the free-item lists.
constexpr const ItemGroup* kListOrder[] = {&kSp, &kSsp, &kExpression, &kEyes, &kTeeth, &kSkin};

constexpr const char* kItemFolder = "hgitem_dll/";
constexpr const char* kSelectionSuffix = "_nv120917.plist";

// Held for each use of s_itemStatus. It is not recursive, so code that holds it must not call
// getFacePartsItemPrice or updateFacePartsItem, which lock it themselves.
std::mutex s_catalogMutex;
os::Dictionary s_itemStatus; // the item status list as in force
std::atomic<bool> s_catalogLoaded{false};

std::string itemStatusPath()
{
    return ZuTFileUtils::docDirSlash() + "ItemsStatusListPreferece.plist";
}

struct ItemAddress {
    const ItemGroup* group;
    int index;
};

// Turns a kind and index into a group and an index within it. The special kind runs through both
// special groups in one row: with 10 sp items, index 12 means ssp item 2. That split reads
// faceItemCounts.sp, so this kind needs a loaded catalog. The index is not range-checked: -1 comes
// back as sp item -1, and callers must allow for it.
std::optional<ItemAddress> addressOf(int kind, int index)
{
    switch (kind) {
    case kItemKindSpecial:
        if (index < faceItemCounts.sp)
            return ItemAddress{&kSp, index};
        return ItemAddress{&kSsp, index - faceItemCounts.sp};
    case kItemKindSpecialFirst:
        return ItemAddress{&kSp, index};
    case kItemKindSpecialSecond:
        return ItemAddress{&kSsp, index};
    case kItemKindExpression:
        return ItemAddress{&kExpression, index};
    case kItemKindEyes:
    case kItemKindEyesFree:
        return ItemAddress{&kEyes, index};
    case kItemKindTeeth:
        return ItemAddress{&kTeeth, index};
    case kItemKindSkin:
        return ItemAddress{&kSkin, index};
    default:
        return std::nullopt;
    }
}

// The number is not padded here, unlike in folder names: teeth item 3 has the key
// "KeyItemsStatusListTeethPref3" but the folder "hgitem_dll/teeth00003".
std::string statusKey(const ItemAddress& address)
{
    return address.group->statusPrefix + std::to_string(address.index);
}

std::string folderOf(const ItemGroup& group, int index)
{
    return kItemFolder + app::ItemCatalog::addNumberToString(group.word, index);
}

// Gives nullopt when the bundle has no price file for the item, and an empty string when the file
// is there but cannot be read.
std::optional<std::string> priceText(const ItemGroup& group, int index)
{
    auto path = os::Bundle::main().pathForResource("price", "txt", folderOf(group, index));
    if (!path)
        return std::nullopt;
    auto bytes = os::readFile(*path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Probes 0, 1, 2 and so on until a price file is missing, so folders must be numbered without
// gaps: with 0, 1 and 3 present the count is 2 and item 3 is never reached.
int countItems(const ItemGroup& group)
{
    int count = 0;
    while (os::Bundle::main().pathForResource("price", "txt", folderOf(group, count)))
        ++count;
    return count;
}

FaceItemCounts bundleItemCounts()
{
    FaceItemCounts counts;
    counts.eyes = countItems(kEyes);
    counts.skin = countItems(kSkin);
    counts.sp = countItems(kSp);
    counts.ssp = countItems(kSsp);
    counts.expression = countItems(kExpression);
    counts.teeth = countItems(kTeeth);
    counts.special = counts.sp + counts.ssp;
    return counts;
}

// Limits instead of wrapping: 5000000000 becomes INT_MAX, not some unrelated smaller number.
int clampedInt(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// The first two letters of a price text can tie the item to a sibling app: 0 if that app is
// installed, else the app's lock code. For "rs" either of two apps will do. The gated flag is
// needed because 0 alone could mean an open gate or no gate.
int siblingGate(std::string_view text, bool& gated)
{
    gated = true;
    if (text.starts_with("rs"))
        return siblingAppInstalled[kSiblingRuskwell] || siblingAppInstalled[kSiblingRuskwellLite]
            ? 0
            : kPriceLockedRuskwell;
    if (text.starts_with("qv"))
        return siblingAppInstalled[kSiblingQuorvane] ? 0 : kPriceLockedQuorvane;
    if (text.starts_with("tz"))
        return siblingAppInstalled[kSiblingTolvaric] ? 0 : kPriceLockedTolvaric;
    gated = false;
    return 0;
}

// The price value of one price file's text (a file that cannot be read
// counts as empty: free).
int priceOf(const ItemGroup& group, const std::string& text)
{
    bool gated = false;
    int gate = siblingGate(text, gated);
    // An ssp item is either gated or free; a number in its price file is not read.
    if (&group == &kSsp)
        return gate;
    std::vector<std::string_view> lines;
    for (size_t start = 0;;) {
        size_t end = text.find('\n', start);
        lines.push_back(
            std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    int price = 0;
    // A second line of exactly "p" makes the item free whatever the first line says: 120 followed
    // by p gives 0, 120 alone gives 120. The split yields at least one line, if only an empty one,
    // so lines[0] exists even for empty text.
    if (lines.size() >= 2 && lines[1] == "p") {
        os::logDebug("price paid free %d", 0);
    } else {
        price = clampedInt(os::Value(lines[0]).toInteger());
        os::logDebug("price paid price %d", price);
    }
    // A gate outranks the number: the item is free once the sibling app is installed, and carries
    // the lock code until then.
    return gated ? gate : price;
}

int storedPrice(const os::Value* value)
{
    return value && value->isNumber() ? clampedInt(value->toInteger()) : 0;
}

std::string selectionPath(const std::string& facePath)
{
    return facePath + kSelectionSuffix;
}

os::Array selectionArray(const FacePartsSelection& selection)
{
    return os::Array(selection.begin(), selection.end());
}

// How many items the picker offers of `kind` (0-4): the catalog's counts once
// it is loaded, else the bundle's item folders (a face may open first).
int selectableItemCount(int kind)
{
    FaceItemCounts counts;
    {
        std::lock_guard lock(s_catalogMutex);
        counts = faceItemCounts;
    }
    if (!s_catalogLoaded)
        counts = bundleItemCounts();
    return itemCountOfKind(counts, kind);
}

// A selection names an item of its kind, or none (-1) where the picker has a
// "none" row (special items and skins).
bool isSelectableItem(int kind, int64_t value)
{
    // A selection's position doubles as its kind, so the entry at position 0 is checked against
    // the special items, sp and ssp together.
    const int lowest = kind == kItemKindSpecial || kind == kItemKindSkin ? -1 : 0;
    return value >= lowest && value < selectableItemCount(kind);
}

}

void app::ItemCatalog::forgetCatalogState()
{
    std::lock_guard lock(s_catalogMutex);
    s_itemStatus.clear();
    faceItemCounts = {};
    s_catalogLoaded = false;
    for (auto& list : freeItemIndices)
        list.clear();
}

// Five digits is a minimum, not a limit: 12 becomes "00012", while 123456 keeps its six digits. A
// negative number is appended as it is, since zeros in front of the minus sign would garble it.
std::string app::ItemCatalog::addNumberToString(std::string_view word, int number)
{
    std::string digits = std::to_string(number);
    if (number >= 0 && digits.size() < 5)
        digits.insert(0, 5 - digits.size(), '0');
    return std::string(word) + digits;
}

// Works in three steps: prices from the bundle, a merge into the stored list, then publication of
// the result. The file work runs on local copies without the lock, so a price lookup on another
// thread is not held up by it.
void app::ItemCatalog::initFacePartsItems()
{
    const FaceItemCounts counts = bundleItemCounts();
    os::logDebug("eye in num = %d", counts.eyes);
    os::logDebug("skin num = %d", counts.skin);
    os::logDebug("sp num = %d", counts.sp);
    os::logDebug("ssp num = %d", counts.ssp);
    os::logDebug("expression num = %d", counts.expression);
    os::logDebug("teeth num = %d", counts.teeth);

    std::vector<std::vector<int>> prices;
    for (const ItemGroup* group : kListOrder) {
        std::vector<int> groupPrices;
        for (int index = 0; index < counts.*(group->count); ++index)
            groupPrices.push_back(priceOf(*group, priceText(*group, index).value_or(std::string())));
        prices.push_back(std::move(groupPrices));
    }

    std::string path = itemStatusPath();
    os::logDebug("plistpath = %s", path.c_str());
    app::StateFile file = app::readStateFile(path, os::Value::Type::Dictionary);
    bool rebuild = file.status != app::StateFile::Status::Read;
    os::Dictionary status;
    if (file.status == app::StateFile::Status::Read) {
        os::logDebug("items status plist exists");
        status = std::move(file.value.asDictionary());
    } else {
        os::logDebug("items status plist NOT exist");
        // A list that cannot be read would make every item free and lose
        // every later purchase: it is set aside and rebuilt.
        if (file.status == app::StateFile::Status::Damaged)
            app::setDamagedStateFileAside(path, "item status list");
    }

    bool changed = false;
    for (size_t list = 0; list < std::size(kListOrder); ++list) {
        os::logDebug(" ");
        for (int index = 0; index < static_cast<int>(prices[list].size()); ++index) {
            std::string key = statusKey({kListOrder[list], index});
            int price = prices[list][index];
            const os::Value* stored = status.get(key);
            if (rebuild) {
                status.set(key, price);
                continue;
            }
            // A stored 0 marks an owned or free item and stays 0 even if the bundle now asks 120.
            // A stored price above 0 follows the bundle, so 100 becomes 120. Missing and
            // non-number entries are filled in, and keys of items the bundle does not hold are
            // left alone.
            if (!stored || !stored->isNumber() || (storedPrice(stored) > 0 && storedPrice(stored) != price)) {
                status.set(key, price);
                changed = true;
            }
            os::logDebug("%d : %d", index, storedPrice(status.get(key)));
        }
    }
    // Parts bought with coins are owned whatever the list says: the
    // purchases file records them in the same write that took the coins.
    for (const std::string& key : Wallet::boughtItemKeysOnRecord()) {
        const os::Value* stored = status.get(key);
        // Has to follow the merge: a rebuilt list has just given a bought item its bundle price
        // again, say 120, and the record brings it back to 0. A recorded key that the list lacks
        // is passed over.
        if (stored && storedPrice(stored) != 0) {
            os::log("%s was bought with coins; it is owned", key.c_str());
            status.set(key, 0);
            changed = true;
        }
    }
    if (rebuild || changed)
        app::writeStateFile(path, status);

    // Counts, list and flag are replaced under one lock. The free lists were derived from the old
    // prices, so they are emptied here and stay empty until getFreeItemsArray runs again.
    std::lock_guard lock(s_catalogMutex);
    faceItemCounts = counts;
    s_itemStatus = std::move(status);
    s_catalogLoaded = true;
    for (auto& list : freeItemIndices)
        list.clear();
}

// The index has no upper check, so a path does not prove that the folder exists. With 10 sp items,
// kind 0 and index 12 give "hgitem_dll/ssp00002".
std::optional<std::string> app::ItemCatalog::getItemDirPath(int kind, int index)
{
    if (index < 0)
        return std::nullopt;
    auto address = addressOf(kind, index);
    if (!address)
        return std::nullopt;
    return folderOf(*address->group, address->index);
}

int app::ItemCatalog::getFacePartsItemPrice(int kind, int index)
{
    auto address = addressOf(kind, index);
    if (!address)
        return 0;
    // The lock must last until the price has been read, because get returns a pointer to an entry
    // that an update or a reload could replace.
    std::lock_guard lock(s_catalogMutex);
    return storedPrice(s_itemStatus.get(statusKey(*address)));
}

void app::ItemCatalog::updateFacePartsItem(int kind, int index, int price)
{
    auto address = addressOf(kind, index);
    if (!address || address->index < 0)
        return;
    // The list is copied under the lock and written after its release, so price lookups do not
    // wait for the disk.
    os::Dictionary snapshot;
    {
        std::lock_guard lock(s_catalogMutex);
        s_itemStatus.set(statusKey(*address), price);
        snapshot = s_itemStatus;
    }
    app::writeStateFile(itemStatusPath(), snapshot);
}

// Only picks with a price above 0 are recorded as bought; owned, free and empty (-1) picks are
// left out. The wallet step comes first because it is the one that can refuse, and until it
// succeeds the status list is untouched. With a price of 0 it is skipped and the picks are marked
// at once.
bool app::ItemCatalog::buyFacePartsItems(const FacePartsSelection& picked, int price, os::Error* error)
{
    std::vector<std::string> bought;
    for (int kind = 0; kind < static_cast<int>(picked.size()); ++kind) {
        const int index = picked[static_cast<size_t>(kind)];
        auto address = addressOf(kind, index);
        if (index >= 0 && address && address->index >= 0 && getFacePartsItemPrice(kind, index) > 0)
            bought.push_back(statusKey(*address));
    }
    if (price > 0 && !Wallet::spendCoinsOnItems(price, bought, error))
        return false;
    // Picks already at 0 are simply set again, and updateFacePartsItem ignores -1. Each call
    // writes the list; if the run ends partway, the next initFacePartsItems marks the remaining
    // recorded items.
    for (int kind = 0; kind < static_cast<int>(picked.size()); ++kind)
        updateFacePartsItem(kind, picked[static_cast<size_t>(kind)], 0);
    return true;
}

void app::ItemCatalog::getFreeItemsArray()
{
    // Must stay parallel to kListOrder, since the same position picks the kind and the counter.
    // The two separate special kinds make ssp indexes start at 0 instead of after the sp items.
    constexpr int kinds[kFreeItemListCount] = {kItemKindSpecialFirst, kItemKindSpecialSecond, kItemKindExpression,
        kItemKindEyesFree, kItemKindTeeth, kItemKindSkin};
    for (int list = 0; list < kFreeItemListCount; ++list) {
        std::vector<int> free;
        int count = faceItemCounts.*(kListOrder[list]->count);
        for (int index = 0; index < count; ++index) {
            if (getFacePartsItemPrice(kinds[list], index) == 0)
                free.push_back(index);
        }
        freeItemIndices[list] = std::move(free);
    }
}

namespace {

// Only negative indexes are changed. Eyes return them as they are, even with clamp; the special
// kind turns them into 0 either way; other kinds do so only with clamp. A skin index of -1 thus
// stays -1, or becomes 0 with clamp.
int pickerIndex(int kind, int index, bool clamp)
{
    if (index >= 0 || kind == kItemKindEyes)
        return index;
    return kind == kItemKindSpecial || clamp ? 0 : index;
}

}

int app::ItemCatalog::getGridIndexOfKind(int kind, int index, bool clamp)
{
    return pickerIndex(kind, index, clamp);
}

int app::ItemCatalog::getArrayIndexOfKind(int kind, int index, bool clamp)
{
    return pickerIndex(kind, index, clamp);
}

// Compares entry by entry and writes only on a difference. Entries in the file beyond the
// selection's length are kept.
void app::ItemCatalog::updateItemsForFaceNamePath(const std::string& facePath, const FacePartsSelection& selection)
{
    std::string path = selectionPath(facePath);
    app::StateFile file = app::readStateFile(path, os::Value::Type::Array);
    if (file.status != app::StateFile::Status::Read) {
        if (file.status == app::StateFile::Status::Damaged)
            app::setDamagedStateFileAside(path, "part selection");
        app::writeStateFile(path, selectionArray(selection));
        return;
    }
    os::Array& values = file.value.asArray();
    bool changed = false;
    for (size_t i = 0; i < selection.size(); ++i) {
        if (i >= values.size()) {
            values.push_back(selection[i]);
            changed = true;
        } else if (!values[i].isNumber() || values[i].toInteger() != selection[i]) {
            values[i] = selection[i];
            changed = true;
        }
    }
    if (changed)
        app::writeStateFile(path, file.value);
}

// Leaves each entry of selection as a selectable item or the default. Missing and non-number
// entries are repaired in the file as well, but a number that names no item is replaced only in
// selection: with 30 teeth items, a stored 40 selects the default and the file keeps 40.
void app::ItemCatalog::checkItemsForFaceNamePath(const std::string& facePath, FacePartsSelection& selection)
{
    std::string path = selectionPath(facePath);
    app::StateFile file = app::readStateFile(path, os::Value::Type::Array);
    if (file.status != app::StateFile::Status::Read) {
        if (file.status == app::StateFile::Status::Damaged)
            app::setDamagedStateFileAside(path, "part selection");
        selection = kDefaultPartsSelection;
        app::writeStateFile(path, selectionArray(selection));
        return;
    }
    os::Array& values = file.value.asArray();
    bool changed = false;
    for (size_t i = 0; i < selection.size(); ++i) {
        if (i >= values.size() || !values[i].isNumber()) {
            if (i >= values.size())
                values.push_back(kDefaultPartsSelection[i]);
            else
                values[i] = kDefaultPartsSelection[i];
            changed = true;
        }
        // Stays at 64 bits until the range check has passed; narrowed first, 4294967296 could turn
        // into 0 and pass as a valid index.
        const int64_t value = values[i].toInteger();
        // An index from the file is only trusted once it names an item: the
        // face player and the animation director index their tables with it.
        if (isSelectableItem(static_cast<int>(i), value)) {
            selection[i] = static_cast<int>(value);
        } else {
            os::log("part selection %s: %lld names no item of kind %zu; none is selected", path.c_str(),
                static_cast<long long>(value), i);
            selection[i] = kDefaultPartsSelection[i];
        }
    }
    if (changed)
        app::writeStateFile(path, file.value);
}

void app::ItemCatalog::updateItemsForFaceName(const std::string& faceName, const FacePartsSelection& selection)
{
    updateItemsForFaceNamePath(ZuTFileUtils::docDirSlash() + faceName, selection);
}

void app::ItemCatalog::checkItemsForFaceName(const std::string& faceName, FacePartsSelection& selection)
{
    checkItemsForFaceNamePath(ZuTFileUtils::docDirSlash() + faceName, selection);
}

void app::ItemCatalog::updateItemsForFaceIndex(int faceIndex, const FacePartsSelection& selection)
{
    std::string path = SavedFaces::getModelPathAtIndex(faceIndex);
    if (!path.empty())
        updateItemsForFaceNamePath(path, selection);
}

// An empty path gives the defaults and creates no file.
void app::ItemCatalog::checkItemsForFaceIndex(int faceIndex, FacePartsSelection& selection)
{
    std::string path = SavedFaces::getModelPathAtIndex(faceIndex);
    if (path.empty()) {
        selection = kDefaultPartsSelection;
        return;
    }
    checkItemsForFaceNamePath(path, selection);
}
