/*
 * Chooses the application's bundle directory and resolves resources inside it by joining paths and
 * asking the file system. Bundle::main() picks the root, and the lookups then work from that root
 * alone, the only state a Bundle keeps. A file system error during a lookup counts as "not found"
 * and is not thrown.
 */
#include "os/data/Bundle.h"

#include "os/data/property_list.h"

#include <cstdlib>
#include <system_error>

namespace os {

namespace {

std::filesystem::path programDirectory()
{
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::filesystem::current_path(error);
    return program.parent_path();
}

}

Bundle Bundle::main()
{
    if (const char* root = std::getenv("VESPERINE_BUNDLE"); root && *root)
        return Bundle(root);
    std::filesystem::path directory = programDirectory();
    std::error_code error;
    // For a program in /app/bin this tries /app/bin/bundle, then /app/bundle.
    for (auto candidate : {directory / "bundle", directory.parent_path() / "bundle"}) {
        if (std::filesystem::is_directory(candidate, error))
            return Bundle(candidate);
    }
    return Bundle(directory);
}

std::optional<std::filesystem::path> Bundle::pathForResource(
    std::string_view name, std::string_view type, std::string_view directory) const
{
    if (name.empty())
        return std::nullopt;
    if (!type.empty() && type.front() == '.')
        type.remove_prefix(1);
    // The type is appended, not swapped for an existing extension: "zm.data" with "zip" gives
    // "zm.data.zip".
    std::string fileName(name);
    if (!type.empty()) {
        fileName += '.';
        fileName += type;
    }
    std::filesystem::path path = m_root;
    // Appending an absolute path would replace the root, so a leading slash is dropped first:
    // "/art" becomes "art".
    if (!directory.empty())
        path /= std::filesystem::path(directory).relative_path();
    path /= fileName;
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return std::nullopt;
    return path;
}

std::filesystem::path Bundle::pathForDirectory(std::string_view directory) const
{
    return m_root / std::filesystem::path(directory).relative_path();
}

std::optional<Value> Bundle::infoDictionaryValue(std::string_view key) const
{
    auto info = readPropertyList(m_root / "Info.plist");
    if (!info || !info->isDictionary())
        return std::nullopt;
    if (const Value* value = info->get(key))
        return *value;
    return std::nullopt;
}

}
