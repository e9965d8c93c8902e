/*
 * Turns JSON text into an os::Value by recursive descent over a cursor and an end pointer.
 * fragmentWithString resets the trace, the depth and the cursor, then scanValue looks at one
 * leading byte and hands the rest to the scanner for that kind of value; arrays and objects call
 * scanValue again for their contents. A scanner that fails has added an error and returns false,
 * and the enclosing arrays and objects add their own, so the trace runs from the innermost cause
 * outwards. The cursor points into the caller's text, which must stay alive during the call.
 */
#include "clients/social/PvJsonParser.h"

#include "os/core/utf16.h"

#include <array>
#include <cstdio>
#include <string>

namespace {

// Byte classes, built once: the C-locale space class, and the bytes that end
// a run of plain string text (the quote, the backslash and the control
// bytes; the zero byte is one of them because the input may hold it).
struct ByteTables {
    std::array<bool, 256> space{};
    std::array<bool, 256> stringStop{};

    ByteTables()
    {
        for (unsigned char c : std::string_view(" \t\n\v\f\r"))
            space[c] = true;
        for (int c = 0; c < 0x20; ++c)
            stringStop[c] = true;
        // Bytes from 0x80 up are not stops, so UTF-8 sequences are copied through as they stand.
        stringStop['"'] = true;
        stringStop['\\'] = true;
    }
};

const ByteTables tables;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string hexByteMessage(const char* format, unsigned value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}

std::optional<os::Value> PvJsonParser::objectWithString(std::optional<std::string_view> text, os::Error* error)
{
    std::optional<os::Value> value = fragmentWithString(text);
    if (value && !value->isArray() && !value->isDictionary()) {
        // The scalar itself parsed without error, so this is the only entry in the trace.
        addErrorWithCode(PvJsonErrorNotJson, "Valid fragment, but not JSON");
        value.reset();
    }
    if (!value && error && !m_errorTrace.empty())
        *error = m_errorTrace.back();
    return value;
}

std::optional<os::Value> PvJsonParser::fragmentWithString(std::optional<std::string_view> text)
{
    clearErrorTrace();
    if (!text) {
        addErrorWithCode(PvJsonErrorNoInput, "Input was 'nil'");
        return std::nullopt;
    }
    // Containers that failed were entered but not left, so the count of an earlier run must not
    // carry over.
    m_depth = 0;
    m_c = text->data();
    m_end = m_c + text->size();

    os::Value value;
    bool scanned = scanValue(value);
    if (scanned) {
        // One value must fill the text: "[] x" fails here, while trailing blanks pass.
        skipWhitespace();
        if (!atEnd()) {
            addErrorWithCode(PvJsonErrorGarbage, "Garbage after JSON");
            scanned = false;
        }
    }
    // The text belongs to the caller, so no pointer into it is kept past the run.
    m_c = m_end = nullptr;
    if (!scanned)
        return std::nullopt;
    return value;
}

void PvJsonParser::skipWhitespace()
{
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    while (m_c != m_end && tables.space[static_cast<unsigned char>(*m_c)])
        ++m_c;
}

bool PvJsonParser::scanValue(os::Value& out)
{
    skipWhitespace();
    if (atEnd()) {
        addErrorWithCode(PvJsonErrorEndOfInput, "Unexpected end of string");
        return false;
    }
    // The leading byte is consumed here, so the scanRest functions start just behind it.
    char c = *m_c++;
    switch (c) {
    case '"': {
        std::string text;
        if (!scanRestOfString(text))
            return false;
        out = std::move(text);
        return true;
    }
    case '+':
        addErrorWithCode(PvJsonErrorBadNumber, "Leading + disallowed in number");
        return false;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        // scanNumber needs the sign or first digit itself, as the number's text goes to the
        // decimal parser whole.
        --m_c;
        return scanNumber(out);
    case '[':
        return scanRestOfArray(out);
    case '{':
        return scanRestOfObject(out);
    case 't':
        // The value is set before the rest is checked; on a mismatch it is dropped along with the
        // failed run.
        out = true;
        return scanLiteral("rue", "Expected 'true'");
    case 'f':
        out = false;
        return scanLiteral("alse", "Expected 'false'");
    case 'n':
        out = nullptr;
        return scanLiteral("ull", "Expected 'null'");
    default:
        addErrorWithCode(PvJsonErrorExpected, "Unrecognised leading character");
        return false;
    }
}

// The remaining length is compared first, so a short input such as "tru" is refused without
// reading past the end.
bool PvJsonParser::scanLiteral(std::string_view rest, const char* error)
{
    // The byte after the literal is not examined: "[truefalse]" holds two
    // values.
    if (static_cast<size_t>(m_end - m_c) < rest.size() || std::string_view(m_c, rest.size()) != rest) {
        addErrorWithCode(PvJsonErrorExpected, error);
        return false;
    }
    m_c += rest.size();
    return true;
}

// Checks the JSON number grammar by moving the cursor, then hands the exact text between start and
// cursor to os::Decimal, so no digits are lost to a binary float. It stops at the first byte that
// cannot continue the number: "1-2" gives 1 and leaves "-2" for the caller.
bool PvJsonParser::scanNumber(os::Value& out)
{
    const char* start = m_c;
    bool minus = *m_c == '-';
    if (minus)
        ++m_c;
    if (!atEnd() && *m_c == '0') {
        ++m_c;
        // A lone "0" or "0.5" passes; "01" and "-01" do not.
        if (!atEnd() && isDigit(*m_c)) {
            addErrorWithCode(PvJsonErrorBadNumber, "Leading 0 disallowed in number");
            return false;
        }
    } else {
        // Without a minus the first byte is known to be a digit, because scanValue comes here only
        // for a minus or a digit.
        if (minus && (atEnd() || !isDigit(*m_c))) {
            addErrorWithCode(PvJsonErrorBadNumber, "No digits after initial minus");
            return false;
        }
        while (!atEnd() && isDigit(*m_c))
            ++m_c;
    }
    if (!atEnd() && *m_c == '.') {
        ++m_c;
        if (atEnd() || !isDigit(*m_c)) {
            addErrorWithCode(PvJsonErrorBadNumber, "No digits after decimal point");
            return false;
        }
        while (!atEnd() && isDigit(*m_c))
            ++m_c;
    }
    if (!atEnd() && (*m_c == 'e' || *m_c == 'E')) {
        ++m_c;
        if (!atEnd() && (*m_c == '+' || *m_c == '-'))
            ++m_c;
        if (atEnd() || !isDigit(*m_c)) {
            addErrorWithCode(PvJsonErrorBadNumber, "No digits after exponent");
            return false;
        }
        while (!atEnd() && isDigit(*m_c))
            ++m_c;
    }
    // The grammar can hold and the number still be refused, as with "1e999".
    std::optional<os::Decimal> number = os::Decimal::parse(std::string_view(start, static_cast<size_t>(m_c - start)));
    if (!number) {
        addErrorWithCode(PvJsonErrorBadNumber, "Failed creating decimal instance");
        return false;
    }
    out = std::move(*number);
    return true;
}

// Appends runs of plain bytes in one piece and pauses only at a quote, a backslash, a control byte
// or the end. The opening quote is already consumed; on success the closing one is too.
bool PvJsonParser::scanRestOfString(std::string& out)
{
    for (;;) {
        const char* run = m_c;
        while (m_c != m_end && !tables.stringStop[static_cast<unsigned char>(*m_c)])
            ++m_c;
        out.append(run, static_cast<size_t>(m_c - run));

        if (atEnd()) {
            addErrorWithCode(PvJsonErrorEndOfInput, "Unexpected EOF while parsing string");
            return false;
        }
        char c = *m_c;
        if (c == '"') {
            ++m_c;
            return true;
        }
        if (c != '\\') {
            addErrorWithCode(PvJsonErrorControlCharacter,
                hexByteMessage("Unescaped control character '0x%x'", static_cast<unsigned char>(c)));
            return false;
        }

        ++m_c;
        // A text that ends right after the backslash gives 0 here, which falls to the default case
        // and is reported as '0x0'.
        char escape = atEnd() ? '\0' : *m_c;
        switch (escape) {
        case '"':
        case '\\':
        case '/':
            out += escape;
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u':
            ++m_c;
            if (!scanUnicodeEscape(out)) {
                addErrorWithCode(PvJsonErrorBrokenUnicode, "Broken unicode character");
                return false;
            }
            continue; // the cursor already stands after the escape
        default:
            addErrorWithCode(PvJsonErrorIllegalEscape,
                hexByteMessage("Illegal escape sequence '0x%x'", static_cast<unsigned char>(escape)));
            return false;
        }
        ++m_c;
    }
}

bool PvJsonParser::scanHexQuad(uint32_t& out)
{
    out = 0;
    for (int i = 0; i < 4; ++i) {
        // At the end of input a zero byte is used, which is no hex digit, so a cut-off quad takes
        // the error branch.
        char c = atEnd() ? '\0' : *m_c;
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else {
            addErrorWithCode(PvJsonErrorBrokenUnicode, "Missing hex digit in quad");
            addErrorWithCode(PvJsonErrorBrokenUnicode, "Missing hex quad");
            return false;
        }
        ++m_c;
        out = out * 16 + digit;
    }
    return true;
}

bool PvJsonParser::scanUnicodeEscape(std::string& out)
{
    uint32_t high;
    if (!scanHexQuad(high))
        return false;
    char32_t character = high;
    if (high >= 0xDC00 && high <= 0xDFFF) {
        addErrorWithCode(PvJsonErrorBrokenUnicode, "Invalid high character in surrogate pair");
        return false;
    }
    if (high >= 0xD800 && high <= 0xDBFF) {
        uint32_t low;
        if (m_end - m_c < 2 || m_c[0] != '\\' || m_c[1] != 'u') {
            addErrorWithCode(PvJsonErrorBrokenUnicode, "Missing low character in surrogate pair");
            return false;
        }
        m_c += 2;
        if (!scanHexQuad(low)) {
            addErrorWithCode(PvJsonErrorBrokenUnicode, "Missing low character in surrogate pair");
            return false;
        }
        if (low < 0xDC00 || low > 0xDFFF) {
            addErrorWithCode(PvJsonErrorBrokenUnicode, "Invalid low surrogate char");
            return false;
        }
        // D834 and DD1E give 0x10000 + 0x34 * 0x400 + 0x11E = 0x1D11E.
        character = 0x10000 + (high - 0xD800) * 0x400 + (low - 0xDC00);
    }
    os::appendUTF8(out, character);
    return true;
}

bool PvJsonParser::scanRestOfArray(os::Value& out)
{
    if (!enterContainer())
        return false;
    // Elements are built in place: out becomes the array first, and each scan writes into the slot
    // just added.
    out = os::Array{};
    os::Array& array = out.asArray();
    array.reserve(8);
    for (;;) {
        // Reached when the input stops after an element or its comma, as in "[1" or "[1,". With "[
        // " it is scanValue that meets the end, so the trace then holds two errors.
        if (atEnd()) {
            addErrorWithCode(PvJsonErrorEndOfInput, "End of input while parsing array");
            return false;
        }
        skipWhitespace();
        if (!atEnd() && *m_c == ']') {
            ++m_c;
            leaveContainer();
            return true;
        }
        if (!scanValue(array.emplace_back())) {
            addErrorWithCode(PvJsonErrorExpected, "Expected value while parsing array");
            return false;
        }
        skipWhitespace();
        // The comma is optional, so without one the loop simply tries the next value. A second
        // comma, as in "[1,,2]", reaches scanValue and fails as an unrecognised leading character.
        if (!atEnd() && *m_c == ',') {
            ++m_c;
            skipWhitespace();
            // Tested here because the start of the loop would take the bracket for a normal end.
            if (!atEnd() && *m_c == ']') {
                addErrorWithCode(PvJsonErrorTrailingComma, "Trailing comma disallowed in array");
                return false;
            }
        }
    }
}

bool PvJsonParser::scanRestOfObject(os::Value& out)
{
    if (!enterContainer())
        return false;
    out = os::Dictionary{};
    os::Dictionary& dictionary = out.asDictionary();
    for (;;) {
        if (atEnd()) {
            addErrorWithCode(PvJsonErrorEndOfInput, "End of input while parsing object");
            return false;
        }
        skipWhitespace();
        if (!atEnd() && *m_c == '}') {
            ++m_c;
            leaveContainer();
            return true;
        }

        std::string key;
        if (atEnd() || *m_c != '"') {
            addErrorWithCode(PvJsonErrorExpected, "Object key string expected");
            return false;
        }
        ++m_c;
        if (!scanRestOfString(key)) {
            addErrorWithCode(PvJsonErrorExpected, "Object key string expected");
            return false;
        }

        skipWhitespace();
        if (atEnd() || *m_c != ':') {
            addErrorWithCode(PvJsonErrorExpected, "Expected ':' separating key and value");
            return false;
        }
        ++m_c;

        // The member is stored only once its value has parsed; until then key stays intact for the
        // error message.
        os::Value value;
        if (!scanValue(value)) {
            addErrorWithCode(PvJsonErrorExpected, "Object value expected for key: " + key);
            return false;
        }

        // A repeated key keeps its first place and takes the last value.
        dictionary.set(std::move(key), std::move(value));

        skipWhitespace();
        if (!atEnd() && *m_c == ',') {
            ++m_c;
            skipWhitespace();
            if (!atEnd() && *m_c == '}') {
                addErrorWithCode(PvJsonErrorTrailingComma, "Trailing comma disallowed in object");
                return false;
            }
        }
    }
}
