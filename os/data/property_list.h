#pragma once

#include "os/core/Error.h"
#include "os/core/Value.h"
#include "os/data/atomic_file.h"

#include <filesystem>
#include <optional>
#include <string_view>

// Property lists in XML and binary form (through libplist).
//
// Values map one to one, with these limits of the formats:
// - null has no property-list form: writing it fails;
// - an exact decimal is written as an integer when it is one (and fits
//   64 bits), else as a real;
// - dates keep whole seconds in XML, microseconds in binary form, within
//   the 32-bit seconds libplist holds (about 68 years either side of 2001:
//   1932-12-13 20:45:53 to 2069-01-19 03:14:07 UTC); a later date (such as
//   Date::distantFuture(), "never") is written as the last of them and read
//   back as Date::distantFuture(), an earlier one as the first and read back
//   as Date::distantPast();
// - integers are signed 64-bit;
// - text (strings and keys) is UTF-8 without zero characters: writing
//   refuses a zero character, reading refuses a list whose text holds one
//   or is not UTF-8, so everything read can be written back unchanged.

namespace os {

enum class PropertyListFormat { Xml, Binary };

inline constexpr std::string_view PropertyListErrorDomain = "os.propertyList";
enum PropertyListError {
    PropertyListNotAPropertyList = 1, // bytes that are no property list (or are damaged)
    PropertyListUnsupportedValue = 2, // a value with no property-list form
    PropertyListTooLarge = 3,         // over the reader's limits (property_list_bounds.h): never parsed
};

std::optional<Bytes> serializePropertyList(const Value& value, PropertyListFormat format, Error* error = nullptr);

// Reads either form (binary when the bytes start with "bplist00"). Bytes over
// PropertyListBounds are refused unparsed (PropertyListTooLarge), with a
// warning in the log; callers treat them as a file they cannot read.
std::optional<Value> parsePropertyList(
    std::string_view bytes, Error* error = nullptr, PropertyListFormat* format = nullptr);

// Written through writeFileAtomically, with `access`.
bool writePropertyList(const std::filesystem::path& path, const Value& value, PropertyListFormat format,
    Error* error = nullptr, FileAccess access = FileAccess::Shared);
std::optional<Value> readPropertyList(
    const std::filesystem::path& path, Error* error = nullptr, PropertyListFormat* format = nullptr);

}
