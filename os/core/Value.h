#pragma once

#include "os/core/Date.h"
#include "os/core/Decimal.h"

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace os {

class Value;

using Bytes = std::vector<uint8_t>;
using Array = std::vector<Value>;

// A dictionary with string keys that keeps its keys in insertion order (the
// order they are enumerated and written in). Setting an existing key replaces
// its value in place. Beyond a few keys, lookups go through a hash index of
// the keys (a keyed hash, so keys from a hostile file cannot be made to
// collide): reading, building and comparing a dictionary of n keys takes time
// in proportion to n. Removing a key costs time in proportion to the size.
// Keys must not be changed through the iterators (values may).
class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;

    Dictionary() = default;
    Dictionary(std::initializer_list<Entry> entries);
    // Out of line: inlined into every Value's destruction they made g++ 12
    // see the index of an inactive variant member as maybe uninitialised.
    Dictionary(const Dictionary&);
    Dictionary(Dictionary&&) noexcept;
    Dictionary& operator=(const Dictionary&);
    Dictionary& operator=(Dictionary&&) noexcept;
    ~Dictionary();

    size_t size() const;
    bool isEmpty() const;

    // Null when the key is missing.
    const Value* get(std::string_view key) const;
    Value* get(std::string_view key);
    bool contains(std::string_view key) const { return get(key) != nullptr; }

    void set(std::string key, Value value);
    // Appends without looking for the key first. Requires: `key` is not in
    // the dictionary. For builders whose keys are distinct by construction.
    void appendNew(std::string key, Value value);
    // Returns whether the key was there.
    bool remove(std::string_view key);
    void clear();
    // Makes room for `count` keys, so that adding up to that many moves no
    // entry and rebuilds no index (readers that know the count).
    void reserve(size_t count);

    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;
    std::vector<Entry>::iterator begin();
    std::vector<Entry>::iterator end();

    // Equal when both hold the same keys with equal values, in any order.
    bool operator==(const Dictionary& other) const;

private:
    static constexpr size_t NotFound = SIZE_MAX;
    struct Probe {
        size_t position; // of the key's entry, or NotFound
        size_t slot;     // where the probe ended (the key's slot, or the free one), when indexed
    };
    Probe probe(std::string_view key) const;
    size_t find(std::string_view key) const { return probe(key).position; }
    void indexLastEntry(size_t freeSlot);
    void rebuildIndex(size_t room);

    std::vector<Entry> m_entries;
    // Open-addressing table of positions in m_entries (EmptySlot where
    // free), at most half full; empty while the dictionary is small enough
    // to search from end to end.
    std::vector<uint32_t> m_slots;
};

// A property-list or JSON value: null, boolean, integer, exact decimal, real,
// string (UTF-8), data, date, array or ordered dictionary. Plain value
// semantics: copies are deep.
class Value {
public:
    enum class Type { Null, Boolean, Integer, Decimal, Real, String, Data, Date, Array, Dictionary };

    Value() = default;
    Value(std::nullptr_t) { }
    Value(bool value)
        : m_storage(value)
    {
    }
    template<std::integral T>
    requires(!std::same_as<T, bool>) Value(T value)
        : m_storage(static_cast<int64_t>(value))
    {
    }
    Value(double value)
        : m_storage(value)
    {
    }
    Value(os::Decimal value)
        : m_storage(std::move(value))
    {
    }
    Value(std::string value)
        : m_storage(std::move(value))
    {
    }
    Value(std::string_view value)
        : m_storage(std::string(value))
    {
    }
    Value(const char* value)
        : m_storage(std::string(value))
    {
    }
    Value(Bytes value)
        : m_storage(std::move(value))
    {
    }
    Value(os::Date value)
        : m_storage(value)
    {
    }
    Value(os::Array value)
        : m_storage(std::move(value))
    {
    }
    Value(os::Dictionary value)
        : m_storage(std::move(value))
    {
    }

    Type type() const { return static_cast<Type>(m_storage.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBoolean() const { return type() == Type::Boolean; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isDecimal() const { return type() == Type::Decimal; }
    bool isReal() const { return type() == Type::Real; }
    // Integer, decimal or real.
    bool isNumber() const { return isInteger() || isDecimal() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Strict accessors. Requires: the value has that type (OS_ASSERT); when
    // the assertion handler lets the program continue, an empty value of the
    // type is returned.
    bool asBoolean() const;
    int64_t asInteger() const;
    const os::Decimal& asDecimal() const;
    double asReal() const;
    const std::string& asString() const;
    const Bytes& asData() const;
    os::Date asDate() const;
    const os::Array& asArray() const;
    os::Array& asArray();
    const os::Dictionary& asDictionary() const;
    os::Dictionary& asDictionary();

    // Tolerant conversions, as number objects answer them: booleans and all
    // numbers convert; strings are read as decimal numbers (a leading
    // number, surrounding blanks allowed; "YES"/"true" are true for toBool);
    // anything else gives the fallback.
    int64_t toInteger(int64_t fallback = 0) const;
    double toReal(double fallback = 0) const;
    bool toBool(bool fallback = false) const;

    // Lookups that never fail: null pointer when this is not a dictionary
    // (array) or the key (index) is missing.
    const Value* get(std::string_view key) const;
    Value* get(std::string_view key);
    const Value* at(size_t index) const;

    // Human-readable text for log lines: strings as they are, numbers in
    // their shortest form, dates as Date::description(), containers as
    // JSON-like text.
    std::string description() const;

    // Numbers compare by value across integer, decimal and real (1 == 1.0);
    // booleans equal only booleans; dictionaries ignore key order.
    bool operator==(const Value& other) const;

private:
    std::variant<std::monostate, bool, int64_t, os::Decimal, double, std::string, Bytes, os::Date, os::Array,
        os::Dictionary>
        m_storage;
};

// Defined here, where Value is complete (some compilers instantiate the
// entry type at the first use of the vector's members).
inline size_t Dictionary::size() const
{
    return m_entries.size();
}
inline bool Dictionary::isEmpty() const
{
    return m_entries.empty();
}
inline void Dictionary::clear()
{
    m_entries.clear();
    m_slots.clear();
}
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::begin() const
{
    return m_entries.begin();
}
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::end() const
{
    return m_entries.end();
}
inline std::vector<Dictionary::Entry>::iterator Dictionary::begin()
{
    return m_entries.begin();
}
inline std::vector<Dictionary::Entry>::iterator Dictionary::end()
{
    return m_entries.end();
}

}
