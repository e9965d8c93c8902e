#pragma once

// The snapshot share's microblog post: the picture as Base64 text and a
// status in a multipart form, signed with OAuth 1.0 over the method, the URL
// and the OAuth parameters only (the signature is made before the body is
// attached).

#include "clients/social/OAConsumer.h"
#include "clients/social/OAMutableURLRequest.h"
#include "clients/social/OAToken.h"
#include "os/core/Value.h"
#include "os/graphics/Image.h"

#include <memory>
#include <string>
#include <string_view>

namespace share {

// 28 hyphens, then "84735939adfad".
inline constexpr std::string_view MicroblogBoundary = "----------------------------84735939adfad";
inline constexpr std::string_view MicroblogUploadPath = "/1/statuses/update_with_media.json";

// The caption, the localised "app link" and "hash tag", each followed by a
// blank.
std::string microblogStatusText(const std::string& caption);

// The form: the picture as a JPEG of quality 1.0 in Base64 without line
// breaks (part "media_data[]", file "tz.jpg"), then the status.
std::string microblogUploadBody(const os::Image& snapshot, const std::string& status);

// The POST to https://<microblog API host>/1/statuses/update_with_media.json
// with its content type, signed, then given the body. Null when the host
// setting gives no URL.
std::shared_ptr<OAMutableURLRequest> microblogUploadRequest(const os::Image& snapshot, const std::string& caption,
    std::shared_ptr<const OAConsumer> consumer, std::shared_ptr<const OAToken> token);

}
