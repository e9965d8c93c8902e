/*
 * Turns one load of an `AdkURLConnection` into calls on an ad object. `fetchFrom` starts the
 * connection with this object as its delegate, and the connection calls back for redirects, for
 * the answer's head and for the end of the load. Redirects and the answer both pass through
 * `processHTTPHeaders`, which must run before the mediation flag is read back to decide about the
 * cache. The body or a mapped error then ends the fetch. The callbacks check the delegate pointer
 * for null.
 */
#include "clients/ads/AdkAdFetcher.h"

#include "clients/ads/AdkMacros.h"
#include "clients/ads/AdkNetworkUtilities.h"
#include "clients/ads/AdkRequestError.h"

#include "os/data/UserDefaults.h"

#include <charconv>
#include <cmath>

namespace {

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// The whole text as a finite number, else nullopt.
std::optional<double> finiteNumber(std::string_view text)
{
    text = trimmed(text);
    // `std::from_chars` takes a minus sign but no plus sign, so "+30" would be refused without
    // this.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // `from_chars` stops at the first character that does not fit, so "30s" is caught by `end`; it
    // also parses "inf" and "nan", which only `isfinite` turns away.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool beginsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

}

AdkAdFetcher::AdkAdFetcher(AdkAdFetcherDelegate* delegate)
    : m_connection(std::make_shared<AdkURLConnection>())
    , m_delegate(delegate)
{
}

AdkAdFetcher::~AdkAdFetcher()
{
    // Cleared before the stop, so that a callback made while stopping finds no ad object to call.
    m_delegate = nullptr;
    m_connection->stop();
}

void AdkAdFetcher::fetchFrom(const os::Url& url, const AdkRequest* request)
{
    // Tested before `m_request` is set: errors of the running fetch must go on carrying its own
    // request.
    if (m_connection->isInProgress())
        return;
    m_request = request;
    m_connection->startWithURL(url, this);
}

void AdkAdFetcher::cancel()
{
    m_connection->stop();
}

bool AdkAdFetcher::processHTTPHeaders(const os::HttpHeaderFields& headers)
{
    if (!m_delegate)
        return true;
    if (auto value = headers.value("X-Adk-Tracking-Urls")) {
        if (auto urls = AdkNetworkUtilities::createArrayOfURLsfromHeader(*value))
            m_delegate->addTrackingURLs(*urls);
    }
    if (auto value = headers.value("X-Adk-Click-Tracking-Urls")) {
        if (auto urls = AdkNetworkUtilities::createArrayOfURLsfromHeader(*value))
            m_delegate->addClickTrackingURLs(*urls);
    }
    if (auto value = headers.value("X-Adk-Orientation")) {
        // Code 0, an unknown word, is not passed on, so the orientation set earlier stays.
        if (int orientation = orientationFromString(*value))
            m_delegate->setRequestedOrientation(orientation);
    }
    if (auto value = headers.value("X-Adk-Interstitial-Timeout"); value && !value->empty()) {
        // Goes to the shared user defaults, not to the delegate, and is rounded to float precision
        // first: 2.5 stays 2.5, but 0.1 is stored as about 0.100000001.
        if (std::optional<double> seconds = finiteNumber(*value))
            os::UserDefaults::standard().set("applicationTimeout", static_cast<double>(static_cast<float>(*seconds)));
    }
    readRefreshRate(headers.value("X-Adk-Refresh-Rate"));
    if (headers.value("X-Adk-Mediation") == "true") {
        if (!beginsWith(headers.value("Content-Type").value_or(""), "application/json")) {
            // Stopped before the error is reported, so that the load does not go on to give a
            // second outcome.
            m_connection->stop();
            AdkRequestError error(AdkRequestError::ServerError, m_request, 0);
            m_delegate->didFailToReceiveAdWithError(error);
            return false;
        }
        m_delegate->setIsMediating(true);
    } else {
        m_delegate->setIsMediating(false);
    }
    // Passed on even when the header is absent: nullopt replaces the text of an earlier answer,
    // while a missing size or orientation changes nothing.
    m_delegate->setAdDebugDialog(headers.value("X-Adk-Debug-Dialog"));
    if (auto value = headers.value("X-Adk-Ad-Size"))
        m_delegate->setNewAdSize(parseSizeFromResponseHeader(*value));
    return true;
}

// A rate that is no finite number or below 0 is ignored; 0 stops reloads;
// others are kept between a second and a day, so a server cannot make the
// banner reload in a busy loop or never again.
void AdkAdFetcher::readRefreshRate(const std::optional<std::string>& value)
{
    if (!value || value->empty())
        return;
    std::optional<double> seconds = finiteNumber(*value);
    if (!seconds || *seconds < 0)
        return;
    // Handled before the clamp, which would raise 0 to the minimum of one second.
    if (*seconds == 0) {
        m_delegate->setRefreshRate(0);
        return;
    }
    m_delegate->setRefreshRate(std::clamp(*seconds, MinimumRefreshRate, MaximumRefreshRate));
}

AdkCGSize AdkAdFetcher::parseSizeFromResponseHeader(std::string_view value)
{
    std::string text(value);
    // Both separators become a comma and the first one splits the text. "1x2x3" turns into
    // "1,2,3", whose height "2,3" is no whole number text, so the size is zero.
    std::replace(text.begin(), text.end(), 'x', ',');
    size_t comma = text.find(',');
    if (comma == std::string::npos)
        return {};
    std::optional<double> width = finiteNumber(std::string_view(text).substr(0, comma));
    std::optional<double> height = finiteNumber(std::string_view(text).substr(comma + 1));
    if (!width || !height)
        return {};
    return {static_cast<float>(*width), static_cast<float>(*height)};
}

int AdkAdFetcher::orientationFromString(std::string_view value)
{
    if (value == "any")
        return 1;
    if (value == "portrait")
        return 2;
    if (value == "landscape")
        return 3;
    return 0;
}

std::optional<os::Error> AdkAdFetcher::shouldRedirectToURL(const os::Url&)
{
    return std::nullopt;
}

void AdkAdFetcher::loadDidReceiveRedirectResponse(const os::HttpUrlResponse& response)
{
    processHTTPHeaders(response.allHeaderFields());
}

bool AdkAdFetcher::loadShouldUseCachedResponse(const os::HttpUrlResponse& response)
{
    if (!processHTTPHeaders(response.allHeaderFields()))
        return false;
    // The flag is the one `processHTTPHeaders` has just set, so the delegate's `isMediating` has
    // to return what `setIsMediating` last gave it.
    return m_delegate && m_delegate->isMediating();
}

void AdkAdFetcher::loadDidFinish(const std::optional<std::string>& body, const os::Url& baseURL)
{
    if (m_delegate)
        m_delegate->handleResponse(body, baseURL);
}

void AdkAdFetcher::loadDidFail(const std::optional<os::Error>&, int httpStatusCode)
{
    if (!m_delegate)
        return;
    if (httpStatusCode == 400) {
        AdkMacros::pubLog(std::string(RejectedParametersLog));
        AdkRequestError error(AdkRequestError::InvalidRequest, m_request, 0);
        m_delegate->didFailToReceiveAdWithError(error);
        return;
    }
    // The status alone decides. No connection (-1) and a 200 whose body broke off are both network
    // errors; 503 is a server error.
    int64_t code = httpStatusCode > 400 ? AdkRequestError::ServerError : AdkRequestError::NetworkError;
    AdkRequestError error(code, m_request, httpStatusCode);
    m_delegate->didFailToReceiveAdWithError(error);
}
