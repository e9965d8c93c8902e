#pragma once

#include <optional>
#include <string>
#include <string_view>

// Class-level helpers of the synthesis controller: its localised texts and a
// recursive file search by name.
class Utility {
public:
    Utility() = delete;

    // The text for `key` in the main bundle's default localisation table; the
    // key itself when the table has none.
    static std::string localizedStringForKey(std::string_view key);

    // The full path of the first entry named `fileName` below `directory`,
    // depth first: each entry's sub-directory is searched before the entry's
    // own name is compared, so a directory named like the file is the answer
    // only when nothing inside it matches. Entries are visited in name order;
    // a directory reached a second time (through a link) is not searched
    // again. An empty, missing or unreadable directory gives nothing.
    static std::optional<std::string> pathForDirectoryRecursivelyFileName(
        const std::string& directory, std::string_view fileName);

    // The same for the file name "<name>.<type>".
    static std::optional<std::string> pathForDirectoryRecursivelyNameOfType(
        const std::string& directory, std::string_view name, std::string_view type);
};
