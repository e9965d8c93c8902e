/*
 * Turns the network's parsed answers into bounded tables of albums and photo URLs. The album list
 * has to be read first: readPhotos finds its album by index in that list and takes no more entries
 * than the count stored there. A new list replaces the albums together with their slots. The URL
 * lookups return references into the tables, or to one shared empty string when nothing is there,
 * so a caller must not keep one across the next answer.
 */
#include "share/SocialNetAlbumTables.h"

#include "os/core/log.h"

#include <algorithm>

namespace {

// Lives as long as the program because photoURL and thumbURL return it by reference; a local empty
// string would dangle.
const std::string kEmpty;

// Text of a field that should be a string; numbers are taken as written
// (an id sent as a number), anything else is empty.
std::string textOf(const os::Value* value)
{
    if (!value)
        return {};
    if (value->isString())
        return value->asString();
    if (value->isNumber())
        return value->description();
    return {};
}

std::string sourceOf(const os::Value* image)
{
    const os::Value* source = image ? image->get("source") : nullptr;
    return source && source->isString() ? source->asString() : std::string();
}

const os::Array* dataArray(const os::Value& answer)
{
    const os::Value* data = answer.get("data");
    return data && data->isArray() ? &data->asArray() : nullptr;
}

}

int SocialNetAlbumTables::clampedCount(const os::Value* count)
{
    if (!count || !(count->isNumber() || count->isString()))
        return 0;
    // The clamp works on 64 bits before the cast: 1000000000000 becomes 1000, where casting first
    // would cut off the high bits.
    return static_cast<int>(std::clamp<int64_t>(count->toInteger(0), 0, MaxPhotoSlots));
}

SocialNetAlbumTables::ListResult SocialNetAlbumTables::readAlbumList(const os::Value& answer)
{
    if (!answer.isDictionary() || !answer.get("data"))
        return ListResult::Ignored;
    const os::Array* data = dataArray(answer);
    if (!data) {
        os::log("obj0 is not an array");
        return ListResult::Ignored;
    }
    const size_t taken = std::min<size_t>(data->size(), MaxAlbums);
    if (taken < data->size())
        os::log("the album list holds %zu albums; the first %zu are taken", data->size(), taken);
    os::logDebug("album num = %d", static_cast<int>(taken));
    // Clearing before resizing makes every album a fresh one; resize alone would keep the slots
    // and the stored-photo flag of an earlier list.
    m_albums.clear();
    m_albums.resize(taken);
    for (size_t i = 0; i < taken; ++i) {
        const os::Value& entry = (*data)[i];
        Album& album = m_albums[i];
        album.name = textOf(entry.get("name"));
        album.id = textOf(entry.get("id"));
        album.count = clampedCount(entry.get("count"));
    }
    return taken == 0 ? ListResult::Empty : ListResult::Read;
}

SocialNetAlbumTables::PhotosResult SocialNetAlbumTables::readPhotos(int index, const os::Value& answer)
{
    if (index < 0 || index >= albumNum() || !answer.isDictionary())
        return PhotosResult::Ignored;
    Album& album = m_albums[index];
    const os::Array* data = dataArray(answer);
    // Without a "data" array n is 0, so a dictionary answer empties the album's slots and counts
    // as Read, not Ignored. The count cannot be negative here, since clampedCount made it.
    const size_t n = data ? std::min<size_t>(data->size(), album.count) : 0;
    const bool hadStoredPhoto = album.hasStoredPhoto;
    album.slots.assign(n, {});
    album.hasStoredPhoto = false;
    for (size_t j = 0; j < n; ++j) {
        const os::Value* images = (*data)[j].get("images");
        // The slot stays in place, empty, so that slot j keeps matching entry j of the answer.
        if (!images || !images->isArray() || images->asArray().empty())
            continue;
        const os::Array& list = images->asArray();
        Slot& slot = album.slots[j];
        slot.photo = sourceOf(list.size() >= 2 ? &list[1] : &list[0]);
        slot.thumb = sourceOf(&list.back());
        album.hasStoredPhoto = album.hasStoredPhoto || !slot.photo.empty();
    }
    // The flag from before this answer is compared, so reading the same album again does not
    // report its row a second time.
    return album.hasStoredPhoto && !hadStoredPhoto ? PhotosResult::FirstStored : PhotosResult::Read;
}

const SocialNetAlbumTables::Slot* SocialNetAlbumTables::slot(int album, int slot) const
{
    if (album < 0 || album >= albumNum() || slot < 0)
        return nullptr;
    const auto& slots = m_albums[album].slots;
    return static_cast<size_t>(slot) < slots.size() ? &slots[slot] : nullptr;
}

const std::string& SocialNetAlbumTables::photoURL(int album, int index) const
{
    const Slot* found = slot(album, index);
    return found ? found->photo : kEmpty;
}

const std::string& SocialNetAlbumTables::thumbURL(int album, int index) const
{
    const Slot* found = slot(album, index);
    return found ? found->thumb : kEmpty;
}

std::vector<std::string> SocialNetAlbumTables::thumbURLs(int album) const
{
    if (album < 0 || album >= albumNum())
        return {};
    std::vector<std::string> urls;
    for (const Slot& slot : m_albums[album].slots)
        urls.push_back(slot.thumb);
    return urls;
}
