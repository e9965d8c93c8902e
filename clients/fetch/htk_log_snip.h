#pragma once

#include "os/core/Value.h"

#include <string>
#include <string_view>

// Cutting secrets out of what the fetcher's debug logs write: each secret
// value becomes "_snip_", the text around it stays.

// Form fields (a body "a=1&client_secret=x&b=2", a token answer
// "access_token=x&expires_in=3600", an account answer "SID=x\nAuth=y"): the
// value of client_secret, refresh_token, access_token, code, assertion,
// Passwd, SID, LSID and Auth, from its "=" to the next "&" or line break.
// A key counts at the start of the text or after "&", "?" or a line break,
// so "zipcode=" or "barcode=" are left alone.
std::string htkSnipFormSecrets(std::string_view text);

// JSON-looking text that did not parse: the string value after
// "access_token" or "refresh_token" and a colon.
std::string htkSnipQuotedJsonTokens(std::string_view text);

// A parsed JSON answer: every "access_token" and "refresh_token" member, at
// any depth.
void htkSnipJsonTokens(os::Value& value);

// An Authorization value: the oauth_token="..." of an OAuth 1 header, and
// everything after "Bearer ", "OAuth ", "Basic ", "ProviderLogin auth=" and
// "AuthSub token=".
std::string htkSnipAuthorization(std::string_view value);

// A Cookie value "a=1; b=2": "a=_snip_; b=_snip_".
std::string htkSnipCookieValues(std::string_view value);

// One Set-Cookie value "a=1; Path=/; HttpOnly": "a=_snip_; Path=/; HttpOnly".
std::string htkSnipSetCookieValue(std::string_view value);
