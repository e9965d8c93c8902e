#pragma once

#include "os/core/Value.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace os {

// Posted on the default notification centre (no object, on the thread that
// changed it) when a pasteboard's items are replaced. The user information
// holds the pasteboard's name under PasteboardNameKey and the types of the
// new items under PasteboardChangedTypesAddedKey (an array of strings).
inline constexpr std::string_view PasteboardChangedNotification = "PasteboardChangedNotification";
inline constexpr std::string_view PasteboardNameKey = "PasteboardName";
inline constexpr std::string_view PasteboardChangedTypesAddedKey = "PasteboardChangedTypesAddedKey";
// The type of plain text items (UTF-8).
inline constexpr std::string_view PasteboardPlainTextType = "public.utf8-plain-text";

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
    // The general pasteboard, where copied text goes: transient, one per
    // sandbox. With a display, os/web keeps it following the desktop's
    // clipboard (DesktopClipboard).
    static std::shared_ptr<Pasteboard> general();
    static constexpr std::string_view GeneralName = "org.vesperine.pasteboard.general";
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

    // The text item (PasteboardPlainTextType), or nullopt.
    std::optional<std::string> string() const;
    bool setString(std::string_view text);

    Pasteboard(std::string name, std::filesystem::path storePath);

private:
    const std::string m_name;
    const std::filesystem::path m_storePath;
};

}
