#pragma once

#include "os/core/Value.h"

#include <string>
#include <string_view>

// The dictionary of a share settings file and where it lives. Reading a file
// that is no dictionary sets it aside as "<file>.damaged" and starts empty;
// every write replaces the whole file atomically.
class ShareSettingsFile {
public:
    explicit ShareSettingsFile(std::string path)
        : m_path(std::move(path))
    {
    }

    void read();
    // False when the write failed (logged; the values in memory stay).
    bool write() const;

    const std::string& path() const { return m_path; }
    const os::Dictionary& values() const { return m_values; }

    // A flag reads true only when stored as the string "yes".
    bool flag(std::string_view key) const;
    // Stores "yes" or "no" under `key`, in memory only.
    void setFlag(std::string_view key, bool on);
    void set(std::string_view key, os::Value value);

private:
    std::string m_path;
    os::Dictionary m_values;
};
