#pragma once

#include "os/core/Error.h"

#include <string_view>

struct _xmlError;

// What both families of answer parsers need of libxml2 besides parsing.

namespace microblog {

// Initialises libxml2 once for the process (it is not safe to let two
// threads do it at once on first use).
void initializeLibxml();

// An error of `domain` with libxml2's error code and its message, which
// names the line ("line 3: Opening and ending tag mismatch: a and b"). A
// missing error gives code 1 (XML_ERR_INTERNAL_ERROR) and a general message.
os::Error libxmlError(const _xmlError* error, std::string_view domain);

}
