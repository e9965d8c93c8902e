#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

struct HttpHeader {
    std::string name;
    std::string value;

    bool operator==(const HttpHeader&) const = default;
};

// Whether two header names (or other ASCII tokens) are equal without regard
// to case.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
// `text` with A-Z turned into a-z (other bytes unchanged).
std::string lowercasedAscii(std::string_view text);
// `text` without the spaces and tabs at its ends.
std::string_view trimmedWhitespace(std::string_view text);

// HTTP header fields in the order they were set or received. Names keep the
// spelling they were given but are compared without regard to case.
class HttpHeaderFields {
public:
    HttpHeaderFields() = default;
    HttpHeaderFields(std::initializer_list<HttpHeader> fields);

    // Every field line, repeated names included, in order.
    const std::vector<HttpHeader>& all() const { return m_fields; }
    bool empty() const { return m_fields.empty(); }

    // The value of `name`: the values of repeated lines joined with ", "
    // (Set-Cookie lines too; read those with values()). Nullopt when absent.
    std::optional<std::string> value(std::string_view name) const;
    // The value of every line named `name`, in order.
    std::vector<std::string> values(std::string_view name) const;
    bool contains(std::string_view name) const;

    // One field per name (the first spelling, the values joined as value()
    // joins them), in order of first appearance: the header dictionary.
    std::vector<HttpHeader> merged() const;

    // Replaces every line of `name` by one line with `value`, where the first
    // one stood (appended when there was none).
    void set(std::string_view name, std::string value);
    // Adds `value` to the field `name`: joined with ", " to an existing
    // value, else as a new line.
    void add(std::string_view name, std::string_view value);
    // Appends a line as it stands (a received header block).
    void append(std::string name, std::string value);
    void remove(std::string_view name);

    bool operator==(const HttpHeaderFields&) const = default;

private:
    std::vector<HttpHeader> m_fields;
};

}
