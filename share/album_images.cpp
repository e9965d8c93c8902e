/*
 * Turns a picture's URL into an image in three steps, a checked and bounded request, a synchronous
 * load and the decoding, where a failure at any step gives null.
 */
#include "share/album_images.h"

#include "os/core/log.h"

namespace share {

std::optional<os::UrlRequest> albumImageRequest(const std::string& url)
{
    // An empty URL gives no log line, unlike a refused one.
    if (url.empty())
        return std::nullopt;
    auto parsed = os::Url::parse(url);
    if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) {
        os::log("album picture refused: %s", url.c_str());
        return std::nullopt;
    }
    os::UrlRequest request(*parsed, AlbumImageTimeout);
    request.setMaximumResponseBodyLength(AlbumImageMaximumLength);
    return request;
}

std::shared_ptr<os::Image> albumImageFromAnswer(
    const std::optional<os::Error>& error, int status, const os::Bytes& body)
{
    // Status 0 stands for a load without a response; 204 / 100 is 2 and passes, 304 / 100 is 3 and
    // fails.
    if (error || (status != 0 && status / 100 != 2))
        return nullptr;
    return os::Image::fromData(body);
}

std::shared_ptr<os::Image> fetchAlbumImage(const std::string& url)
{
    auto request = albumImageRequest(url);
    if (!request)
        return nullptr;
    const os::UrlLoadResult loaded = os::UrlConnection::sendSynchronousRequest(*request);
    return albumImageFromAnswer(loaded.error, loaded.response ? loaded.response->statusCode() : 0, loaded.data);
}

}
