#pragma once

#include "os/core/Error.h"
#include "os/core/Value.h"

#include <string>

// The small property-list files of the shared state in Documents (coins,
// clocks, flags, item status list, saved-face table, selections).

namespace app {

struct StateFile {
    enum class Status {
        Missing, // no such file
        Damaged, // there, but no property list of the expected kind
        Read,
    };
    Status status = Status::Missing;
    os::Value value; // set when Read
};

// Reads the property list at `path`; Read only when it holds a value of
// `expected` type (Dictionary or Array). A file too large to read (see
// os/data/property_list_bounds.h) is moved aside ("<path>.damaged") and
// reported Missing, so callers start afresh without overwriting it.
StateFile readStateFile(const std::string& path, os::Value::Type expected);

// Writes `value` as a binary property list (read in linear time; files that
// earlier versions wrote in XML still read), atomically; a failure is logged
// (and described in `error`) and the old file stays.
bool writeStateFile(const std::string& path, const os::Value& value, os::Error* error = nullptr);

// Moves a damaged state file aside ("<path>.damaged") with a log line, so a
// fresh one can be written.
void setDamagedStateFileAside(const std::string& path, const char* what);

}
