// Template-archive extraction (the synthesis templates, the sample face):
// whatever the archive holds, extraction touches nothing outside its target
// directory, leaves no half-written file behind, and the template readers
// take or refuse what it wrote.
#include "engine/synthesis/data_paths.h"
#include "engine/synthesis/zip_extract.h"
#include "tests/fuzz/fuzz_support.h"

#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// What lies around the target: files and folders beside it and above it,
// which extraction must leave as they are.
struct Entry {
    fs::file_type type;
    uintmax_t size;
    int64_t modified;
    bool operator==(const Entry&) const = default;
};

fs::path root;
fs::path target;
fs::path archivePath;

// Everything under the root but the target and the archive itself.
std::map<std::string, Entry> snapshotOutside()
{
    std::map<std::string, Entry> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path() == archivePath)
            continue;
        if (it->path() == target) {
            it.disable_recursion_pending();
            continue;
        }
        struct stat st;
        if (::lstat(it->path().c_str(), &st) != 0)
            continue;
        // A folder's own times change with what the target's parent holds;
        // its entries are compared instead.
        const fs::file_type type = it->symlink_status().type();
        const bool folder = type == fs::file_type::directory;
        entries[it->path().string()] = {type, folder ? 0 : uintmax_t(st.st_size),
            folder ? 0 : int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    return entries;
}

void readTemplates(const fs::path& target)
{
    for (const auto& entry : fs::recursive_directory_iterator(target)) {
        fuzz::check(entry.path().extension() != ".extracting", "extraction left a side file");
        if (!entry.is_regular_file())
            continue;
        const std::optional<std::vector<uint8_t>> bytes = [&] {
            std::vector<uint8_t> file(entry.file_size());
            FILE* in = std::fopen(entry.path().c_str(), "rb");
            if (!in)
                return std::optional<std::vector<uint8_t>>();
            const size_t read = std::fread(file.data(), 1, file.size(), in);
            std::fclose(in);
            return read == file.size() ? std::optional(file) : std::nullopt;
        }();
        if (!bytes)
            continue;
        engine::TemplateBitmap bitmap;
        std::vector<int32_t> zmap;
        std::string error;
        engine::decodeTemplateBitmap(*bytes, bitmap, error);
        engine::decodeZmapValues(*bytes, zmap, error);
    }
}

std::map<std::string, Entry> around;

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The target lies four folders deep in the scratch directory, with a
    // file at every level and a folder beside it: a name that climbs out of
    // the target meets them before it could reach anything else.
    root = fuzz::scratchDirectory();
    target = root / "a" / "b" / "c" / "target";
    fs::create_directories(target);
    fs::create_directories(root / "a" / "b" / "c" / "sibling");
    const uint8_t text[] = "keep";
    for (fs::path level = target.parent_path(); level != root; level = level.parent_path())
        fuzz::writeFile(level / "zm.data", text, sizeof text);
    fuzz::writeFile(root / "zm.data", text, sizeof text);
    fuzz::writeFile(root / "a" / "b" / "c" / "sibling" / "zm.data", text, sizeof text);
    archivePath = fuzz::scratchDirectory() / "archive.zip";
    around = snapshotOutside();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fs::remove_all(target);
    fs::create_directory(target);
    fuzz::writeFile(archivePath, data, size);
    const fs::path workingDirectory = fs::current_path();

    // As the application extracts (flat, overwriting, no password), then with
    // the stored folders, a password and questions before overwriting.
    if (unzFile archive = unzOpen(archivePath.c_str())) {
        engine::extract_all_entries(archive, target.c_str(), 1, 1, nullptr);
        unzClose(archive);
    }
    if (unzFile archive = unzOpen(archivePath.c_str())) {
        char answers[] = "y\nn\nA\n";
        FILE* input = ::fmemopen(answers, sizeof answers - 1, "r");
        engine::extract_all_entries(archive, target.c_str(), 0, 0, "#wTk47pxQ", input);
        std::fclose(input);
        unzClose(archive);
    }

    fuzz::check(fs::current_path() == workingDirectory, "extraction changed the working directory");
    fuzz::check(snapshotOutside() == around, "extraction touched a path outside its target");
    readTemplates(target);
    return 0;
}
