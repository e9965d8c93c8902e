#pragma once

#include "os/data/Bundle.h"

#include <optional>
#include <string>
#include <string_view>

// The pieces of a fetch client's "User-Agent" value (the feed service builds
// its header from them).

// `text` with every space turned into "_" and every other white space, line
// break and HTTP separator ( ) < > @ , ; : \ " / [ ] ? = { } removed:
// "My App (beta)" gives "My_App_beta". Nullopt for nullopt.
std::optional<std::string> userAgentTokenFromString(std::optional<std::string_view> text);

// "identifier/version" of the application: the bundle identifier (or
// "proc_" and the process name when it has none) and the short version (or
// the bundle version), each made a token; without a version, the identifier
// alone. Worked out on the first call (from `bundle`, else the main bundle)
// and the same for every later call.
std::string applicationIdentifierForBundle(const os::Bundle* bundle = nullptr);

// "model/version" of the device, the model made a token: "Linux_PC/6.1.0".
// Worked out on the first call.
std::string deviceSystemVersionString();
