#pragma once

#include "os/core/Error.h"
#include "os/core/Value.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace os {

// Small persistent settings: a dictionary of values kept in a binary
// property list. Lookups see the stored values first, then the registered
// defaults (which are never written). The standard defaults live in
// vesperine.plist of the preferences folder (os::preferencesDirectory) and register
// "AppleLanguages": the languages of the environment (see
// preferredLanguagesFromEnvironment).
//
// Changes are written by synchronize() and when the object goes. A file
// that cannot be read is logged and moved aside as "<name>.damaged"; the
// defaults start empty. Thread-safe.
class UserDefaults {
public:
    static UserDefaults& standard();
    // Writes out and forgets the standard defaults, so the next standard()
    // reads the file of the current sandbox (tests with a fresh home).
    static void resetStandard();

    explicit UserDefaults(std::filesystem::path file);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    std::optional<Value> object(std::string_view key) const;
    // Typed lookups: the value when it has that type (numbers convert among
    // themselves and from booleans), else the empty value of the type.
    std::string string(std::string_view key) const;
    int64_t integer(std::string_view key) const;
    double real(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::optional<Date> date(std::string_view key) const;
    Array array(std::string_view key) const;
    Dictionary dictionary(std::string_view key) const;

    // Setting null removes the key.
    void set(std::string key, Value value);
    void remove(std::string_view key);
    void registerDefaults(const Dictionary& defaults);

    // Writes the stored values when they changed since the last write, into
    // a file readable by the user alone. A value without a property-list form
    // (UserDefaults keeps any Value) is logged and left out of the file, the
    // others written (false, with its error); any other failure leaves the
    // previous file as it was (false, with the error).
    bool synchronize(Error* error = nullptr);

private:
    void load();

    const std::filesystem::path m_path;
    mutable std::mutex m_mutex;
    Dictionary m_values;
    Dictionary m_registered;
    bool m_dirty = false;
};

}
