// Template-archive extraction (the synthesis templates, the sample face):
// whatever the archive holds, extraction touches nothing outside its target
// directory, leaves no half-written file behind, and the template readers
// take or refuse what it wrote.
//
// Cost: minizip reads the input from memory, an input it cannot open as an
// archive is refused before any file is touched, what lies around the
// target is checked with a few lstat calls (folders by their change times,
// files by size and time), and the target is looked through only when
// something was made in it, so CI's seconds go to archives.
#include "engine/synthesis/data_paths.h"
#include "engine/synthesis/zip_extract.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What lies around the target: folders beside and above it and a file at
// every level, which extraction must leave as they are. A folder's change
// time moves when anything is made, removed or renamed in it.
struct Entry {
    fs::path path;
    struct stat state;
};

fs::path target;
std::vector<Entry> around;

// The input as a file minizip reads from memory.
struct MemoryArchive {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
};

voidpf openArchive(voidpf opaque, const void*, int)
{
    static_cast<MemoryArchive*>(opaque)->position = 0;
    return opaque;
}

uLong readArchive(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto& archive = *static_cast<MemoryArchive*>(stream);
    const size_t count = std::min<size_t>(size, archive.size - archive.position);
    std::memcpy(buffer, archive.data + archive.position, count);
    archive.position += count;
    return uLong(count);
}

uLong writeArchive(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T tellArchive(voidpf, voidpf stream)
{
    return static_cast<MemoryArchive*>(stream)->position;
}

long seekArchive(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto& archive = *static_cast<MemoryArchive*>(stream);
    const uint64_t base = origin == ZLIB_FILEFUNC_SEEK_SET ? 0
        : origin == ZLIB_FILEFUNC_SEEK_CUR                 ? archive.position
                                                           : archive.size;
    if (offset > archive.size || base > archive.size - offset)
        return -1;
    archive.position = size_t(base + offset);
    return 0;
}

int closeArchive(voidpf, voidpf)
{
    return 0;
}

int archiveError(voidpf, voidpf)
{
    return 0;
}

unzFile openFromMemory(MemoryArchive& archive)
{
    zlib_filefunc64_def functions{
        openArchive, readArchive, writeArchive, tellArchive, seekArchive, closeArchive, archiveError, &archive};
    return unzOpen2_64("memory", &functions);
}

bool sameState(const struct stat& a, const struct stat& b)
{
    return a.st_ino == b.st_ino && a.st_mode == b.st_mode && a.st_size == b.st_size &&
        a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
        a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool outsideUnchanged()
{
    for (const Entry& entry : around) {
        struct stat now;
        if (::lstat(entry.path.c_str(), &now) != 0 || !sameState(now, entry.state))
            return false;
    }
    return true;
}

bool targetChangedSince(const struct stat& before)
{
    struct stat now;
    return ::lstat(target.c_str(), &now) != 0 || !sameState(now, before);
}

void remember(const fs::path& path)
{
    Entry entry{path, {}};
    fuzz::check(::lstat(path.c_str(), &entry.state) == 0, "cannot look at the scratch tree");
    around.push_back(entry);
}

// Empties the target without removing it, so its parent folder stays as it was.
void emptyTarget()
{
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(target, ignored))
        fs::remove_all(entry.path(), ignored);
}

void readTemplates()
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

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The target lies four folders deep in its own tree, with a file at
    // every level and a folder beside it: a name that climbs out of the
    // target meets them before it could reach anything else. The archive
    // lies outside that tree.
    const fs::path root = fuzz::scratchDirectory() / "tree";
    target = root / "a" / "b" / "c" / "target";
    fs::create_directories(target);
    fs::create_directories(root / "a" / "b" / "c" / "sibling");
    const uint8_t text[] = "keep";
    for (fs::path level = target.parent_path(); level != root; level = level.parent_path())
        fuzz::writeFile(level / "zm.data", text, sizeof text);
    fuzz::writeFile(root / "zm.data", text, sizeof text);
    fuzz::writeFile(root / "a" / "b" / "c" / "sibling" / "zm.data", text, sizeof text);
    for (const fs::path& folder :
        {root, root / "a", root / "a" / "b", root / "a" / "b" / "c", root / "a" / "b" / "c" / "sibling"}) {
        remember(folder);
        remember(folder / "zm.data");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryArchive memory{data, size};
    unzFile archive = openFromMemory(memory);
    if (!archive)
        return 0; // not an archive: nothing is extracted
    const fs::path workingDirectory = fs::current_path();
    struct stat empty;
    fuzz::check(::lstat(target.c_str(), &empty) == 0, "the target is gone");

    // As the application extracts (flat, overwriting, no password), then with
    // the stored folders, a password and questions before overwriting.
    engine::extract_all_entries(archive, target.c_str(), 1, 1, nullptr);
    unzClose(archive);
    if ((archive = openFromMemory(memory))) {
        char answers[] = "y\nn\nA\n";
        FILE* input = ::fmemopen(answers, sizeof answers - 1, "r");
        engine::extract_all_entries(archive, target.c_str(), 0, 0, "#wTk47pxQ", input);
        std::fclose(input);
        unzClose(archive);
    }

    fuzz::check(fs::current_path() == workingDirectory, "extraction changed the working directory");
    fuzz::check(outsideUnchanged(), "extraction touched a path outside its target");
    if (targetChangedSince(empty)) {
        readTemplates();
        emptyTarget();
    }
    return 0;
}
