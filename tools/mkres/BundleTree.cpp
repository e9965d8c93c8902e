#include "tools/mkres/BundleTree.h"

#include "os/data/atomic_file.h"

#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace mkres {

namespace fs = std::filesystem;

namespace {

// A path that stays inside the root: relative, made of plain components.
bool isPlainRelativePath(const std::string& path)
{
    if (path.empty() || path.front() == '/' || path.back() == '/')
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// Writes `bytes` to `target` through a temporary file beside it
// ("<target>.mkres-tmp"), unless the file already holds exactly these bytes.
bool writeIfChanged(const fs::path& target, const std::vector<uint8_t>& bytes, std::string& error)
{
    if (fs::is_regular_file(target)) {
        const std::optional<os::Bytes> existing = os::readFile(target);
        if (existing && *existing == bytes)
            return true;
    }

    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
        error = "cannot create " + target.parent_path().string() + ": " + ec.message();
        return false;
    }
    os::AtomicFileWriter out;
    os::Error failure;
    if (!out.open(target, &failure, ".mkres-tmp") || !out.write(bytes, &failure) || !out.commit(&failure)) {
        error = failure.localizedDescription();
        return false;
    }
    return true;
}

std::set<std::string> readManifest(const fs::path& path)
{
    std::set<std::string> paths;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (isPlainRelativePath(line))
            paths.insert(line);
    }
    return paths;
}

bool writeManifest(const fs::path& path, const std::set<std::string>& paths, std::string& error)
{
    std::string text;
    for (const std::string& entry : paths)
        text += entry + '\n';
    return writeIfChanged(path, std::vector<uint8_t>(text.begin(), text.end()), error);
}

// Removes a file written by an earlier run, then every directory above it up
// to the root that it leaves empty.
bool removeStale(const fs::path& root, const std::string& relativePath, std::string& error)
{
    std::error_code ec;
    fs::path path = root / relativePath;
    // A listed path that is a directory now (a run failed before it could
    // write the file) was never a file of ours.
    if (!fs::is_regular_file(fs::symlink_status(path, ec)))
        return true;
    fs::remove(path, ec);
    if (ec) {
        error = "cannot remove " + path.string() + ": " + ec.message();
        return false;
    }
    for (path = path.parent_path(); path != root && fs::is_empty(path, ec) && !ec; path = path.parent_path())
        fs::remove(path, ec);
    return true;
}

} // namespace

BundleTree::BundleTree(std::string manifestName)
    : m_manifestName(std::move(manifestName))
{
}

std::string BundleTree::stageManifestName(const std::string& stage)
{
    return std::string(kManifestName) + "-" + stage;
}

void BundleTree::add(const std::string& relativePath, std::vector<uint8_t> bytes)
{
    if (!isPlainRelativePath(relativePath) || relativePath.starts_with(kManifestName))
        throw std::invalid_argument("not a bundle file path: \"" + relativePath + "\"");
    m_files[relativePath] = std::move(bytes);
}

void BundleTree::addText(const std::string& relativePath, const std::string& text)
{
    add(relativePath, std::vector<uint8_t>(text.begin(), text.end()));
}

bool BundleTree::writeTo(const fs::path& root, std::string& error) const
{
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) {
        error = "cannot create " + root.string() + ": " + ec.message();
        return false;
    }
    const fs::path manifestPath = root / m_manifestName;
    const std::set<std::string> previous = readManifest(manifestPath);

    // Stale files go first, so that a path may change from file to directory.
    for (const std::string& path : previous) {
        if (!m_files.contains(path) && !removeStale(root, path, error))
            return false;
    }
    // While the files are written the manifest names the old ones and the
    // new ones, so that a run that fails half-way leaves nothing unlisted.
    std::set<std::string> listed;
    for (const auto& entry : m_files)
        listed.insert(entry.first);
    std::set<std::string> during = listed;
    during.insert(previous.begin(), previous.end());
    if (!writeManifest(manifestPath, during, error))
        return false;
    for (const auto& [path, bytes] : m_files) {
        if (!writeIfChanged(root / path, bytes, error))
            return false;
    }
    return writeManifest(manifestPath, listed, error);
}

} // namespace mkres
