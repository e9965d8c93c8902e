#include "os/core/secret_text.h"

#include <array>
#include <strings.h>

namespace os {

namespace {

// Compared without case ("Password", "PASSWD").
constexpr std::array<std::string_view, 14> FormSecretKeys = {"client_secret", "refresh_token", "access_token", "code",
    "assertion", "Passwd", "SID", "LSID", "Auth", "oauth_token_secret", "x_auth_password", "password", "id_token",
    "oauth_verifier"};
// Where a form field (or a URL's query or fragment field) starts.
constexpr std::string_view FieldStarts = "&?#\r\n";
// Where a value ends: the next field, or what no form or URL value holds
// unescaped (the end of a quoted URL in a log line).
constexpr std::string_view ValueEnds = "&#\r\n \t\"'<>";

bool isFieldStart(std::string_view text, size_t position)
{
    return position == 0 || FieldStarts.find(text[position - 1]) != std::string_view::npos;
}

bool isFormSecretKey(std::string_view key)
{
    for (auto secret : FormSecretKeys) {
        if (key.size() == secret.size() && strncasecmp(key.data(), secret.data(), key.size()) == 0)
            return true;
    }
    return false;
}

} // namespace

std::string textWithFormSecretsCut(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    size_t position = 0;
    while (position < text.size()) {
        size_t equals = text.find('=', position);
        if (equals == std::string_view::npos)
            break;
        // The key is what lies between the field start and the "=".
        size_t keyStart = text.find_last_of(FieldStarts, equals);
        keyStart = (keyStart == std::string_view::npos || keyStart < position) ? position : keyStart + 1;
        size_t valueEnd = text.find_first_of(ValueEnds, equals + 1);
        if (valueEnd == std::string_view::npos)
            valueEnd = text.size();
        result.append(text.substr(position, equals + 1 - position));
        std::string_view key = text.substr(keyStart, equals - keyStart);
        if (isFieldStart(text, keyStart) && isFormSecretKey(key))
            result.append(SecretMarker);
        else
            result.append(text.substr(equals + 1, valueEnd - equals - 1));
        position = valueEnd;
        if (position < text.size())
            result.push_back(text[position++]);
    }
    if (position < text.size())
        result.append(text.substr(position));
    return result;
}

} // namespace os
