#pragma once

// What the application process and the web-process extension agree on for
// claimed sub-resource requests (WebSubresourceHook.h): a claimed request
// for URL u with Referer r is loaded as
//   vesperine-claim://subresource/?url=<u escaped>&referer=<r escaped>
// (the referer only when the page sent one), and the claimed names travel
// as an array of strings, at the process's start and in the message below.

namespace os {

inline constexpr char SubresourceClaimScheme[] = "vesperine-claim";
inline constexpr char SubresourceClaimHost[] = "subresource";
inline constexpr char SubresourceClaimUrlKey[] = "url";
inline constexpr char SubresourceClaimRefererKey[] = "referer";
inline constexpr char SubresourceClaimNamesMessage[] = "claimed-names";

}
