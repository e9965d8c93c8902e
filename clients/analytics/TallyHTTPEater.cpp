/*
 * Runs HTTP requests for the analytics client and makes them look synchronous. A request is built
 * with its headers, body and limits, then started with a delegate that gathers the answer while
 * the calling thread turns its run loop. The delegate's done flag ends that wait, whether set by a
 * finished load, a connection error or the overall timer. In web-view mode the request is only
 * started on the main thread and its outcome is discarded. Two helpers put together query strings
 * and URLs.
 */
#include "clients/analytics/TallyHTTPEater.h"

#include "clients/analytics/TallyUtil.h"
#include "os/core/RunLoop.h"
#include "os/core/Thread.h"
#include "os/net/url_error.h"

namespace {

// Hears a request that nobody waits for (web-view mode).
class DiscardingDelegate : public os::UrlConnectionDelegate { };

os::UrlRequest makeRequest(std::string_view method, const os::Url& url, std::optional<os::Bytes> body,
    const std::optional<os::Dictionary>& headerFields, int32_t timeoutSeconds)
{
    os::UrlRequest request(url, timeoutSeconds);
    os::HttpHeaderFields fields;
    if (headerFields) {
        for (const auto& [name, value] : *headerFields)
            fields.set(name, value.isString() ? value.asString() : value.description());
    }
    request.setAllHttpHeaderFields(std::move(fields));
    request.setHttpMethod(std::string(method));
    if (body)
        request.setHttpBody(std::move(*body));
    request.setHttpShouldHandleCookies(false);
    request.setMaximumResponseBodyLength(TallyHTTPEater::MaximumAnswerLength);
    // The limits travel with the request because the web-view path sets up no timer of its own.
    request.setDeadlineInterval(timeoutSeconds);
    return request;
}

TallyHTTPResponse badUrlResponse(std::string_view url)
{
    // Has the same shape as a failed transfer, so callers handle a bad URL and a network error
    // alike.
    return TallyHTTPResponse(std::nullopt, os::Bytes(), os::urlError(os::UrlError::BadUrl, url));
}

}

std::optional<os::UrlRequest> TallyConnectionDelegate::willSendRequest(
    os::UrlConnection& connection, const os::UrlRequest& proposed, const os::HttpUrlResponse&)
{
    // Compares with the request now running. A POST whose redirect is proposed as a GET is
    // refused, while one proposed as a POST goes on.
    if (proposed.httpMethod() != connection.currentRequest().httpMethod())
        return std::nullopt;
    return proposed;
}

void TallyConnectionDelegate::didReceiveResponse(os::UrlConnection&, const os::HttpUrlResponse& response)
{
    TallyUtil::debugLog("TallyAnalytics: HTTP connection delegate received response[%d %s]", response.statusCode(),
        response.url().string().c_str());
    m_response = response;
}

void TallyConnectionDelegate::didReceiveData(os::UrlConnection&, std::span<const uint8_t> bytes)
{
    // The body can arrive in several pieces, so each is appended.
    m_body.insert(m_body.end(), bytes.begin(), bytes.end());
}

void TallyConnectionDelegate::didFinishLoading(os::UrlConnection&)
{
    m_done = true;
}

void TallyConnectionDelegate::didFailWithError(os::UrlConnection&, const os::Error& error)
{
    fail(error);
}

void TallyConnectionDelegate::fail(os::Error error)
{
    m_error = std::move(error);
    // A response and body bytes received before the failure are kept, so an error can come
    // together with a status and a partial body.
    m_done = true;
}

TallyHTTPResponse TallyHTTPEater::get(std::string_view url, const std::optional<os::Dictionary>& headerFields)
{
    auto parsed = os::Url::parse(url);
    if (!parsed)
        return badUrlResponse(url);
    // The dereference relies on useWebView being false: only the web-view path returns nullopt.
    return *sendMethod("GET", *parsed, std::nullopt, headerFields, DefaultTimeout, false);
}

TallyHTTPResponse TallyHTTPEater::post(
    std::string_view url, os::Bytes body, const std::optional<os::Dictionary>& headerFields)
{
    auto parsed = os::Url::parse(url);
    if (!parsed)
        return badUrlResponse(url);
    return *sendMethod("POST", *parsed, std::move(body), headerFields, DefaultTimeout, false);
}

std::optional<TallyHTTPResponse> TallyHTTPEater::sendMethod(std::string_view method, const os::Url& url,
    std::optional<os::Bytes> body, const std::optional<os::Dictionary>& headerFields, int32_t timeoutSeconds,
    bool useWebView)
{
    TallyUtil::debugLog("TallyAnalytics: %s: %s", std::string(method).c_str(), url.string().c_str());
    os::UrlRequest request = makeRequest(method, url, std::move(body), headerFields, timeoutSeconds);

    if (useWebView) {
        // The block holds its own copy of the request, and the delegate is handed to the
        // connection, so nothing here refers to this call's locals.
        os::performOnMainThread(
            [request] { os::UrlConnection::create(request, std::make_shared<DiscardingDelegate>()); }, true);
        return std::nullopt;
    }

    auto delegate = std::make_shared<TallyConnectionDelegate>();
    auto connection = os::UrlConnection::create(request, delegate);
    auto loop = os::RunLoop::current();
    // The request's time-out limits the whole wait too, not only each
    // silence, so a server that answers too slowly cannot hold the thread.
    auto deadline = loop->performAfterDelay(timeoutSeconds, [&] {
        // Cancelling is not relied on to tell the delegate anything; fail() is what sets the done
        // flag and ends the loop below.
        connection->cancel();
        delegate->fail(os::urlError(os::UrlError::TimedOut, url.string()));
    });
    // No date limit is needed because the connection's events and the timer both wake the loop.
    // The flag is tested again after each pass, as a pass may have handled something else. Other
    // work queued in this thread's default mode can run during the wait.
    while (!delegate->isDone())
        loop->runMode(os::RunLoop::DefaultMode, os::Date::distantFuture(), true);
    // The timer's block refers to this function's locals, so it must not fire after the return.
    deadline->invalidate();

    TallyHTTPResponse response(delegate->response(), delegate->body(), delegate->error());
    TallyUtil::debugLog("TallyAnalytics: HTTP Response[%s]", response.description().c_str());
    return response;
}

std::string TallyHTTPEater::queryDictionaryToString(const os::Dictionary& query)
{
    std::string text;
    for (const auto& [key, value] : query) {
        // Each pair adds at least "=", so the text is empty only before the first one.
        if (!text.empty())
            text += '&';
        text += key + "=" + value.description();
    }
    return text;
}

std::optional<os::Url> TallyHTTPEater::urlWithProtocol(std::optional<std::string_view> scheme,
    std::optional<std::string_view> host, int32_t port, std::optional<std::string_view> path,
    std::variant<std::monostate, std::string, os::Dictionary> query)
{
    std::string text = std::string(scheme.value_or("http")) + "://";
    if (host)
        text += *host;
    if (port != 0 && port != 80)
        text += ":" + std::to_string(port);
    // The slash is added here, so the path is passed without a leading one; "/a" would give "//a".
    if (path)
        text += "/" + std::string(*path);
    // An empty query string or dictionary still adds the "?"; only the default, monostate, leaves
    // it out.
    if (const std::string* queryText = std::get_if<std::string>(&query))
        text += "?" + *queryText;
    else if (const os::Dictionary* dictionary = std::get_if<os::Dictionary>(&query))
        text += "?" + queryDictionaryToString(*dictionary);
    return os::Url::parse(text);
}
