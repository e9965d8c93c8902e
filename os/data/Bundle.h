#pragma once

#include "os/core/Value.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace os {

// The application's read-only resources: engine data, art, sounds, text
// tables. The main bundle's root is $VESPERINE_BUNDLE when set; otherwise the
// directory "bundle" beside the program (or one level up, as in the build
// tree where programs sit in sub-folders), else the program's own directory.
class Bundle {
public:
    explicit Bundle(std::filesystem::path root)
        : m_root(std::move(root))
    {
    }

    // The bundle of the running program. VESPERINE_BUNDLE is read on every
    // call, so tests can point it elsewhere.
    static Bundle main();

    const std::filesystem::path& root() const { return m_root; }

    // The path of root/directory/name.type when that file (or directory)
    // exists, else nullopt. `type` may be empty (then `name` is the whole
    // file name) and may start with a dot; `directory` may be empty or a
    // relative path of several components.
    std::optional<std::filesystem::path> pathForResource(
        std::string_view name, std::string_view type = {}, std::string_view directory = {}) const;

    // The value under `key` in the bundle's Info.plist (a property-list
    // dictionary at its root: "CFBundleVersion", "CFBundleIdentifier"), or
    // nullopt when the file, a dictionary in it or the key is missing.
    std::optional<Value> infoDictionaryValue(std::string_view key) const;

    // root/directory, whether it exists or not (for the fixed data folders
    // the engine reads from).
    std::filesystem::path pathForDirectory(std::string_view directory) const;

private:
    std::filesystem::path m_root;
};

}
