/*
 * Clears out what an interrupted run left in the sandbox. Each pass lists one folder, picks
 * entries by the shape of their names and whether they are files or folders, and then deletes the
 * picked paths through one logging helper. Recognition rests on names alone, so a change to how
 * temporary files or work folders are named has to be matched here.
 */
#include "app/state/stale_files.h"

#include "os/core/log.h"
#include "os/data/sandbox.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

namespace app {

namespace {

namespace fs = std::filesystem;

// The random part the atomic writer puts after ".<name>.".
constexpr size_t kTemporaryRandomLength = 8;

bool isTemporaryRandom(std::string_view text)
{
    return text.size() == kTemporaryRandomLength &&
        std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// ".<name>.<random>", "<name>.writing" or "<name>.extracting".
bool isUnfinishedWrite(const std::string& file)
{
    if (file.ends_with(".writing") || file.ends_with(".extracting"))
        return true;
    // The last dot must part a non-empty name from the random part. In ".state.plist.ab12cd34" it
    // is at index 12 and eight valid characters follow; ".plist" has its only dot at 0 and is
    // kept. The size test comes first, so front() is never called on an empty name.
    const size_t dot = file.rfind('.');
    return file.size() > 2 && file.front() == '.' && dot > 1 &&
        isTemporaryRandom(std::string_view(file).substr(dot + 1));
}

void removeLeftover(const fs::path& path)
{
    // A path that does not exist counts 0 and sets no error, so it passes without a log line.
    std::error_code error;
    if (fs::remove_all(path, error) > 0)
        os::log("removed %s, left behind by an earlier run", path.c_str());
    else if (error)
        os::log("cannot remove %s: %s", path.c_str(), error.message().c_str());
}

void removeUnfinishedWrites(const fs::path& folder, bool recursive)
{
    std::error_code error;
    // Paths are collected first and deleted after the walk, because a directory iterator need not
    // cope with entries vanishing under it.
    std::vector<fs::path> stale;
    const auto visit = [&](const fs::directory_entry& entry) {
        if (entry.is_regular_file(error) && isUnfinishedWrite(entry.path().filename().string()))
            stale.push_back(entry.path());
    };
    if (recursive) {
        for (const auto& entry : fs::recursive_directory_iterator(folder, error))
            visit(entry);
    } else {
        for (const auto& entry : fs::directory_iterator(folder, error))
            visit(entry);
    }
    for (const fs::path& path : stale)
        removeLeftover(path);
}

void removeEngineLeftovers(const fs::path& tmp)
{
    std::error_code error;
    std::vector<fs::path> stale;
    for (const auto& entry : fs::directory_iterator(tmp, error)) {
        const std::string name = entry.path().filename().string();
        const bool folder = entry.is_directory(error);
        // The kind of entry counts as much as the name: a folder called "x.data" or a plain file
        // called "template.x" stays.
        if ((folder && (name.starts_with("template.") || name.starts_with("sample-face-"))) ||
            (!folder && name.ends_with(".data")))
            stale.push_back(entry.path());
    }
    for (const fs::path& path : stale)
        removeLeftover(path);
}

}

void removeStaleFiles()
{
    const fs::path documents = os::documentsDirectory();
    const fs::path tmp = os::temporaryDirectory();
    // Only the top level of Documents is searched; Library is searched with all its subfolders.
    removeUnfinishedWrites(documents, false);
    removeUnfinishedWrites(os::libraryDirectory(), true);
    removeUnfinishedWrites(tmp, false);
    removeEngineLeftovers(tmp);
    removeLeftover(documents / "face.data");
}

}
