// The item menu's catalogue: free and priced item lists from the bundle and
// the list of unlocked items in Documents.

#include "app/state/ItemCatalog.h"
#include "app/state/shared_state.h"

#include "app/state/ZuTFileUtils.h"
#include "app/state/state_files.h"

#include "os/data/Bundle.h"

namespace {

constexpr const char* kUnlockedItemsFile = "unlockedItems.plist";

// The group's array of the bundle's list `name`; null when there is none.
const os::Value* groupOf(const char* name, std::string_view groupKey, os::Value& holder)
{
    auto path = os::Bundle::main().pathForResource(name, "plist");
    if (!path)
        return nullptr;
    app::StateFile list = app::readStateFile(path->string(), os::Value::Type::Dictionary);
    if (list.status != app::StateFile::Status::Read)
        return nullptr;
    // The returned pointer points into this value, so it is moved into the caller's holder before
    // the lookup; a pointer into the local list would dangle once the function returns.
    holder = std::move(list.value);
    const os::Value* group = holder.get(groupKey);
    return group && group->isArray() ? group : nullptr;
}

// Reads the plist anew on every call. The count includes entries that are not dictionaries, so
// itemOf can still give nullopt for an index below it.
int lengthOf(const char* name, std::string_view groupKey)
{
    os::Value holder;
    const os::Value* group = groupOf(name, groupKey, holder);
    return group ? static_cast<int>(group->asArray().size()) : 0;
}

std::optional<ItemEntry> itemOf(const char* name, std::string_view groupKey, int index, bool free)
{
    os::Value holder;
    const os::Value* group = groupOf(name, groupKey, holder);
    // A negative index is stopped before the cast, which would turn -1 into the largest size_t.
    const os::Value* item = group && index >= 0 ? group->at(size_t(index)) : nullptr;
    if (!item || !item->isDictionary())
        return std::nullopt;
    auto text = [item](const char* key) {
        const os::Value* v = item->get(key);
        return v && v->isString() ? v->asString() : std::string();
    };
    auto number = [item](const char* key) {
        const os::Value* v = item->get(key);
        return v ? static_cast<int>(v->toInteger()) : 0;
    };
    const os::Value* onStorage = item->get("onstorage");
    ItemEntry entry;
    entry.absIndex = number("index");
    entry.contentKind = text("kind");
    entry.contentPath = text("path");
    entry.onStorage = onStorage && onStorage->toBool();
    entry.price = number("price");
    // Ownership follows from which list the item came from; the plist entry itself is not asked.
    entry.have = free;
    return entry;
}

}

int app::ItemCatalog::freeItemArrayLength(std::string_view groupKey)
{
    return lengthOf("FreeItems", groupKey);
}

std::optional<ItemEntry> app::ItemCatalog::freeItemOf(std::string_view groupKey, int index)
{
    return itemOf("FreeItems", groupKey, index, true);
}

int app::ItemCatalog::pricedItemArrayLength(std::string_view groupKey)
{
    return lengthOf("PricedItems", groupKey);
}

std::optional<ItemEntry> app::ItemCatalog::pricedItemOf(std::string_view groupKey, int index)
{
    return itemOf("PricedItems", groupKey, index, false);
}

std::vector<std::string> app::ItemCatalog::unlockedItems()
{
    const std::string path = ZuTFileUtils::dataFilePath(kUnlockedItemsFile);
    app::StateFile list = app::readStateFile(path, os::Value::Type::Array);
    // The damaged file is moved away first, because the write below goes to the same path.
    if (list.status == app::StateFile::Status::Damaged)
        app::setDamagedStateFileAside(path, "unlocked items list");
    // Missing and damaged lists both end here. The caller gets the same single "-1" that is
    // written, so this call and the next launch agree.
    if (list.status != app::StateFile::Status::Read) {
        app::writeStateFile(path, os::Value(os::Array{os::Value("-1")}));
        return {"-1"};
    }
    std::vector<std::string> numbers;
    // Entries that are not strings are skipped. A readable but empty array gives an empty result,
    // without the "-1" entry.
    for (const os::Value& number : list.value.asArray()) {
        if (number.isString())
            numbers.push_back(number.asString());
    }
    return numbers;
}
