#pragma once

#include "os/core/Value.h"

#include <string>
#include <string_view>

// Cutting secrets out of what the fetcher's debug logs write: each secret
// value becomes "_snip_", the text around it stays.

// Form fields and URLs: os::textWithFormSecretsCut.
std::string htkSnipFormSecrets(std::string_view text);

// JSON-looking text that did not parse: the string value after
// "access_token", "refresh_token", "id_token" or "oauth_token_secret" and a
// colon.
std::string htkSnipQuotedJsonTokens(std::string_view text);

// A parsed JSON answer: every member of those names, at any depth.
void htkSnipJsonTokens(os::Value& value);

// An Authorization or Proxy-Authorization value: everything after the
// scheme's name ("Bearer _snip_" whatever the scheme and its case), after
// "ProviderLogin auth=" and "AuthSub token="; a value without a scheme
// whole.
std::string htkSnipAuthorization(std::string_view value);

// A Cookie value "a=1; b=2": "a=_snip_; b=_snip_".
std::string htkSnipCookieValues(std::string_view value);

// One Set-Cookie value "a=1; Path=/; HttpOnly": "a=_snip_; Path=/; HttpOnly".
std::string htkSnipSetCookieValue(std::string_view value);
