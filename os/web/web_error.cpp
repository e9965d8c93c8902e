/*
 * Turns failures the web engine reports as GError values into the program's own Error values.
 * webViewErrorFromEngine sorts them by GError domain: policy errors keep their number in the web
 * view's domain, while network, I/O, resolver and TLS errors are mapped to URL-loading codes. Each
 * path ends in withMessageAndUrl, which attaches the text and the failing URL.
 */
#include "os/web/web_error.h"

#include "os/net/url_error.h"

#include "os/web/web_engine_api.h"

namespace os {

namespace {

Error withMessageAndUrl(Error error, std::string_view message, std::string_view failingUrl)
{
    // Starts from the user info already present, so entries under other keys stay.
    Dictionary info = error.userInfo.isDictionary() ? error.userInfo.asDictionary() : Dictionary{};
    info.set(std::string(Error::LocalizedDescriptionKey), Value(std::string(message)));
    info.set(std::string(FailingUrlKey), Value(std::string(failingUrl)));
    error.userInfo = Value(std::move(info));
    return error;
}

std::optional<UrlError> urlErrorForIoError(int code)
{
    switch (code) {
    case G_IO_ERROR_CANCELLED:
        return UrlError::Cancelled;
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
        return UrlError::CannotConnectToHost;
    case G_IO_ERROR_TIMED_OUT:
        return UrlError::TimedOut;
    case G_IO_ERROR_HOST_NOT_FOUND:
        return UrlError::CannotFindHost;
    case G_IO_ERROR_BROKEN_PIPE:
        return UrlError::NetworkConnectionLost;
    default:
        return std::nullopt;
    }
}

std::optional<UrlError> urlErrorForNetworkError(int code)
{
    switch (code) {
    case WEBKIT_NETWORK_ERROR_CANCELLED:
        return UrlError::Cancelled;
    case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
        return UrlError::UnsupportedUrl;
    case WEBKIT_NETWORK_ERROR_TRANSPORT:
        return UrlError::CannotConnectToHost;
    default:
        return std::nullopt;
    }
}

} // namespace

Error webViewError(WebViewError code, std::string_view message, std::string_view failingUrl)
{
    return withMessageAndUrl(Error(std::string(WebViewErrorDomain), static_cast<int64_t>(code)), message, failingUrl);
}

Error webViewErrorFromEngine(const GError* error, std::string_view failingUrl)
{
    // A view into error->message, not a copy. The copies are made before this function returns, so
    // the caller may free the GError afterwards.
    std::string_view message = error && error->message ? error->message : "The page could not be loaded.";
    if (!error)
        return withMessageAndUrl(urlError(UrlError::Unknown), message, failingUrl);
    // No table is needed here: WebKit's policy codes have the same numbers as WebViewError, such
    // as 102 for an interrupted frame load.
    if (error->domain == WEBKIT_POLICY_ERROR)
        return webViewError(static_cast<WebViewError>(error->code), message, failingUrl);
    std::optional<UrlError> code;
    if (error->domain == WEBKIT_NETWORK_ERROR)
        code = urlErrorForNetworkError(error->code);
    else if (error->domain == G_IO_ERROR)
        code = urlErrorForIoError(error->code);
    else if (error->domain == G_RESOLVER_ERROR)
        code = UrlError::CannotFindHost;
    else if (error->domain == G_TLS_ERROR)
        code = UrlError::SecureConnectionFailed;
    // Keeps the engine's own domain, number and text, because the mapping loses detail: a refused
    // connection and an unreachable network both become CannotConnectToHost, and a code without a
    // mapping becomes Unknown.
    auto underlying = std::make_shared<const Error>(
        Error::withMessage(g_quark_to_string(error->domain), error->code, std::string(message)));
    return withMessageAndUrl(urlError(code.value_or(UrlError::Unknown), failingUrl, underlying), message, failingUrl);
}

} // namespace os
