/*
 * Keeps string pairs in a vector and finds keys by scanning it. Every insertion ends in setTaking,
 * which replaces a value in place or appends, so each key occurs once; lookup, removal and
 * equality rely on that.
 */
#include "clients/feed/SynStringDictionary.h"

#include <algorithm>

SynStringDictionary::SynStringDictionary(std::initializer_list<Entry> entries)
{
    // For a repeated key the last value wins at the first position: a=1, b=2, a=3 gives a=3, b=2.
    for (const auto& [key, value] : entries)
        set(key, value);
}

const std::string* SynStringDictionary::get(std::string_view key) const
{
    for (const auto& entry : m_entries) {
        // Points into the vector, so use it before the dictionary next changes.
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

std::optional<std::string> SynStringDictionary::valueForKey(std::string_view key) const
{
    const std::string* value = get(key);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

void SynStringDictionary::set(std::string_view key, std::string_view value)
{
    setTaking(key, std::string(value));
}

void SynStringDictionary::setTaking(std::string_view key, std::string&& value)
{
    for (auto& entry : m_entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    m_entries.emplace_back(key, std::move(value));
}

bool SynStringDictionary::remove(std::string_view key)
{
    auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == key; });
    if (found == m_entries.end())
        return false;
    m_entries.erase(found);
    return true;
}

bool SynStringDictionary::operator==(const SynStringDictionary& other) const
{
    // With equal sizes and unique keys, finding each of our entries in the other dictionary is
    // enough.
    if (m_entries.size() != other.m_entries.size())
        return false;
    for (const auto& [key, value] : m_entries) {
        const std::string* theirs = other.get(key);
        if (!theirs || *theirs != value)
            return false;
    }
    return true;
}
