/*
 * Keeps keychain items by reading the whole property list, changing a vector in memory and writing
 * the whole list back. Each add, copyData and remove takes the process-wide mutex, loads the items
 * and searches them with a query; add and remove end in a save when the list has changed. Parsing
 * is all or nothing: one malformed entry makes the whole file count as damaged, and load then
 * moves it aside and goes on with an empty list. A read that fails for another reason than a
 * missing file ends the call, so that stored items are not replaced by a list lacking them.
 */
#include "os/services/KeychainFileStore.h"

#include "os/core/log.h"
#include "os/data/atomic_file.h"
#include "os/data/damaged_file.h"
#include "os/data/property_list.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <sys/stat.h>

namespace os {

namespace {

// Every file store of the process: a change is a read, then a write.
std::mutex fileStoreMutex;

constexpr const char* kItemsKey = "Items";
// itemFrom reads these by index and fills GenericPasswordItem in the same order, so the order must
// stay that of the struct's first four members. A swap would compile and exchange the values.
constexpr const char* kStringKeys[] = {"service", "account", "generic", "accessible"};

std::optional<std::string> stringAt(const Dictionary& entry, const char* key)
{
    const Value* value = entry.get(key);
    if (!value || !value->isString())
        return std::nullopt;
    return value->asString();
}

// Demands all four strings and the data. Generic and accessible may be empty but must be present;
// service and account must also be non-empty.
std::optional<GenericPasswordItem> itemFrom(const Value& value)
{
    if (!value.isDictionary())
        return std::nullopt;
    const Dictionary& entry = value.asDictionary();
    std::optional<std::string> fields[4];
    for (size_t i = 0; i < 4; ++i) {
        fields[i] = stringAt(entry, kStringKeys[i]);
        if (!fields[i])
            return std::nullopt;
    }
    const Value* data = entry.get("data");
    if (!data || !data->isData() || fields[0]->empty() || fields[1]->empty())
        return std::nullopt;
    return GenericPasswordItem{*fields[0], *fields[1], *fields[2], *fields[3], data->asData()};
}

Value valueFor(const GenericPasswordItem& item)
{
    Dictionary entry;
    entry.set("service", Value(item.service));
    entry.set("account", Value(item.account));
    entry.set("generic", Value(item.generic));
    entry.set("accessible", Value(item.accessible));
    entry.set("data", Value(item.data));
    return Value(std::move(entry));
}

} // namespace

std::optional<std::vector<GenericPasswordItem>> parseKeychainFile(std::span<const uint8_t> bytes)
{
    auto root = parsePropertyList(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!root || !root->isDictionary())
        return std::nullopt;
    const Value* list = root->asDictionary().get(kItemsKey);
    if (!list || !list->isArray())
        return std::nullopt;
    std::vector<GenericPasswordItem> items;
    for (const Value& value : list->asArray()) {
        auto item = itemFrom(value);
        // Skipping a bad entry instead would lose that item for good at the next save.
        if (!item)
            return std::nullopt;
        items.push_back(std::move(*item));
    }
    return items;
}

Bytes keychainFileBytes(const std::vector<GenericPasswordItem>& items)
{
    Array list;
    for (const GenericPasswordItem& item : items)
        list.push_back(valueFor(item));
    Dictionary root;
    root.set(kItemsKey, Value(std::move(list)));
    return serializePropertyList(Value(std::move(root)), PropertyListFormat::Binary).value_or(Bytes{});
}

KeychainFileStore::KeychainFileStore(std::filesystem::path path)
    : m_path(std::move(path))
{
}

std::optional<std::vector<GenericPasswordItem>> KeychainFileStore::load()
{
    Error error;
    auto bytes = readFile(m_path, &error);
    if (!bytes) {
        // A missing file is the normal state before the first add. Any other error must not look
        // like an empty keychain, or add would save a one-item list over the items it could not
        // read.
        if (error.domain == FileErrorDomain && error.code == ENOENT)
            return std::vector<GenericPasswordItem>{};
        log("Keychain %s cannot be read: %s", m_path.c_str(), error.localizedDescription().c_str());
        return std::nullopt;
    }
    if (auto items = parseKeychainFile(*bytes))
        return items;
    // The next save writes to m_path, so the damaged bytes are kept only because they move first.
    moveDamagedFileAside(m_path, "Keychain", "not a keychain file");
    return std::vector<GenericPasswordItem>{};
}

bool KeychainFileStore::save(const std::vector<GenericPasswordItem>& items)
{
    std::error_code ignored;
    // create_directories answers true only when it made a folder, so one that already existed
    // keeps its mode. An error here is not examined; the write below then fails and is logged.
    if (std::filesystem::create_directories(m_path.parent_path(), ignored))
        ::chmod(m_path.parent_path().c_str(), 0700);
    Error error;
    bool written =
        writeFileAtomically(m_path, keychainFileBytes(items), &error, Durability::Durable, FileAccess::OwnerOnly);
    if (!written)
        log("Keychain %s cannot be written: %s", m_path.c_str(), error.localizedDescription().c_str());
    return written;
}

KeychainStatus KeychainFileStore::add(const GenericPasswordItem& item)
{
    std::lock_guard lock(fileStoreMutex);
    auto items = load();
    if (!items)
        return KeychainNotAvailable;
    // The query has no generic, so a stored item with the same service and account blocks the add
    // even when its generic differs.
    GenericPasswordQuery same{item.service, item.account, std::nullopt};
    if (std::any_of(items->begin(), items->end(), [&](auto& stored) { return same.matches(stored); }))
        return KeychainDuplicateItem;
    items->push_back(item);
    return save(*items) ? KeychainSuccess : KeychainNotAvailable;
}

KeychainStatus KeychainFileStore::copyData(const GenericPasswordQuery& query, Bytes& data)
{
    std::lock_guard lock(fileStoreMutex);
    auto items = load();
    if (!items)
        return KeychainNotAvailable;
    auto found = std::find_if(items->begin(), items->end(), [&](auto& item) { return query.matches(item); });
    if (found == items->end())
        return KeychainItemNotFound;
    data = found->data;
    return KeychainSuccess;
}

KeychainStatus KeychainFileStore::remove(const GenericPasswordQuery& query)
{
    std::lock_guard lock(fileStoreMutex);
    auto items = load();
    if (!items)
        return KeychainNotAvailable;
    // With nothing erased the file is left as it is, not rewritten.
    if (std::erase_if(*items, [&](auto& item) { return query.matches(item); }) == 0)
        return KeychainItemNotFound;
    return save(*items) ? KeychainSuccess : KeychainNotAvailable;
}

} // namespace os
