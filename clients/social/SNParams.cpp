/*
 * Keeps the parameters in a vector and finds a key by linear search, so the order of first setting
 * is the order in which the URL query and the POST body list them.
 */
#include "clients/social/SNParams.h"

#include <algorithm>

SNParams::SNParams(std::initializer_list<Entry> entries)
{
    // Going through set() keeps keys unique: {{"a", "1"}, {"a", "2"}} leaves one entry, "a" with
    // "2".
    for (const Entry& entry : entries)
        set(entry.first, entry.second);
}

void SNParams::set(std::string key, Value value)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) { return entry.first == key; });
    if (it != m_entries.end())
        it->second = std::move(value);
    else
        m_entries.emplace_back(std::move(key), std::move(value));
}

const SNParams::Value* SNParams::get(std::string_view key) const
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) { return entry.first == key; });
    // This points into the vector, so adding a new key or removing one can invalidate it.
    return it == m_entries.end() ? nullptr : &it->second;
}

bool SNParams::remove(std::string_view key)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) { return entry.first == key; });
    if (it == m_entries.end())
        return false;
    m_entries.erase(it);
    return true;
}
