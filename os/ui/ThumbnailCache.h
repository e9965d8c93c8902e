#pragma once

// Square thumbnails of the photo library's pictures, kept on disk between
// visits. A picture is decoded for its thumbnail only the first time (a
// JPEG reduced to the thumbnail's size, see Image::fromFile); afterwards its
// small PNG in Thumbnails/ of the caches folder is read instead. An entry is named
// after the picture's path, size, modification time and the thumbnail's
// side, so a picture replaced or edited gets a new one. Entries that can't
// be read are made again; one that can't be written is logged and the
// thumbnail is still handed back. Used on the main thread only.

#include "os/core/Error.h"
#include "os/graphics/Image.h"

#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace os {

class ThumbnailCache {
public:
    // The cache in `folder` (Thumbnails/ of the sandbox's caches folder by
    // default); the folder is made when the first entry is written.
    ThumbnailCache();
    explicit ThumbnailCache(std::filesystem::path folder);

    // The middle of `picture`'s picture, scaled to fill a square of `side`
    // pixels; null with `error` filled when the picture can't be read.
    std::shared_ptr<Image> thumbnail(const std::filesystem::path& picture, int side, Error* error = nullptr);

    // Removes the entries that no thumbnail() call of this cache asked for,
    // so the folder holds no more than the library's pictures (a photo
    // deleted from the library leaves nothing behind).
    void removeEntriesNotAskedFor();

    const std::filesystem::path& folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    std::set<std::string> m_asked;
};

} // namespace os
