#include "os/core/Value.h"

#include "os/core/assertion.h"
#include "os/core/sip_hash.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace os {

namespace {

// Dictionaries up to this size are searched from end to end: faster than
// hashing for so few keys, and no index to keep.
constexpr size_t LinearSearchSize = 8;
constexpr uint32_t EmptySlot = UINT32_MAX;

size_t slotFor(std::string_view key, size_t slotCount)
{
    return static_cast<size_t>(processKeyedHash(key)) & (slotCount - 1);
}

}

Dictionary::Dictionary(std::initializer_list<Entry> entries)
{
    for (auto& entry : entries)
        set(entry.first, entry.second);
}

Dictionary::Dictionary(const Dictionary&) = default;
Dictionary::Dictionary(Dictionary&&) noexcept = default;
Dictionary& Dictionary::operator=(const Dictionary&) = default;
Dictionary& Dictionary::operator=(Dictionary&&) noexcept = default;
Dictionary::~Dictionary() = default;

Dictionary::Probe Dictionary::probe(std::string_view key) const
{
    if (m_slots.empty()) {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].first == key)
                return {i, 0};
        }
        return {NotFound, 0};
    }
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = slotFor(key, m_slots.size());; slot = (slot + 1) & mask) {
        const uint32_t position = m_slots[slot];
        if (position == EmptySlot)
            return {NotFound, slot};
        if (m_entries[position].first == key)
            return {position, slot};
    }
}

const Value* Dictionary::get(std::string_view key) const
{
    const size_t position = find(key);
    return position == NotFound ? nullptr : &m_entries[position].second;
}

Value* Dictionary::get(std::string_view key)
{
    return const_cast<Value*>(std::as_const(*this).get(key));
}

void Dictionary::set(std::string key, Value value)
{
    const Probe found = probe(key);
    if (found.position != NotFound) {
        m_entries[found.position].second = std::move(value);
        return;
    }
    OS_ASSERT(m_entries.size() < EmptySlot);
    m_entries.emplace_back(std::move(key), std::move(value));
    indexLastEntry(found.slot);
}

void Dictionary::appendNew(std::string key, Value value)
{
    OS_ASSERT(m_entries.size() < EmptySlot);
    m_entries.emplace_back(std::move(key), std::move(value));
    indexLastEntry(m_slots.empty() ? 0 : probe(m_entries.back().first).slot);
}

void Dictionary::reserve(size_t count)
{
    m_entries.reserve(count);
    if (count > LinearSearchSize && count * 2 > m_slots.size())
        rebuildIndex(count);
}

// `freeSlot` is where the probe for the new last key ended.
void Dictionary::indexLastEntry(size_t freeSlot)
{
    // Rebuilt when the table would pass half full, which doubles it.
    if (m_entries.size() <= LinearSearchSize || m_entries.size() * 2 > m_slots.size()) {
        rebuildIndex(m_entries.size());
        return;
    }
    m_slots[freeSlot] = static_cast<uint32_t>(m_entries.size() - 1);
}

// An index for the entries with room for `room` keys before it is half full.
void Dictionary::rebuildIndex(size_t room)
{
    m_slots.clear();
    if (room <= LinearSearchSize)
        return;
    m_slots.assign(std::bit_ceil(room * 4), EmptySlot);
    const size_t mask = m_slots.size() - 1;
    for (size_t position = 0; position < m_entries.size(); ++position) {
        size_t slot = slotFor(m_entries[position].first, m_slots.size());
        while (m_slots[slot] != EmptySlot)
            slot = (slot + 1) & mask;
        m_slots[slot] = static_cast<uint32_t>(position);
    }
}

bool Dictionary::remove(std::string_view key)
{
    const size_t position = find(key);
    if (position == NotFound)
        return false;
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(position));
    rebuildIndex(m_entries.size());
    return true;
}

bool Dictionary::operator==(const Dictionary& other) const
{
    if (size() != other.size())
        return false;
    for (auto& [key, value] : m_entries) {
        const Value* theirs = other.get(key);
        if (!theirs || !(*theirs == value))
            return false;
    }
    return true;
}

namespace {

template<typename T>
const T& emptyOf()
{
    static const T empty{};
    return empty;
}

int64_t clampToInteger(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

// The number at the start of `text` (after blanks), as a decimal.
std::optional<Decimal> leadingNumber(std::string_view text)
{
    size_t start = text.find_first_not_of(" \t\n\r");
    if (start == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(start);
    size_t i = 0;
    auto digits = [&] {
        size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i > from;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    bool any = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        any = digits() || any;
    }
    if (!any)
        return std::nullopt;
    size_t mantissaEnd = i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (!digits())
            i = mantissaEnd;
    }
    return Decimal::parse(text.substr(0, i));
}

std::string shortestReal(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

void describe(const Value& value, std::string& out, bool quoteStrings)
{
    switch (value.type()) {
    case Value::Type::Null:
        out += "<null>";
        return;
    case Value::Type::Boolean:
        out += value.asBoolean() ? "1" : "0";
        return;
    case Value::Type::Integer:
        out += std::to_string(value.asInteger());
        return;
    case Value::Type::Decimal:
        out += value.asDecimal().toString();
        return;
    case Value::Type::Real:
        out += shortestReal(value.asReal());
        return;
    case Value::Type::String:
        if (quoteStrings)
            out += '"';
        out += value.asString();
        if (quoteStrings)
            out += '"';
        return;
    case Value::Type::Data: {
        static const char hex[] = "0123456789abcdef";
        out += '<';
        const Bytes& bytes = value.asData();
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i > 0 && i % 4 == 0)
                out += ' ';
            out += hex[bytes[i] >> 4];
            out += hex[bytes[i] & 15];
        }
        out += '>';
        return;
    }
    case Value::Type::Date:
        out += value.asDate().description();
        return;
    case Value::Type::Array: {
        out += '[';
        bool first = true;
        for (auto& item : value.asArray()) {
            if (!first)
                out += ", ";
            first = false;
            describe(item, out, true);
        }
        out += ']';
        return;
    }
    case Value::Type::Dictionary: {
        out += '{';
        bool first = true;
        for (auto& [key, item] : value.asDictionary()) {
            if (!first)
                out += ", ";
            first = false;
            out += '"' + key + "\": ";
            describe(item, out, true);
        }
        out += '}';
        return;
    }
    }
}

}

