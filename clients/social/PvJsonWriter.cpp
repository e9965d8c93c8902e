/*
 * Turns a value tree into JSON text by recursive descent, appending to one output string. Both
 * public calls end in appendValue, which writes scalars itself and hands containers to appendArray
 * and appendDictionary, and these call it again for their contents. A false return unwinds the
 * whole recursion, and dictionaries add an error on the way up, so the trace runs from the cause
 * outwards. The depth kept by enterContainer and leaveContainer also sets the indentation, so the
 * two must stay paired on success.
 */
#include "clients/social/PvJsonWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace {

// The characters a string must escape: the control characters, the quote and
// the backslash. Built once.
struct EscapeTable {
    // One entry per byte value, so an unsigned byte needs no range check. Bytes from 0x80 up stay
    // false, which lets UTF-8 sequences through untouched.
    std::array<bool, 256> escape{};

    EscapeTable()
    {
        for (int c = 0; c < 0x20; ++c)
            escape[c] = true;
        escape['"'] = true;
        escape['\\'] = true;
    }
};

const EscapeTable table;

// Supplies the type for appendValue's refusal message. A real gets there when it has no decimal
// form, hence the fallback name.
const char* typeName(const os::Value& value)
{
    switch (value.type()) {
    case os::Value::Type::Data:
        return "Data";
    case os::Value::Type::Date:
        return "Date";
    default:
        return "Real";
    }
}

}

// Copies stretches of plain bytes with one append and escapes the single byte between them: a"b
// becomes the run a, then \", then the run b. Empty text still yields the two quotes.
void appendJsonString(std::string_view text, std::string& out)
{
    out += '"';
    const char* c = text.data();
    const char* end = c + text.size();
    for (;;) {
        const char* run = c;
        // Without the cast, a byte such as 0xc3 could be a negative char and index before the
        // table.
        while (c != end && !table.escape[static_cast<unsigned char>(*c)])
            ++c;
        out.append(run, static_cast<size_t>(c - run));
        // Tested after the append, so the last run is written before the loop ends.
        if (c == end)
            break;
        switch (*c) {
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default: {
            static constexpr char hex[] = "0123456789abcdef";
            unsigned char unit = static_cast<unsigned char>(*c);
            char escaped[6] = {'\\', 'u', '0', '0', hex[unit >> 4], hex[unit & 15]};
            out.append(escaped, sizeof escaped);
        }
        }
        ++c;
    }
    out += '"';
}

std::optional<std::string> PvJsonWriter::stringWithObject(const os::Value& value, os::Error* error)
{
    std::optional<std::string> text;
    if (value.isArray() || value.isDictionary()) {
        text = stringWithFragment(value);
    } else {
        // stringWithFragment clears the trace itself; this branch bypasses it and must drop old
        // errors on its own.
        clearErrorTrace();
        addErrorWithCode(PvJsonErrorNotJson, "Not valid type for JSON");
    }
    // The last entry is the outermost one: for bad data under "in" under "k", the caller gets the
    // message about k, and the cause stays first in the trace.
    if (!text && error && !m_errorTrace.empty())
        *error = m_errorTrace.back();
    return text;
}

std::optional<std::string> PvJsonWriter::stringWithFragment(const os::Value& value)
{
    clearErrorTrace();
    // A failed write returns without leaving its containers, so the depth it left behind must not
    // count against the next one.
    m_depth = 0;
    std::string out;
    out.reserve(128);
    if (!appendValue(value, out))
        return std::nullopt;
    return out;
}

bool PvJsonWriter::appendValue(const os::Value& value, std::string& out)
{
    switch (value.type()) {
    case os::Value::Type::Dictionary:
        return appendDictionary(value.asDictionary(), out);
    case os::Value::Type::Array:
        return appendArray(value.asArray(), out);
    case os::Value::Type::String:
        appendJsonString(value.asString(), out);
        return true;
    case os::Value::Type::Boolean:
        out += value.asBoolean() ? "true" : "false";
        return true;
    case os::Value::Type::Integer: {
        // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so the conversion
        // cannot run out of room.
        char digits[24];
        auto result = std::to_chars(digits, digits + sizeof digits, value.asInteger());
        out.append(digits, result.ptr);
        return true;
    }
    case os::Value::Type::Decimal:
        out += value.asDecimal().toString();
        return true;
    case os::Value::Type::Real:
        // Going through a decimal gives reals and exact decimals the same text form; NaN has no
        // decimal and falls through to the error.
        if (std::optional<os::Decimal> number = os::Decimal::fromDouble(value.asReal()); number) {
            out += number->toString();
            return true;
        }
        break;
    case os::Value::Type::Null:
        out += "null";
        return true;
    case os::Value::Type::Data:
    case os::Value::Type::Date:
        if (!m_writesTextForms)
            break;
        appendJsonString(value.description(), out);
        return true;
    default:
        break;
    }
    addErrorWithCode(
        PvJsonErrorUnsupportedType, std::string("JSON serialisation not supported for ") + typeName(value));
    return false;
}

void PvJsonWriter::appendIndentation(std::string& out) const
{
    out += '\n';
    out.append(2 * static_cast<size_t>(m_depth), ' ');
}

bool PvJsonWriter::appendArray(const os::Array& array, std::string& out)
{
    // Past the nesting limit this fails before the bracket is written, which also bounds the
    // recursion.
    if (!enterContainer())
        return false;
    out += '[';
    bool first = true;
    for (const os::Value& element : array) {
        if (!first)
            out += ',';
        first = false;
        if (m_humanReadable)
            appendIndentation(out);
        if (!appendValue(element, out))
            return false;
    }
    // Leaving comes before the indentation, so the closing bracket lines up with the line that
    // opened it, two spaces left of the elements.
    leaveContainer();
    if (m_humanReadable && !array.empty())
        appendIndentation(out);
    out += ']';
    return true;
}

bool PvJsonWriter::appendDictionary(const os::Dictionary& dictionary, std::string& out)
{
    if (!enterContainer())
        return false;
    out += '{';
    bool first = true;
    // Serves both the sorted and the unsorted walk, so separators and errors are the same in
    // either order.
    auto appendMember = [&](const os::Dictionary::Entry& entry) {
        if (!first)
            out += ',';
        first = false;
        if (m_humanReadable)
            appendIndentation(out);
        appendJsonString(entry.first, out);
        out += m_humanReadable ? " : " : ":";
        if (appendValue(entry.second, out))
            return true;
        addErrorWithCode(PvJsonErrorUnsupportedType, "Unsupported value for key " + entry.first + " in object");
        return false;
    };
    if (m_sortKeys) {
        // Sorts pointers to the entries, which spares copying whole subtrees; they stay valid
        // because the dictionary is not changed meanwhile.
        std::vector<const os::Dictionary::Entry*> entries;
        entries.reserve(dictionary.size());
        for (const auto& entry : dictionary)
            entries.push_back(&entry);
        std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
        for (const os::Dictionary::Entry* entry : entries) {
            if (!appendMember(*entry))
                return false;
        }
    } else {
        for (const auto& entry : dictionary) {
            if (!appendMember(entry))
                return false;
        }
    }
    leaveContainer();
    if (m_humanReadable && !dictionary.isEmpty())
        appendIndentation(out);
    out += '}';
    return true;
}
