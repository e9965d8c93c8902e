#pragma once

#include "os/core/Value.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace os {

// A named pasteboard: a small store of data items, each under a type name,
// that every part of the application reaches by the pasteboard's name.
// A persistent pasteboard keeps its items in the sandbox
// (Library/Pasteboards/<name>.plist, written atomically and read on every
// access), so they outlive the process; one that is not persistent lives in
// memory until the process ends. Handles are cheap; every handle of a name
// sees the same items. Safe to use from any thread.
class Pasteboard {
public:
    // The pasteboard named `name`: with `create`, made (empty, not
    // persistent) when it does not exist yet; without, nullptr then. A
    // persistent pasteboard of an earlier run exists from the start.
    // Requires: `name` is not empty.
    static std::shared_ptr<Pasteboard> named(const std::string& name, bool create);
    // Forgets the pasteboard and its stored items.
    static void remove(const std::string& name);

    const std::string& name() const { return m_name; }

    bool isPersistent() const;
    // Making it persistent stores its items at once (false when they could
    // not be stored: it stays as it was); making it transient removes the
    // stored file and keeps the items in memory.
    bool setPersistent(bool persistent);

    // The data of the item of `type`, or nullopt.
    std::optional<Bytes> dataForType(std::string_view type) const;
    // Replaces the pasteboard's items by one item of `type`. Ensures: true;
    // false when a persistent pasteboard could not store it (it keeps its
    // old items then).
    bool setData(Bytes data, std::string type);

    Pasteboard(std::string name, std::filesystem::path storePath);

private:
    const std::string m_name;
    const std::filesystem::path m_storePath;
};

}
