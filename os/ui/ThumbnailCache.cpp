/*
 * Finds or makes square thumbnails as PNG files in one folder. thumbnail() hashes the picture's
 * facts into a file name, hands back that file if it decodes at the right size, and otherwise
 * decodes the picture, crops it and writes the file. Each name goes into m_asked, which
 * removeEntriesNotAskedFor() takes as the list to keep, so the pictures to keep must be asked for
 * on the same object first.
 */
#include "os/ui/ThumbnailCache.h"

#include "os/core/log.h"
#include "os/data/atomic_file.h"
#include "os/data/sandbox.h"
#include "os/graphics/BitmapContext.h"
#include "os/ui/View.h"

#include <cinttypes>
#include <cstdio>
#include <system_error>

namespace os {

namespace {

namespace fs = std::filesystem;

// 64-bit FNV-1a: the entries' names need to be stable between runs, not
// secret.
uint64_t fnv1a(std::string_view bytes, uint64_t hash = 0xcbf29ce484222325ull)
{
    // Unsigned, so that bytes of 0x80 and above aren't sign-extended before they are mixed in.
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// The entry's file name: the picture's absolute path, its size and
// modification time (nanoseconds) and the side, hashed. Empty when the
// picture can't be looked at.
std::string entryName(const fs::path& picture, int side)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(picture, ec);
    const uintmax_t size = fs::file_size(picture, ec);
    if (ec)
        return {};
    const auto modified = fs::last_write_time(picture, ec);
    if (ec)
        return {};
    char facts[96];
    // The bars keep neighbouring numbers apart: size 12 with time 3 would otherwise read the same
    // as size 1 with time 23.
    std::snprintf(
        facts, sizeof facts, "|%ju|%lld|%d", size, static_cast<long long>(modified.time_since_epoch().count()), side);
    char name[32];
    // The path's hash is the starting value for the facts, which gives the same result as hashing
    // both as one string.
    std::snprintf(name, sizeof name, "%016" PRIx64 ".png", fnv1a(facts, fnv1a(absolute.native())));
    return name;
}

// A square thumbnail: the middle of the picture, scaled to fill.
std::shared_ptr<Image> squareThumbnail(const Image& picture, int side)
{
    auto context = BitmapContext::create(side, side, PixelFormat::BGRA, Origin::TopLeft);
    if (!context)
        return nullptr;
    // For a 1200 by 1600 picture and side 75 the scale is 75 / 1200, giving 75 by 100; the 25
    // extra rows fall outside the bitmap.
    Rect area = contentRect(ContentMode::ScaleAspectFill, picture.size(), {0, 0, double(side), double(side)});
    context->drawImageUpright(picture, area);
    return context->makeImage();
}

} // namespace

ThumbnailCache::ThumbnailCache()
    : m_folder(cachesDirectory() / "Thumbnails")
{
}

ThumbnailCache::ThumbnailCache(fs::path folder)
    : m_folder(std::move(folder))
{
}

std::shared_ptr<Image> ThumbnailCache::thumbnail(const fs::path& picture, int side, Error* error)
{
    const std::string name = entryName(picture, side);
    if (!name.empty()) {
        m_asked.insert(name);
        std::error_code ec;
        if (fs::is_regular_file(m_folder / name, ec)) {
            auto kept = Image::fromFile((m_folder / name).string());
            // An entry that fails here is made again below and written over under the same name.
            if (kept && kept->pixelWidth() == side && kept->pixelHeight() == side)
                return kept;
        }
    }

    auto whole = Image::fromFile(picture.string(), side, error);
    if (!whole)
        return nullptr;
    auto made = squareThumbnail(*whole, side);
    if (!made || name.empty())
        return made;
    // Not looked at: if the folder can't be made, the write below fails and is logged.
    std::error_code ec;
    fs::create_directories(m_folder, ec);
    Error writeError;
    const std::vector<uint8_t> png = made->pngData(&writeError);
    if (png.empty() ||
        !writeFileAtomically(m_folder / name, std::span<const uint8_t>(png), &writeError, Durability::Replaceable))
        log("thumbnails: can't keep the thumbnail of %s: %s", picture.c_str(),
            writeError.localizedDescription().c_str());
    return made;
}

void ThumbnailCache::removeEntriesNotAskedFor()
{
    std::error_code ec;
    // Collected first and removed afterwards, because whether a directory iterator notices
    // removals made during the walk is unspecified.
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Goes by name alone, so other files put in this folder are removed too, and a cache that
        // was asked for nothing clears it.
        if (!m_asked.contains(it->path().filename().string()))
            stale.push_back(it->path());
    }
    for (const fs::path& path : stale)
        fs::remove(path, ec);
}

} // namespace os
