#pragma once

#include <string_view>

namespace os {

// Whether `domain` (lower case, no leading dot) is a public suffix: a name
// under which anyone may register ("com", "co.uk", "github.io"), by the
// system's public suffix list (libpsl with Debian's publicsuffix data, read
// once). A name of one label counts as public whatever the list says. No
// cookie may be set for such a domain: it would reach every site below it.
bool isPublicSuffix(std::string_view domain);

}
