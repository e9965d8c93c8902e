/*
 * Wraps the parts of libcurl that an HTTP load needs and adds the HTTP parsing done outside it.
 * One group prepares a transfer: process-wide start-up, the options set on a handle, and the URL
 * text with credentials taken out. The other group reads what comes back: header lines are
 * gathered into a status and fields, a Basic challenge is searched for in those fields, redirect
 * references are resolved and libcurl codes become UrlError values. Apart from the one-time
 * start-up and a cached proxy exception list, the free functions keep no state between calls; the
 * head reader keeps its state in its members.
 */
#include "os/net/curl_support.h"

#include <cctype>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <curl/curl.h>
#include <mutex>
#include <vector>

namespace os::net_detail {

namespace {

std::string noProxyList()
{
    std::string list = "localhost,127.0.0.1,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        if (const char* value = std::getenv(name); value && *value) {
            list = std::string(value) + "," + list;
            break;
        }
    }
    return list;
}

// Skips white space; true when text remains.
bool skipSpace(std::string_view& text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return !text.empty();
}

// Gives views into `text`, which must outlive them. There is at least one item, possibly empty,
// and blanks around items stay: `a="x,y", b` yields `a="x,y"` and ` b`.
std::vector<std::string_view> splitOutsideQuotes(std::string_view text)
{
    std::vector<std::string_view> items;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (quoted && text[i] == '\\') {
            // An escaped character is stepped over, so \" inside a quoted string does not end it.
            ++i;
        } else if (text[i] == '"') {
            quoted = !quoted;
        } else if (text[i] == ',' && !quoted) {
            items.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    items.push_back(text.substr(start));
    return items;
}

// A parameter value: a quoted string without its quotes and escapes, or a token.
std::string unquoted(std::string_view value)
{
    skipSpace(value);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    if (value.empty() || value.front() != '"')
        return std::string(value);
    std::string result;
    // Stops at the closing quote and ignores what follows; a string that is never closed runs to
    // the end of the value.
    for (size_t i = 1; i < value.size() && value[i] != '"'; ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        result += value[i];
    }
    return result;
}

}

// Can be called repeatedly and from several threads; later callers wait until the first has
// finished.
void initializeCurl()
{
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        struct sigaction current { };
        // Writing to a connection the peer has closed raises SIGPIPE, which by default ends the
        // process. It is ignored only while the default action is in place, so a handler the
        // program installed stays.
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(SIGPIPE, SIG_IGN);
    });
}

void applyCommonOptions(void* handle)
{
    // Built on the first call, so later changes to the environment have no effect.
    static const std::string noProxy = noProxyList();
    CURL* easy = static_cast<CURL*>(handle);
    // Keeps libcurl from using signals, which are unsuited to a process with several threads. It
    // also leaves SIGPIPE to the process, hence the step in initializeCurl.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Redirects come back as ordinary responses, so following one is up to the caller.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 requires the certificate to match the host name, in addition to the chain check above.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Sends "/../" and "/./" in a path unchanged instead of letting libcurl collapse them.
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    // Asked for, but decoded by the transfer a piece at a time.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // Hides a proxy's answer to CONNECT from the header callback, so it isn't mistaken for the
    // server's head.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy.c_str());
}

std::string transferUrl(const Url& url)
{
    if (url.user().empty() && url.password().empty())
        return url.string();
    CURLU* handle = curl_url();
    std::string result = url.string();
    char* text = nullptr;
    if (handle && curl_url_set(handle, CURLUPART_URL, url.string().c_str(), 0) == CURLUE_OK &&
        curl_url_set(handle, CURLUPART_USER, nullptr, 0) == CURLUE_OK &&
        curl_url_set(handle, CURLUPART_PASSWORD, nullptr, 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_URL, &text, 0) == CURLUE_OK)
        result = text;
    curl_free(text);
    curl_url_cleanup(handle);
    return result;
}

const char* defaultUserAgent()
{
    return "Vesperine";
}

