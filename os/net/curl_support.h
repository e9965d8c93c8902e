#pragma once

#include "os/core/Url.h"
#include "os/net/HttpHeaderFields.h"
#include "os/net/url_error.h"

#include <optional>
#include <string>
#include <string_view>

// libcurl set-up shared by the connections, and the small HTTP helpers they
// use. Internal to os/net.

namespace os::net_detail {

// libcurl's process-wide initialisation (once). SIGPIPE is ignored from then
// on unless the program handles it itself: a peer that closes while a body
// is being written must give an error, not end the process.
void initializeCurl();

// The options every transfer has: HTTP and HTTPS only, HTTP/1.1, verified
// TLS, no signals, no redirect following, paths sent as written, gzip and
// deflate answers asked for (the transfer decodes them), loopback never
// through a proxy.
void applyCommonOptions(void* easy);

// The URL text libcurl gets: without user and password, which are only
// ever sent in answer to a challenge.
std::string transferUrl(const Url& url);

// "Vesperine", sent when the request has no User-Agent of its own.
const char* defaultUserAgent();

// `reference` (a Location value) resolved against `base`; nullopt when it
// gives no URL.
std::optional<Url> resolveUrl(const Url& base, std::string_view reference);

// The realm of the Basic challenge among the WWW-Authenticate fields
// (empty when it names none); nullopt when none offers Basic.
std::optional<std::string> basicChallengeRealm(const HttpHeaderFields& headers);

// Standard Base64 (RFC 4648) with padding, no line breaks.
std::string base64(std::string_view bytes);

UrlError urlErrorForCurlCode(int code);

// The head of an answer as libcurl hands it over, a line at a time without
// its line end: a status line ("HTTP/1.1 200 OK"), header fields (a line
// starting with a space or tab continues the field before it), and the empty
// line that ends the head. Interim answers (1xx) are skipped whole; a status
// line starts the head afresh (after a redirect libcurl followed, or an
// interim answer).
class ResponseHeadReader {
public:
    // Takes the next line. True when it ended the head: status() and
    // headers() then hold the final answer's.
    bool addLine(std::string_view line);

    int status() const { return m_status; }
    HttpHeaderFields& headers() { return m_headers; }

private:
    int m_status = 0;
    bool m_interim = false;
    HttpHeaderFields m_headers;
};

}
