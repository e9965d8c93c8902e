#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace os {

// A URL split into its parts (RFC 3986):
//   scheme ":" [ "//" [ user [ ":" password ] "@" ] host [ ":" port ] ] path [ "?" query ] [ "#" fragment ]
// The parts are kept as written: percent escapes stay escaped.
class Url {
public:
    // Nullopt when `text` holds a byte never allowed in a URL (space,
    // control bytes, non-ASCII, " < > \ ^ ` { | }) or a port that is not a
    // number up to 65535. A text without scheme is a relative URL.
    static std::optional<Url> parse(std::string_view text);

    const std::string& string() const { return m_text; }
    // Empty when there is none.
    const std::string& scheme() const { return m_scheme; }
    bool hasAuthority() const { return m_hasAuthority; }
    const std::string& user() const { return m_user; }
    const std::string& password() const { return m_password; }
    // Without the brackets of an IPv6 literal.
    const std::string& host() const { return m_host; }
    std::optional<int> port() const { return m_port; }
    const std::string& path() const { return m_path; }
    const std::optional<std::string>& query() const { return m_query; }
    const std::optional<std::string>& fragment() const { return m_fragment; }
    // Everything after "scheme:" ("//cancel?error_code=190" of
    // "snconnect://cancel?error_code=190"); the whole text without scheme.
    std::string resourceSpecifier() const;

    bool operator==(const Url& other) const { return m_text == other.m_text; }

private:
    Url() = default;

    std::string m_text;
    std::string m_scheme;
    bool m_hasAuthority = false;
    std::string m_user;
    std::string m_password;
    std::string m_host;
    std::optional<int> m_port;
    std::string m_path;
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
};

}
