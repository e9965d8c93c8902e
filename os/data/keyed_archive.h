#pragma once

#include "os/core/Error.h"
#include "os/core/Value.h"

#include <filesystem>
#include <optional>
#include <string_view>

// Keyed archives: how objects that archive themselves are stored. An object
// encodes its fields as a dictionary of values under its own keys (a list of
// objects as an array of such dictionaries, and so on); the archive is a
// binary property list
//   { "$archiver": "VesperineKeyedArchive", "$version": 1, "$top": <root> }.
// The reader checks all of it and reports any input it cannot decode
// (damaged, truncated, another format or version) as an error, never by
// crashing or by answering a partial value.

namespace os {

inline constexpr std::string_view KeyedArchiveErrorDomain = "os.keyedArchive";
inline constexpr int64_t KeyedArchiveVersion = 1;
enum KeyedArchiveError {
    KeyedArchiveUndecodable = 1,        // not a keyed archive, or a damaged one
    KeyedArchiveUnsupportedVersion = 2, // written by a later version
    KeyedArchiveUnarchivable = 3,       // the root holds a value with no archive form (null)
};

std::optional<Bytes> archiveValue(const Value& root, Error* error = nullptr);
std::optional<Value> unarchiveValue(std::string_view bytes, Error* error = nullptr);

// Written through writeFileAtomically.
bool archiveValueToFile(const std::filesystem::path& path, const Value& root, Error* error = nullptr);
// A missing file is reported with the file error (FileErrorDomain, ENOENT).
std::optional<Value> unarchiveValueFromFile(const std::filesystem::path& path, Error* error = nullptr);

}
