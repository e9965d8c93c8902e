#pragma once

// Fetching the album picker's pictures (album covers, photo thumbnails):
// only http and https URLs, a 10 s time-out without progress, and a bounded
// answer, so that a stalled or hostile host costs one empty picture.

#include "os/graphics/Image.h"
#include "os/net/UrlConnection.h"
#include "os/net/UrlRequest.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace share {

inline constexpr double AlbumImageTimeout = 10;
inline constexpr uint64_t AlbumImageMaximumLength = 4 * 1024 * 1024;

// The request for a picture at `url`; nullopt for an empty URL, one that
// does not parse, or one of another scheme than http and https.
std::optional<os::UrlRequest> albumImageRequest(const std::string& url);

// The picture of a finished load: null unless the load succeeded with a 2xx
// status (or no HTTP status) and its body decodes to an image.
std::shared_ptr<os::Image> albumImageFromAnswer(
    const std::optional<os::Error>& error, int status, const os::Bytes& body);

// Fetches the picture at `url` on the calling thread, running its run loop
// meanwhile; null when there is none (see above).
std::shared_ptr<os::Image> fetchAlbumImage(const std::string& url);

}
