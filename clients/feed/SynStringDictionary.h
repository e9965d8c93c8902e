#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A small dictionary of strings that keeps its keys in insertion order:
// setting an existing key replaces its value in place. The feed objects keep
// their attributes and namespace declarations in it, so that what they write
// comes out in a fixed order. Equality ignores the order.
class SynStringDictionary {
public:
    using Entry = std::pair<std::string, std::string>;

    SynStringDictionary() = default;
    SynStringDictionary(std::initializer_list<Entry> entries);

    bool isEmpty() const { return m_entries.empty(); }
    size_t size() const { return m_entries.size(); }
    const std::string* get(std::string_view key) const;
    std::optional<std::string> valueForKey(std::string_view key) const;
    void set(std::string_view key, std::string_view value);
    // The same, taking the value's text instead of copying it.
    void setTaking(std::string_view key, std::string&& value);
    // Room for `count` entries in all.
    void reserve(size_t count) { m_entries.reserve(count); }
    // Returns whether the key was there.
    bool remove(std::string_view key);

    std::vector<Entry>::const_iterator begin() const { return m_entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return m_entries.end(); }

    bool operator==(const SynStringDictionary& other) const;

private:
    std::vector<Entry> m_entries;
};
