/*
 * Stores the items of named pasteboards either in a map in memory or in a property list file, with
 * the store path as the key to both. A path in the map is a transient pasteboard, a path with only
 * a file is a persistent one, and one with neither does not exist. Handles carry just the name and
 * the path and look the items up on each access, which is why they all agree. One mutex covers the
 * map and the files, and it is released before a change is announced.
 */
#include "os/services/Pasteboard.h"

#include "os/core/NotificationCenter.h"
#include "os/core/assertion.h"
#include "os/core/log.h"
#include "os/core/percent_escape.h"
#include "os/data/atomic_file.h"
#include "os/data/damaged_file.h"
#include "os/data/property_list.h"
#include "os/data/sandbox.h"

#include <cerrno>
#include <map>
#include <mutex>

namespace os {

namespace {

// One lock for every pasteboard: the operations are small and rare.
std::mutex pasteboardMutex;

// The items of the transient pasteboards, by their store path, so that each
// sandbox (each test's home) has pasteboards of its own.
std::map<std::filesystem::path, Dictionary>& transientItems()
{
    // Hands out a reference to shared state, so callers must hold pasteboardMutex for as long as
    // they use it.
    static std::map<std::filesystem::path, Dictionary> items;
    return items;
}

// Escaping keeps the name a single path component: a slash becomes %2F instead of opening a
// folder.
std::filesystem::path storePathFor(const std::string& name)
{
    return libraryDirectory() / "Pasteboards" / (addPercentEscapes(name, EscapeSet::Unreserved) + ".plist");
}

// The stored items, or nullopt when no file exists. A file that cannot be
// read is moved aside and counts as a persistent pasteboard without items.
std::optional<Dictionary> readStore(const std::filesystem::path& path)
{
    Error error;
    auto value = readPropertyList(path, &error);
    // Only a missing file means that there is no store; other read errors are handled as damage
    // below.
    if (!value && error.domain == FileErrorDomain && error.code == ENOENT)
        return std::nullopt;
    if (!value || !value->isDictionary()) {
        moveDamagedFileAside(path, "Pasteboard", value ? "no dictionary" : error.localizedDescription());
        return Dictionary{};
    }
    return value->asDictionary();
}

bool writeStore(const std::filesystem::path& path, const Dictionary& items)
{
    // A failure here needs no handling of its own, because the write below then fails too and is
    // logged.
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    Error error;
    if (writePropertyList(path, Value(items), PropertyListFormat::Binary, &error))
        return true;
    log("Pasteboard %s could not be stored: %s", path.c_str(), error.localizedDescription().c_str());
    return false;
}

}

Pasteboard::Pasteboard(std::string name, std::filesystem::path storePath)
    : m_name(std::move(name))
    , m_storePath(std::move(storePath))
{
}

std::shared_ptr<Pasteboard> Pasteboard::named(const std::string& name, bool create)
{
    OS_ASSERT(!name.empty());
    auto path = storePathFor(name);
    std::lock_guard lock(pasteboardMutex);
    auto& transient = transientItems();
    // Check and creation happen under one lock, so two threads creating the same name end up with
    // the same items. A persistent pasteboard gets no map entry, as that would make it transient.
    if (!transient.contains(path) && !std::filesystem::exists(path)) {
        if (!create)
            return nullptr;
        transient.emplace(path, Dictionary{});
    }
    return std::make_shared<Pasteboard>(name, path);
}

void Pasteboard::remove(const std::string& name)
{
    auto path = storePathFor(name);
    std::lock_guard lock(pasteboardMutex);
    // Clears both places, since the items may be in either; it is no error if there is nothing to
    // clear.
    transientItems().erase(path);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

bool Pasteboard::isPersistent() const
{
    std::lock_guard lock(pasteboardMutex);
    return !transientItems().contains(m_storePath) && std::filesystem::exists(m_storePath);
}

bool Pasteboard::setPersistent(bool persistent)
{
    std::lock_guard lock(pasteboardMutex);
    auto& transient = transientItems();
    auto found = transient.find(m_storePath);
    if (persistent) {
        if (found == transient.end())
            return true;
        // The file is written before the map entry goes. If the write fails, the entry is still
        // there and the pasteboard stays transient with its items.
        if (!writeStore(m_storePath, found->second))
            return false;
        transient.erase(found);
        return true;
    }
    if (found != transient.end())
        return true;
    // The items are read into memory before the file is removed. A missing or damaged file gives
    // an empty pasteboard. From here on the map entry decides, even if the file could not be
    // removed.
    transient[m_storePath] = readStore(m_storePath).value_or(Dictionary{});
    std::error_code ignored;
    std::filesystem::remove(m_storePath, ignored);
    return true;
}

std::optional<Bytes> Pasteboard::dataForType(std::string_view type) const
{
    std::lock_guard lock(pasteboardMutex);
    auto& transient = transientItems();
    auto found = transient.find(m_storePath);
    // Works on a copy; for a persistent pasteboard this reads the file on every call. An item that
    // is not data is treated like a missing one.
    Dictionary items = found != transient.end() ? found->second : readStore(m_storePath).value_or(Dictionary{});
    const Value* item = items.get(type);
    if (!item || !item->isData())
        return std::nullopt;
    return item->asData();
}

bool Pasteboard::setData(Bytes data, std::string type)
{
    // Starts from an empty dictionary, so items of other types vanish: setting text on a
    // pasteboard that held an image leaves only the text.
    Dictionary items;
    // The type is copied here because the notification below still needs it.
    items.set(type, Value(std::move(data)));
    {
        std::lock_guard lock(pasteboardMutex);
        auto& transient = transientItems();
        if (auto found = transient.find(m_storePath); found != transient.end())
            found->second = std::move(items);
        else if (!writeStore(m_storePath, items))
            return false;
    }
    // Reached only after a successful store, and outside the lock's scope. Observers run during
    // post() and may read the pasteboard on this thread; with the non-recursive mutex still held
    // they would deadlock.
    Dictionary info;
    info.set(std::string(PasteboardNameKey), Value(m_name));
    info.set(std::string(PasteboardChangedTypesAddedKey), Value(Array{Value(std::move(type))}));
    NotificationCenter::defaultCenter().post(
        std::string(PasteboardChangedNotification), nullptr, Value(std::move(info)));
    return true;
}

std::shared_ptr<Pasteboard> Pasteboard::general()
{
    return named(std::string(GeneralName), true);
}

std::optional<std::string> Pasteboard::string() const
{
    auto data = dataForType(PasteboardPlainTextType);
    if (!data)
        return std::nullopt;
    // The bytes are taken as they are, with no check that they are valid UTF-8.
    return std::string(data->begin(), data->end());
}

bool Pasteboard::setString(std::string_view text)
{
    return setData(Bytes(text.begin(), text.end()), std::string(PasteboardPlainTextType));
}

}
