#pragma once

#include "os/core/Error.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace os {

// Bounds on XML that comes from the network or from disk, checked before
// libxml2 sees it. libxml2 compares every attribute of an element with
// every other one, so one element with tens of thousands of attributes
// takes seconds; the limits stand far above any document the application
// reads (a few dozen attributes on an element, a few megabytes).
inline constexpr std::string_view XMLInputErrorDomain = "org.vesperine.xml.input";

enum class XMLInputErrorCode : int64_t {
    TooLarge = 1,
    TooManyAttributes = 2,
};

struct XMLInputLimits {
    size_t maximumBytes = size_t{64} << 20;
    // Namespace declarations count, as the parser handles them alike.
    size_t maximumAttributesPerElement = 256;
};

// Whether `bytes` stays within `limits`; otherwise false with an error of
// XMLInputErrorDomain that names the limit passed. One linear pass over the
// markup: comments, processing instructions and CDATA sections are
// skipped, attributes are counted per start tag, and the default values
// declared in a document type count against the same limit (the parser
// adds them to elements). Malformed markup is left for the parser to
// refuse.
bool checkXMLInput(std::string_view bytes, Error* error = nullptr, const XMLInputLimits& limits = {});
inline bool checkXMLInput(std::span<const uint8_t> bytes, Error* error = nullptr, const XMLInputLimits& limits = {})
{
    return checkXMLInput(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error, limits);
}

}
