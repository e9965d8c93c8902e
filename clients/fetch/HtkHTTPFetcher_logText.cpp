// HtkHTTPFetcher: the text of bodies and headers as the debug logs show
// them, with secrets cut out.
#include "clients/fetch/HtkHTTPFetcher.h"

#include "clients/fetch/htk_log_snip.h"
#include "clients/social/PvJsonParser.h"
#include "clients/social/PvJsonWriter.h"
#include "os/core/utf16.h"
#include "os/net/HttpHeaderFields.h"

#include <algorithm>

namespace {

// Each multipart piece that is not text becomes "\r<head>\r<<N bytes>>\r".
std::string renderMultipartPiece(std::string_view original, std::string_view cleaned)
{
    // A piece of valid UTF-8 is shown as text with its form secrets cut. Otherwise the head up to
    // the blank line is kept and everything else is counted, separators included: a 41-byte piece
    // with the head "Content-Type: video/mov" (23 bytes) reads "<<18 bytes>>". Without a blank
    // line the head is empty and the count covers the whole piece.
    if (os::isValidUTF8(original))
        return htkSnipFormSecrets(original);
    size_t start = cleaned.find_first_not_of(" \t\r\n");
    std::string_view rest = start == std::string_view::npos ? std::string_view() : cleaned.substr(start);
    size_t end = rest.find("\r\n\r\n");
    std::string_view head = end == std::string_view::npos ? std::string_view() : rest.substr(0, end);
    return "\r" + std::string(head) + "\r<<" + std::to_string(original.size() - head.size()) + " bytes>>\r";
}

// Walks both texts with the same offsets, which works because `cleaned` was made from `original`
// byte for byte. Boundaries are looked for in `cleaned`, while `original` decides whether a piece
// is text.
std::string renderMultipart(std::string_view original, std::string_view cleaned, std::string_view boundary)
{
    std::string result;
    size_t position = 0;
    while (true) {
        size_t next = cleaned.find(boundary, position);
        size_t end = next == std::string_view::npos ? cleaned.size() : next;
        result +=
            renderMultipartPiece(original.substr(position, end - position), cleaned.substr(position, end - position));
        if (next == std::string_view::npos)
            return result;
        result += boundary;
        // The boundary holds at least its two dashes, so the position moves forward on each turn
        // and the loop ends.
        position = next + boundary.size();
    }
}

}

std::optional<os::Value> HtkHTTPFetcher::JSONObjectWithData(std::span<const uint8_t> data)
{
    std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    if (!os::isValidUTF8(text))
        return std::nullopt;
    // Deeper answers are shown as text: re-indenting them would make the log
    // grow with the square of their depth.
    PvJsonParser parser;
    parser.setMaxDepth(LoggedJSONMaxDepth);
    return parser.objectWithString(text);
}

std::optional<std::string> HtkHTTPFetcher::stringWithJSONObject(const os::Value& object)
{
    PvJsonWriter writer;
    writer.setHumanReadable(true);
    return writer.stringWithObject(object);
}

// Cuts the first match only: "s=1&s=2" with "s=" and "&" becomes "s=_snip_&s=2". A missing end
// mark cuts to the end of the text, and a missing start mark leaves it as it is.
std::optional<std::string> HtkHTTPFetcher::snipSubstringOfString(
    std::optional<std::string_view> text, std::string_view start, std::string_view end)
{
    if (!text)
        return std::nullopt;
    std::string result(*text);
    size_t found = result.find(start);
    if (found == std::string::npos)
        return result;
    size_t from = found + start.size();
    size_t to = result.find(end, from);
    result.replace(from, (to == std::string::npos ? result.size() : to) - from, "_snip_");
    return result;
}

std::string HtkHTTPFetcher::headersStringForDictionary(const os::HttpHeaderFields& headers)
{
    auto fields = headers.merged();
    // The comparison is by bytes, so upper-case names come before lower-case ones.
    std::sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    std::string text;
    for (const auto& field : fields) {
        std::string value = field.value;
        if (os::equalsIgnoringAsciiCase(field.name, "Authorization") ||
            os::equalsIgnoringAsciiCase(field.name, "Proxy-Authorization")) {
            value = htkSnipAuthorization(value);
        } else if (os::equalsIgnoringAsciiCase(field.name, "Location")) {
            value = htkSnipFormSecrets(value);
        } else if (os::equalsIgnoringAsciiCase(field.name, "Cookie")) {
            value = htkSnipCookieValues(value);
        } else if (os::equalsIgnoringAsciiCase(field.name, "Set-Cookie")) {
            // The merged value is thrown away and rebuilt line by line: an Expires date contains a
            // comma itself, so joined cookies could not be told apart again.
            value.clear();
            for (const auto& line : headers.values(field.name))
                value += (value.empty() ? "" : ", ") + htkSnipSetCookieValue(line);
        }
        text += "  " + field.name + ": " + value + "\n";
    }
    return text;
}

std::optional<std::string> HtkHTTPFetcher::formattedStringFromData(
    std::span<const uint8_t> data, std::string_view contentType, std::optional<os::Value>* json)
{
    if (data.empty())
        return std::nullopt;
    // Five bytes or fewer are not worth re-indenting: "[1,2]" stays as it is, while "[1, 2]" with
    // six bytes is spread over lines. Text that does not parse goes on to the plain-text path
    // below.
    if (contentType.starts_with("application/json") && data.size() > 5) {
        if (auto parsed = JSONObjectWithData(data)) {
            // Copied before the tokens are cut, so the caller's object still holds them and must
            // not be logged as it is.
            if (json)
                *json = *parsed;
            htkSnipJsonTokens(*parsed);
            if (auto text = stringWithJSONObject(*parsed))
                return text;
            // Never the raw text of a parsed answer: it holds the tokens.
            return "<<JSON of " + std::to_string(data.size()) + " bytes>>";
        }
    }
    std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    if (!os::isValidUTF8(text))
        return std::nullopt;
    return htkSnipFormSecrets(htkSnipQuotedJsonTokens(text));
}

std::optional<std::string> HtkHTTPFetcher::stringFromStreamData(
    std::span<const uint8_t> data, std::string_view contentType)
{
    if (data.empty())
        return std::nullopt;
    if (auto text = formattedStringFromData(data, contentType))
        return text;
    // One "_" for each NUL or non-ASCII byte keeps the length, and so the offsets renderMultipart
    // shares between both texts. CR and LF stay, since the boundary is found by them.
    std::string cleaned(reinterpret_cast<const char*>(data.data()), data.size());
    std::replace_if(
        cleaned.begin(), cleaned.end(), [](char c) { return c == 0 || (static_cast<unsigned char>(c) & 0x80); }, '_');
    // The boundary is read from the body's first line rather than from the content type; a body
    // that does not open with dashes and a line end is reduced to its size.
    size_t lineEnd = cleaned.find("\r\n");
    if (lineEnd != std::string::npos && cleaned.starts_with("--")) {
        std::string_view original(reinterpret_cast<const char*>(data.data()), data.size());
        return renderMultipart(original, cleaned, std::string_view(cleaned).substr(0, lineEnd));
    }
    return "<<" + std::to_string(data.size()) + " bytes>>";
}
