// The XML form of property-list values, for checking what a round trip kept.
// libplist's binary writer shares two equal data objects only when their
// nodes happen to hash alike by address, so one value may be written as
// different (equally valid) bytes from one write to the next; the XML form
// shows every value, in order, the same way each time.
#pragma once

#include "os/data/keyed_archive.h"
#include "os/data/property_list.h"
#include "tests/fuzz/fuzz_support.h"

namespace fuzz {

// Null when the value has no property-list form.
inline std::optional<os::Bytes> xmlForm(const os::Value& value)
{
    return os::serializePropertyList(value, os::PropertyListFormat::Xml);
}

// The XML form of the value's keyed archive; null when it has none.
inline std::optional<os::Bytes> archiveXmlForm(const os::Value& value)
{
    const std::optional<os::Bytes> archive = os::archiveValue(value);
    if (!archive)
        return std::nullopt;
    const std::optional<os::Value> list = os::parsePropertyList(text(archive->data(), archive->size()));
    check(list.has_value(), "a written archive is not a property list");
    return xmlForm(*list);
}

} // namespace fuzz