std::optional<Url> resolveUrl(const Url& base, std::string_view reference)
{
    CURLU* url = curl_url();
    if (!url)
        return std::nullopt;
    std::optional<Url> result;
    std::string referenceText(reference);
    char* resolved = nullptr;
    if (curl_url_set(url, CURLUPART_URL, base.string().c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, referenceText.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_URL, &resolved, CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        result = Url::parse(resolved);
    }
    curl_free(resolved);
    curl_url_cleanup(url);
    return result;
}

// Nothing means no Basic challenge was found; an empty string means there was one without a realm,
// or with an empty one. Callers must keep the two apart.
std::optional<std::string> basicChallengeRealm(const HttpHeaderFields& headers)
{
    // A field holds challenges separated by commas: "Scheme param=value,
    // param=value, Other ...". Items are split at commas outside quotes; an
    // item that starts with a bare token starts a new challenge.
    std::optional<std::string> realm;
    for (auto& value : headers.values("WWW-Authenticate")) {
        bool inBasic = false;
        for (std::string_view item : splitOutsideQuotes(value)) {
            if (!skipSpace(item))
                continue;
            size_t tokenEnd = item.find_first_of(" \t=");
            // In `Basic realm="a"` the first delimiter is the space, so "Basic" is a scheme; in
            // `realm="a"` it is the equals sign, so the item is a parameter of the current
            // challenge.
            if (tokenEnd == std::string_view::npos || item[tokenEnd] != '=') {
                inBasic = equalsIgnoringAsciiCase(item.substr(0, tokenEnd), "Basic");
                if (inBasic && !realm)
                    realm = std::string();
                // What follows the scheme in the same item may be its first parameter, so it goes
                // on to the code below.
                item.remove_prefix(tokenEnd == std::string_view::npos ? item.size() : tokenEnd);
                if (!skipSpace(item))
                    continue;
            }
            size_t equals = item.find('=');
            // Parameters of other schemes are passed over: `Digest realm="x", Basic realm="y"`
            // gives "y".
            if (!inBasic || equals == std::string_view::npos)
                continue;
            std::string_view name = item.substr(0, equals);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
                name.remove_suffix(1);
            if (equalsIgnoringAsciiCase(name, "realm"))
                realm = unquoted(item.substr(equals + 1));
        }
        if (realm)
            return realm;
    }
    return realm;
}

// Every three bytes become four characters of six bits each, and the output is padded to a
// multiple of four.
std::string base64(std::string_view bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string result;
    result.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t group = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8) |
            static_cast<uint8_t>(bytes[i + 2]);
        result += alphabet[(group >> 18) & 63];
        result += alphabet[(group >> 12) & 63];
        result += alphabet[(group >> 6) & 63];
        result += alphabet[group & 63];
    }
    size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One or two bytes remain, placed at the top of the group with zero bits below. "M" (77)
        // splits into 19 and 16, giving "TQ==".
        uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
        if (rest == 2)
            group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        result += alphabet[(group >> 18) & 63];
        result += alphabet[(group >> 12) & 63];
        result += rest == 2 ? alphabet[(group >> 6) & 63] : '=';
        result += '=';
    }
    return result;
}

// Meant for failed transfers: a code not listed, CURLE_OK included, becomes Unknown.
UrlError urlErrorForCurlCode(int code)
{
    switch (static_cast<CURLcode>(code)) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        return UrlError::UnsupportedUrl;
    case CURLE_URL_MALFORMAT:
        return UrlError::BadUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
        return UrlError::CannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return UrlError::CannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
        return UrlError::TimedOut;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    // A kept-alive connection died before any answer and the body, a
    // stream, cannot be sent again on a new one.
    case CURLE_SEND_FAIL_REWIND:
        return UrlError::NetworkConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
        return UrlError::BadServerResponse;
    case CURLE_BAD_CONTENT_ENCODING:
        return UrlError::CannotDecodeContentData;
    case CURLE_TOO_MANY_REDIRECTS:
        return UrlError::HttpTooManyRedirects;
    // Kept apart from the handshake and set-up failures below, so callers can tell an untrusted
    // certificate from a broken TLS connection.
    case CURLE_PEER_FAILED_VERIFICATION:
        return UrlError::ServerCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
        return UrlError::SecureConnectionFailed;
    default:
        return UrlError::Unknown;
    }
}

// Takes one header line at a time, without its line ending, since an empty line marks the end of a
// head. Returns true only at the end of a final head; status and fields are then complete.
bool ResponseHeadReader::addLine(std::string_view line)
{
    if (line.starts_with("HTTP/")) {
        // Each status line starts afresh, so nothing from an earlier head on the same transfer
        // leaks into this one.
        m_headers = {};
        m_status = 0;
        // "HTTP/1.1 200 OK" gives 200, as parsing stops at the next space. The status stays 0 when
        // no number follows.
        if (size_t space = line.find(' '); space != std::string_view::npos)
            std::from_chars(line.data() + space + 1, line.data() + line.size(), m_status);
        m_interim = m_status >= 100 && m_status < 200;
        return false;
    }
    if (line.empty()) {
        // The blank line after a 1xx head ends only that head; the real answer is still to come,
        // so reading goes on.
        if (m_interim) {
            m_interim = false;
            return false;
        }
        return true;
    }
    if (m_interim)
        return false;
    if ((line.front() == ' ' || line.front() == '\t') && !m_headers.empty()) {
        // An obsolete folded line continues the previous field.
        std::vector<HttpHeader> fields = m_headers.all();
        size_t start = line.find_first_not_of(" \t");
        // One space replaces the line break and indentation: "a" continued by "   b" becomes "a
        // b". The list is then rebuilt in its old order.
        fields.back().value += ' ';
        fields.back().value += line.substr(start == std::string_view::npos ? line.size() : start);
        m_headers = {};
        for (auto& field : fields)
            m_headers.append(field.name, field.value);
        return false;
    }
    size_t colon = line.find(':');
    // A line without a colon is not a field and is dropped without ending the head.
    if (colon == std::string_view::npos)
        return false;
    std::string_view value = line.substr(colon + 1);
    size_t start = value.find_first_not_of(" \t");
    value = start == std::string_view::npos ? std::string_view() : value.substr(start);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    m_headers.append(std::string(line.substr(0, colon)), std::string(value));
    return false;
}

}
