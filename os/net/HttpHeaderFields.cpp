/*
 * Stores HTTP header lines in a vector, in order, and looks names up by a linear scan that ignores
 * ASCII case. Repeated lines stay separate until value() or merged() joins them with commas, while
 * values() returns them one by one. The text helpers at the top also serve the cookie code.
 */
#include "os/net/HttpHeaderFields.h"

#include <algorithm>

namespace os {

namespace {

// Works on ASCII only, so the result does not depend on the locale and bytes of UTF-8 sequences
// pass through unchanged.
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

std::string lowercasedAscii(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), lowerAscii);
    return result;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view trimmedWhitespace(std::string_view text)
{
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    // At least one other character exists here, so the search from the end cannot fail. For " 7 "
    // the start is 1 and the last is 1, giving a length of 1.
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

HttpHeaderFields::HttpHeaderFields(std::initializer_list<HttpHeader> fields)
    : m_fields(fields)
{
}

std::optional<std::string> HttpHeaderFields::value(std::string_view name) const
{
    // The optional tells a missing field from one that is present with an empty value.
    std::optional<std::string> result;
    for (auto& field : m_fields) {
        if (!equalsIgnoringAsciiCase(field.name, name))
            continue;
        if (result)
            result->append(", ").append(field.value);
        else
            result = field.value;
    }
    return result;
}

std::vector<std::string> HttpHeaderFields::values(std::string_view name) const
{
    std::vector<std::string> result;
    for (auto& field : m_fields) {
        if (equalsIgnoringAsciiCase(field.name, name))
            result.push_back(field.value);
    }
    return result;
}

bool HttpHeaderFields::contains(std::string_view name) const
{
    return std::any_of(
        m_fields.begin(), m_fields.end(), [&](auto& field) { return equalsIgnoringAsciiCase(field.name, name); });
}

std::vector<HttpHeader> HttpHeaderFields::merged() const
{
    std::vector<HttpHeader> result;
    for (auto& field : m_fields) {
        // Searches the result built so far, so the first line of a name fixes its place and
        // spelling. The stored lines are not altered.
        auto it = std::find_if(
            result.begin(), result.end(), [&](auto& entry) { return equalsIgnoringAsciiCase(entry.name, field.name); });
        if (it == result.end())
            result.push_back(field);
        else
            it->value.append(", ").append(field.value);
    }
    return result;
}

void HttpHeaderFields::set(std::string_view name, std::string value)
{
    auto first = std::find_if(
        m_fields.begin(), m_fields.end(), [&](auto& field) { return equalsIgnoringAsciiCase(field.name, name); });
    if (first == m_fields.end()) {
        m_fields.push_back({std::string(name), std::move(value)});
        return;
    }
    // The existing line keeps its place and its spelling of the name; only the value is replaced.
    // Later lines of the same name are then erased.
    first->value = std::move(value);
    m_fields.erase(std::remove_if(first + 1, m_fields.end(),
                       [&](auto& field) { return equalsIgnoringAsciiCase(field.name, name); }),
        m_fields.end());
}

// With repeated lines only the first is extended: adding "c" to lines "a" and "b" leaves "a, c"
// and "b".
void HttpHeaderFields::add(std::string_view name, std::string_view value)
{
    auto it = std::find_if(
        m_fields.begin(), m_fields.end(), [&](auto& field) { return equalsIgnoringAsciiCase(field.name, name); });
    if (it == m_fields.end())
        m_fields.push_back({std::string(name), std::string(value)});
    else
        it->value.append(", ").append(value);
}

// Does not look for an existing name, so repeated lines such as Set-Cookie stay apart.
void HttpHeaderFields::append(std::string name, std::string value)
{
    m_fields.push_back({std::move(name), std::move(value)});
}

// Removes every line of the name, and does nothing when there is none.
void HttpHeaderFields::remove(std::string_view name)
{
    std::erase_if(m_fields, [&](auto& field) { return equalsIgnoringAsciiCase(field.name, name); });
}

}
