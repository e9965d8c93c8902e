#pragma once

#include <string>

namespace os {

// The text shown for an HTTP status: its reason phrase (RFC 9110 and the
// registry beside it) in lower case ("service unavailable" for 503), or for a status the
// table does not know, the name of its class ("informational", "success",
// "redirected", "client error", "server error"); "server error" for a
// number outside 100..599.
std::string localizedStringForStatusCode(int statusCode);

}
