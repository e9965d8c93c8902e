/*
 * Looks up localised text and searches a directory tree for a name. Both public searches end in
 * one recursive helper, the name-and-type form by first joining its parts with a dot. The set of
 * visited directories lives for one public call and is shared by every level of its recursion.
 */
#include "engine/synthesis/Utility.h"

#include "os/data/Localization.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using DirectoryIdentity = std::pair<dev_t, ino_t>;

std::optional<std::string> search(
    const fs::path& directory, std::string_view fileName, std::set<DirectoryIdentity>& visited)
{
    struct stat status;
    if (::stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    // stat follows links, so a linked directory shows the device and inode of its target; a failed
    // insert therefore ends a loop.
    if (!visited.insert({status.st_dev, status.st_ino}).second)
        return std::nullopt;

    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    // A directory iterator promises no order; sorting makes the first match the same on every run.
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
        const fs::path full = directory / name;
        if (fs::is_directory(full, error)) {
            if (auto found = search(full, fileName, visited))
                return found;
        }
        if (name == fileName)
            return full.string();
    }
    return std::nullopt;
}

} // namespace

std::string Utility::localizedStringForKey(std::string_view key)
{
    return os::localizedString(key);
}

std::optional<std::string> Utility::pathForDirectoryRecursivelyFileName(
    const std::string& directory, std::string_view fileName)
{
    if (directory.empty())
        return std::nullopt;
    std::set<DirectoryIdentity> visited;
    return search(directory, fileName, visited);
}

std::optional<std::string> Utility::pathForDirectoryRecursivelyNameOfType(
    const std::string& directory, std::string_view name, std::string_view type)
{
    std::string fileName(name);
    fileName += '.';
    fileName += type;
    return pathForDirectoryRecursivelyFileName(directory, fileName);
}
