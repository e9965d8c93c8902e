// Ad responses of any form through the ad fetcher to a recording ad object.
// The input is a list of answers separated by lines "--": each a status
// line, header lines "Name: value", a blank line and the body. Answers
// before the last are redirects; the last one's body arrives in pieces of
// the size the first input byte gives, then the load finishes or fails (the
// byte's top bit). Every fetch must end in exactly one outcome, and a second
// fetch of the same URL too (from the memory cache or a new load).
#include "clients/ads/AdkAdFetcher.h"
#include "os/core/Clock.h"
#include "os/data/TemporaryHome.h"
#include "os/net/UrlConnection.h"
#include "tests/fuzz/fuzz_support.h"

#include <charconv>
#include <vector>

namespace {

// Stands in for the ad object. Both ways a fetch can end, a handled response and a failure, add to
// the same outcomes counter, which is never reset, so the caller can compare it with the number of
// fetches made so far.
class RecordingAdObject : public AdkAdFetcherDelegate {
public:
    void addTrackingURLs(const std::vector<os::Url>& urls) override { trackingURLs += urls.size(); }
    void addClickTrackingURLs(const std::vector<os::Url>& urls) override { trackingURLs += urls.size(); }
    void setRequestedOrientation(int orientation) override
    {
        fuzz::check(orientation >= 1 && orientation <= 3, "an orientation code out of range");
    }
    void setRefreshRate(double seconds) override
    {
        // Zero is accepted beside the allowed range. NaN fails every comparison here and so trips
        // the check.
        fuzz::check(seconds == 0 ||
                (seconds >= AdkAdFetcher::MinimumRefreshRate && seconds <= AdkAdFetcher::MaximumRefreshRate),
            "a refresh rate out of range");
    }
    void setIsMediating(bool value) override { mediating = value; }
    bool isMediating() const override { return mediating; }
    void setAdDebugDialog(const std::optional<std::string>&) override { }
    void setNewAdSize(AdkCGSize) override { }
    void handleResponse(const std::optional<std::string>&, const os::Url&) override { ++outcomes; }
    void didFailToReceiveAdWithError(const os::Error& error) override
    {
        fuzz::check(error.code >= 0 && error.code <= 3, "a fetch failure outside codes 0-3");
        ++outcomes;
    }

    size_t trackingURLs = 0;
    bool mediating = false;
    int outcomes = 0;
};

struct Answer {
    int status = 200;
    os::HttpHeaderFields headers;
    std::string_view body;
};

// The body is a view into the given text, which must outlive the answer. The status stays 200 when
// the first line does not begin with a number that fits an int.
Answer parseAnswer(std::string_view text)
{
    Answer answer;
    size_t lineEnd = text.find('\n');
    std::string_view statusLine = text.substr(0, lineEnd);
    std::from_chars(statusLine.data(), statusLine.data() + statusLine.size(), answer.status);
    text = lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);
    while (!text.empty()) {
        lineEnd = text.find('\n');
        std::string_view line = text.substr(0, lineEnd);
        text = lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);
        if (line.empty())
            break;
        size_t colon = line.find(": ");
        // Only the first ": " splits the line, so "A: b: c" gives the value "b: c". A line without
        // one is dropped.
        if (colon != std::string_view::npos)
            answer.headers.add(line.substr(0, colon), line.substr(colon + 2));
    }
    answer.body = text;
    return answer;
}

// Gives one to eight answers, even for empty text, so callers may take the last one unchecked.
// "302\n--\n200\n\nhi" becomes a bare 302 and a 200 with the body "hi". Text after the eighth
// answer is ignored.
std::vector<Answer> parseAnswers(std::string_view text)
{
    std::vector<Answer> answers;
    constexpr std::string_view separator = "\n--\n";
    while (answers.size() < 8) {
        size_t end = text.find(separator);
        answers.push_back(parseAnswer(text.substr(0, end)));
        if (end == std::string_view::npos)
            break;
        text = text.substr(end + separator.size());
    }
    return answers;
}

// Platform connections that never start: the test plays their delegate.
std::shared_ptr<os::UrlConnectionDelegate> lastLoader;
std::shared_ptr<os::UrlConnection> lastConnection;

void playAnswers(const std::vector<Answer>& answers, uint8_t control, const os::Url& url)
{
    // Local copies keep both objects alive through the callbacks, even if one of them replaces or
    // clears the globals.
    auto loader = lastLoader;
    auto connection = lastConnection;
    // No connection was opened for this fetch, so its outcome must already have been counted.
    if (!loader)
        return;
    os::Url next = *os::Url::parse("http://127.0.0.1/next");
    for (size_t i = 0; i + 1 < answers.size(); ++i) {
        os::HttpUrlResponse redirect(url, answers[i].status, answers[i].headers);
        // An empty result turns the redirect down and nothing more is delivered. The caller's
        // check still expects one outcome by then.
        if (!loader->willSendRequest(*connection, os::UrlRequest(next), redirect))
            return;
    }
    const Answer& last = answers.back();
    loader->didReceiveResponse(*connection, os::HttpUrlResponse(next, last.status, last.headers));
    // The added one keeps the size between 1 and 128, so the loop always advances. A control byte
    // of 0x82 delivers seven bytes as 3, 3 and 1, then fails the load.
    size_t piece = (control & 0x7f) + 1;
    for (size_t at = 0; at < last.body.size(); at += piece) {
        std::string_view part = last.body.substr(at, piece);
        loader->didReceiveData(*connection, std::span(reinterpret_cast<const uint8_t*>(part.data()), part.size()));
    }
    if (control & 0x80)
        loader->didFailWithError(*connection, os::Error::withMessage("fuzz", 1, "lost"));
    else
        loader->didFinishLoading(*connection);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static os::TemporaryHome home;
    // The static initialiser installs the factory once per process, and it serves all later
    // inputs.
    static bool installed = [] {
        AdkURLConnection::setConnectionFactory(
            [](const os::UrlRequest& request, std::shared_ptr<os::UrlConnectionDelegate> delegate) {
                lastLoader = delegate;
                lastConnection = os::UrlConnection::create(request, delegate, false);
                return lastConnection;
            });
        return true;
    }();
    (void)installed;
    if (size == 0)
        return 0;
    // The cache outlives a single input; emptying it here keeps one input's result from depending
    // on earlier ones, while the second fetch below can still find what the first stored.
    AdkURLConnection::clearCache();
    uint8_t control = data[0];
    std::vector<Answer> answers = parseAnswers(fuzz::text(data + 1, size - 1));
    os::Url url = *os::Url::parse("http://127.0.0.1/ad?slotname=s");

    RecordingAdObject adObject;
    AdkAdFetcher fetcher(&adObject);
    for (int fetch = 1; fetch <= 2; ++fetch) {
        // Cleared before each fetch, so that a loader seen afterwards can only come from this one.
        lastLoader.reset();
        lastConnection.reset();
        fetcher.fetchFrom(url, nullptr);
        playAnswers(answers, control, url);
        // The running total must be 1 and then 2, which also catches a late second outcome from
        // the first fetch.
        fuzz::check(adObject.outcomes == fetch, "a fetch without exactly one outcome");
        fuzz::check(!fetcher.isFetching(), "a fetch still running after its outcome");
    }
    // The globals would otherwise hold the last loader and connection after the fetcher and ad
    // object are destroyed.
    lastLoader.reset();
    lastConnection.reset();
    return 0;
}
