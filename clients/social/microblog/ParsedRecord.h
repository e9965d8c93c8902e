#pragma once

#include "os/core/Value.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

// One record of a microblog answer (a status, a user, a message) while a
// parser fills it: its keys in the order they first appeared, each holding
// a text being collected, another value or a nested record. Keys are found through an index, so an answer
// with very many different elements is still read in linear time (an
// os::Dictionary looks its keys up one by one).
class ParsedRecord {
public:
    ParsedRecord() = default;
    ParsedRecord(ParsedRecord&&) = default;
    ParsedRecord& operator=(ParsedRecord&&) = default;

    bool isEmpty() const { return m_entries.empty(); }
    bool contains(std::string_view key) const { return m_index.contains(std::string(key)); }

    // The text under `key`, which callers may extend in place; null when
    // the key is missing or holds something else.
    std::string* text(std::string_view key);
    // Puts `text` under `key`, in the key's place when it was there before.
    void setText(std::string_view key, std::string text);
    // Puts `value` under `key` the same way.
    void setValue(std::string_view key, os::Value value);
    // Puts a new empty record under `key` (in the key's place when it was
    // there before) and returns it. It lives as long as this record does
    // and `key` is not set again.
    ParsedRecord& setRecord(std::string_view key);
    // Puts `record` under `key` the same way.
    void setRecord(std::string_view key, ParsedRecord record);

    // The record as a dictionary: texts as strings, nested records as
    // dictionaries.
    os::Dictionary toDictionary() const;

private:
    using Slot = std::variant<std::string, os::Value, std::unique_ptr<ParsedRecord>>;

    Slot& slot(std::string_view key);

    std::vector<std::pair<std::string, Slot>> m_entries;
    std::unordered_map<std::string, size_t> m_index;
};
