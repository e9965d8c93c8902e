/*
 * Keeps the entries in a vector, for their order, and a map from each key to its position there.
 * The setters go through slot(), so setting a key again replaces its value in place.
 */
#include "clients/social/microblog/ParsedRecord.h"

ParsedRecord::Slot& ParsedRecord::slot(std::string_view key)
{
    // The size before the insertion is the index the new entry will get; for a known key it is
    // ignored.
    auto [position, added] = m_index.try_emplace(std::string(key), m_entries.size());
    if (added)
        m_entries.emplace_back(std::string(key), std::string());
    return m_entries[position->second].second;
}

std::string* ParsedRecord::text(std::string_view key)
{
    auto position = m_index.find(std::string(key));
    if (position == m_index.end())
        return nullptr;
    return std::get_if<std::string>(&m_entries[position->second].second);
}

void ParsedRecord::setText(std::string_view key, std::string text)
{
    slot(key) = std::move(text);
}

void ParsedRecord::setValue(std::string_view key, os::Value value)
{
    slot(key) = std::move(value);
}

ParsedRecord& ParsedRecord::setRecord(std::string_view key)
{
    // Held by pointer, so the returned reference survives the vector growing.
    auto record = std::make_unique<ParsedRecord>();
    ParsedRecord& made = *record;
    slot(key) = std::move(record);
    return made;
}

void ParsedRecord::setRecord(std::string_view key, ParsedRecord record)
{
    setRecord(key) = std::move(record);
}

os::Dictionary ParsedRecord::toDictionary() const
{
    os::Dictionary dictionary;
    for (const auto& [key, slot] : m_entries) {
        // The index keeps keys unique, so each can be appended as new.
        if (const auto* text = std::get_if<std::string>(&slot))
            dictionary.appendNew(key, os::Value(*text));
        else if (const auto* value = std::get_if<os::Value>(&slot))
            dictionary.appendNew(key, *value);
        else
            dictionary.appendNew(key, std::get<std::unique_ptr<ParsedRecord>>(slot)->toDictionary());
    }
    return dictionary;
}
