#pragma once

// What the application process and the web-process extension agree on for
// claimed sub-resource requests (WebSubresourceHook.h): a claimed request
// for URL u with Referer r is loaded as
//   vesperine-claim://subresource/?url=<u escaped>&referer=<r escaped>&tag=<t>
// (the referer only when the page sent one), where t is the tag below, made
// with a key the application process draws at random when it starts and
// hands to the web processes in their start data, which pages never see.
// A claim URL a page wrote itself carries no valid tag. The start data is
// (key, claimed names); the names travel again, as an array of strings, in
// the message below whenever they change.

#include <glib.h>

#include <string>
#include <string_view>

namespace os {

inline constexpr char SubresourceClaimScheme[] = "vesperine-claim";
inline constexpr char SubresourceClaimHost[] = "subresource";
inline constexpr char SubresourceClaimUrlKey[] = "url";
inline constexpr char SubresourceClaimRefererKey[] = "referer";
inline constexpr char SubresourceClaimTagKey[] = "tag";
inline constexpr char SubresourceClaimNamesMessage[] = "claimed-names";
inline constexpr char SubresourceClaimStartDataType[] = "(sas)";

// The tag of a claimed request: HMAC-SHA-256 of the URL and the referer
// (empty when none), as lower-case hexadecimal.
inline std::string subresourceClaimTag(std::string_view key, std::string_view url, std::string_view referer)
{
    std::string message;
    message.reserve(url.size() + referer.size() + 1);
    message.append(url).append(1, '\n').append(referer);
    gchar* tag = g_compute_hmac_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()), key.size(),
        reinterpret_cast<const guchar*>(message.data()), message.size());
    std::string text = tag;
    g_free(tag);
    return text;
}

}
