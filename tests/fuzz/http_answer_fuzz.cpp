// HTTP answers: the head as libcurl hands it over line by line (status,
// fields, cookies, challenges, redirects, content type) and the body as the
// social-network requests and the OAuth token exchange read it. Every answer
// ends in exactly one outcome for the request's delegate.
#include "clients/social/OAToken.h"
#include "clients/social/SNParams.h"
#include "clients/social/SNRequest.h"
#include "os/net/HttpCookie.h"
#include "os/net/HttpUrlResponse.h"
#include "os/net/curl_support.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Counters rather than flags, so an answer reported twice gives a sum of 2 and one never reported
// gives 0; the check at the end of the run accepts neither.
struct Outcome : SNRequestDelegate {
    int results = 0;
    int failures = 0;
    void requestDidLoad(SNRequest&, const os::Value&) override { ++results; }
    void requestDidFailWithError(SNRequest&, const os::Error& error) override
    {
        fuzz::check(!error.domain.empty(), "a failure without an error domain");
        ++failures;
    }
};

const os::Url& requestUrl()
{
    static const os::Url url = *os::Url::parse("https://graph.example.test/v1/me/photos?limit=5");
    return url;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view rest = fuzz::text(data, size);
    os::net_detail::ResponseHeadReader head;
    bool complete = false;
    // Stops at the line for which addLine returns true, which leaves `rest` at the first byte of
    // the body. For "A\r\nB", the first pass hands over "A" and leaves "B".
    while (!complete && !rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // Without a line feed `end` is npos, and npos + 1 wraps to 0: the substr would return the
        // same text again and the loop might never end.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        complete = head.addLine(line);
    }
    if (!complete)
        return 0;

    const os::HttpUrlResponse response(requestUrl(), head.status(), head.headers());
    fuzz::check(response.expectedContentLength() >= -1, "a negative content length");
    response.mimeType();
    response.textEncodingName();
    os::net_detail::basicChallengeRealm(response.allHeaderFields());
    for (const std::string& location : response.allHeaderFields().values("Location"))
        os::net_detail::resolveUrl(requestUrl(), location);
    // A fixed date instead of the clock, so that an input gives the same cookies on every run.
    const std::vector<os::HttpCookie> cookies =
        os::HttpCookie::cookiesWithResponseHeaderFields(response.allHeaderFields(), requestUrl(), os::Date(1e8));
    for (const os::HttpCookie& cookie : cookies)
        cookie.matches(requestUrl());
    os::HttpCookie::cookieHeaderValue(cookies);

    const os::Bytes body(rest.begin(), rest.end());
    OAToken::fromHTTPResponseBody(rest);
    // Declared before the request, which is given its address, so it is destroyed after the local
    // request pointer.
    Outcome outcome;
    auto request = SNRequest::getRequestWithParams(
        std::make_shared<SNParams>(), "GET", &outcome, "https://graph.example.test/v1/me/photos");
    request->handleResponseData(body);
    // Read straight after the call, so the delegate must have been told before handleResponseData
    // returns.
    fuzz::check(outcome.results + outcome.failures == 1, "an answer without exactly one outcome");
    return 0;
}
