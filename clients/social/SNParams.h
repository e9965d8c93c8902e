#pragma once

#include "os/core/Value.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace os {
class Image;
}

// The parameters of a social-network request, in the order they were first
// set: text, or an image (uploaded as PNG), a data blob or a file (read while
// the request is sent, never whole in memory) to upload. The
// caller keeps the object and the session adds its standard parameters to
// it, so requests share it (std::shared_ptr) rather than copy it.
class SNParams {
public:
    // A file uploaded like a data blob, read while the body is sent.
    struct File {
        std::filesystem::path path;
    };
    using Value = std::variant<std::string, os::Bytes, std::shared_ptr<const os::Image>, File>;
    using Entry = std::pair<std::string, Value>;

    SNParams() = default;
    SNParams(std::initializer_list<Entry> entries);

    // Replaces the value of an existing key in place.
    void set(std::string key, Value value);
    const Value* get(std::string_view key) const;
    // Whether the key was there.
    bool remove(std::string_view key);

    size_t size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.empty(); }
    std::vector<Entry>::const_iterator begin() const { return m_entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return m_entries.end(); }

    // Whether `value` is something to upload (an image, a data blob or a file).
    static bool isUpload(const Value& value) { return !std::holds_alternative<std::string>(value); }

private:
    std::vector<Entry> m_entries;
};