#define OS_VALUE_ACCESSOR(Name, ReturnType, StoredType, Fallback)                                                      \
    ReturnType Value::as##Name() const                                                                                 \
    {                                                                                                                  \
        auto* stored = std::get_if<StoredType>(&m_storage);                                                            \
        OS_ASSERT(stored);                                                                                             \
        return stored ? *stored : Fallback;                                                                            \
    }

OS_VALUE_ACCESSOR(Boolean, bool, bool, false)
OS_VALUE_ACCESSOR(Integer, int64_t, int64_t, 0)
OS_VALUE_ACCESSOR(Decimal, const os::Decimal&, os::Decimal, emptyOf<os::Decimal>())
OS_VALUE_ACCESSOR(Real, double, double, 0.0)
OS_VALUE_ACCESSOR(String, const std::string&, std::string, emptyOf<std::string>())
OS_VALUE_ACCESSOR(Data, const Bytes&, Bytes, emptyOf<Bytes>())
OS_VALUE_ACCESSOR(Date, os::Date, os::Date, os::Date())
OS_VALUE_ACCESSOR(Array, const os::Array&, os::Array, emptyOf<os::Array>())
OS_VALUE_ACCESSOR(Dictionary, const os::Dictionary&, os::Dictionary, emptyOf<os::Dictionary>())

#undef OS_VALUE_ACCESSOR

os::Array& Value::asArray()
{
    auto* stored = std::get_if<os::Array>(&m_storage);
    OS_ASSERT(stored);
    if (!stored)
        m_storage = os::Array{};
    return std::get<os::Array>(m_storage);
}

os::Dictionary& Value::asDictionary()
{
    auto* stored = std::get_if<os::Dictionary>(&m_storage);
    OS_ASSERT(stored);
    if (!stored)
        m_storage = os::Dictionary{};
    return std::get<os::Dictionary>(m_storage);
}

int64_t Value::toInteger(int64_t fallback) const
{
    switch (type()) {
    case Type::Boolean:
        return asBoolean() ? 1 : 0;
    case Type::Integer:
        return asInteger();
    case Type::Decimal:
        return asDecimal().toInteger();
    case Type::Real:
        return clampToInteger(asReal());
    case Type::String:
        if (auto number = leadingNumber(asString()))
            return number->toInteger();
        return fallback;
    default:
        return fallback;
    }
}

double Value::toReal(double fallback) const
{
    switch (type()) {
    case Type::Boolean:
        return asBoolean() ? 1.0 : 0.0;
    case Type::Integer:
        return static_cast<double>(asInteger());
    case Type::Decimal:
        return asDecimal().toDouble();
    case Type::Real:
        return asReal();
    case Type::String:
        if (auto number = leadingNumber(asString()))
            return number->toDouble();
        return fallback;
    default:
        return fallback;
    }
}

bool Value::toBool(bool fallback) const
{
    switch (type()) {
    case Type::Boolean:
        return asBoolean();
    case Type::Integer:
        return asInteger() != 0;
    case Type::Decimal:
        return !asDecimal().isZero();
    case Type::Real:
        return asReal() != 0.0;
    case Type::String: {
        std::string_view text = asString();
        size_t start = text.find_first_not_of(" \t\n\r");
        if (start == std::string_view::npos)
            return fallback;
        char c = text[start];
        if (c == 'Y' || c == 'y' || c == 'T' || c == 't')
            return true;
        if (auto number = leadingNumber(text))
            return !number->isZero();
        return false;
    }
    default:
        return fallback;
    }
}

const Value* Value::get(std::string_view key) const
{
    auto* dictionary = std::get_if<os::Dictionary>(&m_storage);
    return dictionary ? dictionary->get(key) : nullptr;
}

Value* Value::get(std::string_view key)
{
    auto* dictionary = std::get_if<os::Dictionary>(&m_storage);
    return dictionary ? dictionary->get(key) : nullptr;
}

const Value* Value::at(size_t index) const
{
    auto* array = std::get_if<os::Array>(&m_storage);
    return array && index < array->size() ? &(*array)[index] : nullptr;
}

std::string Value::description() const
{
    std::string out;
    describe(*this, out, false);
    return out;
}

bool Value::operator==(const Value& other) const
{
    if (isNumber() && other.isNumber()) {
        if (isInteger() && other.isInteger())
            return asInteger() == other.asInteger();
        if (isReal() || other.isReal())
            return toReal() == other.toReal();
        // Decimal against decimal or integer: exact.
        auto exact = [](const Value& v) { return v.isDecimal() ? v.asDecimal() : Decimal::fromInteger(v.asInteger()); };
        return exact(*this) == exact(other);
    }
    return m_storage == other.m_storage;
}

}
