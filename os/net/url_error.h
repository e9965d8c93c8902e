#pragma once

#include "os/core/Error.h"

#include <string>
#include <string_view>

// Errors of URL loading: domain "os.net" with the codes below (the values
// the network clients compare against), the message under
// Error::LocalizedDescriptionKey, the failing URL under FailingUrlKey and,
// where the transport said more, an underlying error in the domain "libcurl"
// with its code and message.

namespace os {

inline constexpr std::string_view UrlErrorDomain = "os.net";
inline constexpr std::string_view FailingUrlKey = "failingURL";

enum class UrlError : int64_t {
    Unknown = -1,
    Cancelled = -999,
    BadUrl = -1000,
    TimedOut = -1001,
    UnsupportedUrl = -1002,
    CannotFindHost = -1003,
    CannotConnectToHost = -1004,
    NetworkConnectionLost = -1005,
    HttpTooManyRedirects = -1007,
    BadServerResponse = -1011,
    UserCancelledAuthentication = -1012,
    CannotDecodeContentData = -1016,
    RequestBodyStreamExhausted = -1021,
    // A redirect from https to plain http: the next request would go
    // unencrypted, so it is never sent.
    InsecureRedirect = -1022,
    // A limit on the length of an answer was passed: the request's
    // maximumResponseBodyLength, or a client's own.
    DataLengthExceedsMaximum = -1103,
    SecureConnectionFailed = -1200,
    ServerCertificateUntrusted = -1202,
};

// An error of the domain with the standard message for `code`, or with
// `message` when one is given.
Error urlError(UrlError code, std::string_view failingUrl = {}, std::shared_ptr<const Error> underlying = {},
    std::string_view message = {});

// Whether `error` is `code` of this domain.
bool isUrlError(const Error& error, UrlError code);

}
