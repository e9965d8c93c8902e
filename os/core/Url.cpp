#include "os/core/Url.h"

#include <cctype>

namespace os {

namespace {

bool isAllowedByte(unsigned char c)
{
    if (c <= 0x20 || c >= 0x7F)
        return false;
    switch (c) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return false;
    default:
        return true;
    }
}

bool isSchemeText(std::string_view text)
{
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

}

std::optional<Url> Url::parse(std::string_view text)
{
    for (char c : text) {
        if (!isAllowedByte(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    Url url;
    url.m_text = text;
    std::string_view rest = text;

    if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
        url.m_fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (size_t question = rest.find('?'); question != std::string_view::npos) {
        url.m_query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (size_t colon = rest.find(':'); colon != std::string_view::npos) {
        std::string_view candidate = rest.substr(0, colon);
        if (isSchemeText(candidate) && candidate.find('/') == std::string_view::npos) {
            url.m_scheme = candidate;
            rest.remove_prefix(colon + 1);
        }
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        url.m_hasAuthority = true;
        size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);

        if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
            std::string_view userInfo = authority.substr(0, at);
            authority.remove_prefix(at + 1);
            size_t colon = userInfo.find(':');
            url.m_user = userInfo.substr(0, colon);
            if (colon != std::string_view::npos)
                url.m_password = userInfo.substr(colon + 1);
        }
        std::string_view portText;
        if (authority.starts_with('[')) {
            size_t close = authority.find(']');
            if (close == std::string_view::npos)
                return std::nullopt;
            url.m_host = authority.substr(1, close - 1);
            std::string_view after = authority.substr(close + 1);
            if (!after.empty() && after[0] != ':')
                return std::nullopt;
            if (!after.empty())
                portText = after.substr(1);
        } else {
            size_t colon = authority.rfind(':');
            url.m_host = authority.substr(0, colon);
            if (colon != std::string_view::npos)
                portText = authority.substr(colon + 1);
        }
        if (!portText.empty()) {
            int port = 0;
            for (char c : portText) {
                if (!std::isdigit(static_cast<unsigned char>(c)) || port > 65535)
                    return std::nullopt;
                port = port * 10 + (c - '0');
            }
            if (port > 65535)
                return std::nullopt;
            url.m_port = port;
        }
    }
    url.m_path = rest;
    return url;
}

std::string Url::resourceSpecifier() const
{
    if (m_scheme.empty())
        return m_text;
    return m_text.substr(m_scheme.size() + 1);
}

}
