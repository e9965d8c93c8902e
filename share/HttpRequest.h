#pragma once

// A general multipart form-data builder (kept for callers that post forms
// of their own; the share screens build their forms themselves).

#include "os/core/Url.h"
#include "os/core/Value.h"

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

class HttpRequest {
public:
    // A form value: text, bytes (sent as "dummy.jpg"), a URL (a file URL is
    // sent as its file), or anything else, which adds only the separator.
    using FormValue = std::variant<std::monostate, std::string, os::Bytes, os::Url>;
    using FormFields = std::vector<std::pair<std::string, FormValue>>;

    // The form of `fields` in their order, every line ending in CR LF: for
    // each field "--" and the boundary, then its part, then CR LF; at the end
    // "--", the boundary, "--" and CR LF. A file that cannot be read is sent
    // empty.
    static os::Bytes generateFormData(const FormFields& fields, std::string_view boundary);
};
