/*
 * Builds and recognises the errors of URL loading. A code is turned into an Error whose dictionary
 * holds the text to show and, if known, the URL that failed; a lower-level error can be attached
 * as the cause. Recognition goes by domain and number alone, so the wording may change without
 * affecting callers that test for a code.
 */
#include "os/net/url_error.h"

namespace os {

namespace {

const char* messageFor(UrlError code)
{
    // There is no default, so a compiler that checks enum switches can point out a new code
    // without a text. Unknown, or a number cast from outside the enum, falls through to the
    // general sentence at the end.
    switch (code) {
    case UrlError::Cancelled:
        return "cancelled";
    case UrlError::BadUrl:
        return "bad URL";
    case UrlError::TimedOut:
        return "The request timed out.";
    case UrlError::UnsupportedUrl:
        return "unsupported URL";
    case UrlError::CannotFindHost:
        return "A server with the specified hostname could not be found.";
    case UrlError::CannotConnectToHost:
        return "Could not connect to the server.";
    case UrlError::NetworkConnectionLost:
        return "The network connection was lost.";
    case UrlError::HttpTooManyRedirects:
        return "too many HTTP redirects";
    case UrlError::BadServerResponse:
        return "The server's answer could not be read.";
    case UrlError::UserCancelledAuthentication:
        return "The authentication challenge was cancelled.";
    case UrlError::CannotDecodeContentData:
        return "The content of the answer could not be decoded.";
    case UrlError::RequestBodyStreamExhausted:
        return "The request body stream cannot be sent again.";
    case UrlError::InsecureRedirect:
        return "The redirect from https to http was refused.";
    case UrlError::DataLengthExceedsMaximum:
        return "The answer is longer than the client accepts.";
    case UrlError::SecureConnectionFailed:
        return "A secure connection to the server could not be made.";
    case UrlError::ServerCertificateUntrusted:
        return "The certificate for this server is not trusted.";
    case UrlError::Unknown:
        break;
    }
    return "The URL could not be loaded.";
}

}

Error urlError(
    UrlError code, std::string_view failingUrl, std::shared_ptr<const Error> underlying, std::string_view message)
{
    Dictionary info;
    // A caller's message replaces the standard one entirely; the code stays the same, so
    // isUrlError() still matches.
    info.set(std::string(Error::LocalizedDescriptionKey), message.empty() ? Value(messageFor(code)) : Value(message));
    // Without a URL the key is left out, so a reader finds it absent rather than set to an empty
    // string.
    if (!failingUrl.empty())
        info.set(std::string(FailingUrlKey), Value(std::string(failingUrl)));
    return Error(
        std::string(UrlErrorDomain), static_cast<int64_t>(code), Value(std::move(info)), std::move(underlying));
}

bool isUrlError(const Error& error, UrlError code)
{
    // The number alone is not enough, as another domain may use the same one: -1001 means a
    // timeout only within "os.net".
    return error.domain == UrlErrorDomain && error.code == static_cast<int64_t>(code);
}

}
