/*
 * Drives one load from its request to a single closing call on its delegate, possibly over several
 * transfers. start() joins a loader, sets an idle timer and a deadline, and begins a transfer;
 * deliverEvents() then takes the transfer's recorded events in order. A response head either leads
 * to a new transfer, for a redirect or a credential, or goes to the delegate, followed by the
 * data. Success, failure and cancelling set m_ended and call stop(), which releases the transfer,
 * timers, loader and delegate. Delegate calls can cancel the load, so m_ended is checked again
 * after those that have more work behind them.
 */
#include "os/net/UrlConnection.h"

#include "os/core/Clock.h"
#include "os/core/percent_escape.h"
#include "os/net/HttpCookieStorage.h"
#include "os/net/UrlConnectionLoader.h"
#include "os/net/UrlConnectionTransfer.h"
#include "os/net/curl_support.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <curl/curl.h>

// The connection: its requests, redirects, challenges and what it tells
// its delegate. The transfer of one request (UrlConnectionTransfer) and the
// multi loop on the run loop (UrlConnectionLoader) have files of their own.

namespace os {

namespace {

// Redirects followed for one connection before it fails.
constexpr int MaxRedirects = 16;

Error bodyTooLongError(const Url& url, uint64_t limit)
{
    return urlError(UrlError::DataLengthExceedsMaximum, url.string(), {},
        "The answer is longer than the " + std::to_string(limit) + " bytes its caller takes.");
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307;
}

int effectivePort(const Url& url)
{
    if (url.port())
        return *url.port();
    return lowercasedAscii(url.scheme()) == "https" ? 443 : 80;
}

bool sameOrigin(const Url& a, const Url& b)
{
    return lowercasedAscii(a.scheme()) == lowercasedAscii(b.scheme()) &&
        lowercasedAscii(a.host()) == lowercasedAscii(b.host()) && effectivePort(a) == effectivePort(b);
}

// Whether a redirect from `from` to `to` leaves https for plain http.
bool downgradesToPlainHttp(const Url& from, const Url& to)
{
    return lowercasedAscii(from.scheme()) == "https" && lowercasedAscii(to.scheme()) == "http";
}

// Seconds as a reader writes them: "1 second", "2.5 seconds".
std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return std::string(text) + (seconds == 1 ? " second" : " seconds");
}

// The request body's length when it is known before sending.
std::optional<uint64_t> requestBodyLength(const UrlRequest& request)
{
    // A stream takes precedence over a body in memory. A stream of unknown length gives nullopt,
    // and the deadline then gets no extra time for the upload.
    if (const auto& stream = request.httpBodyStream())
        return stream->length();
    if (request.hasHttpBody())
        return request.httpBody().size();
    return std::nullopt;
}

bool isHttpScheme(const Url& url)
{
    auto scheme = lowercasedAscii(url.scheme());
    return (scheme == "http" || scheme == "https") && url.hasAuthority() && !url.host().empty();
}

}

std::optional<UrlRequest> UrlConnectionDelegate::willSendRequest(
    UrlConnection&, const UrlRequest& proposed, const HttpUrlResponse&)
{
    return proposed;
}

// Offers the proposed credential, such as one from the URL, a single time. After a refusal it goes
// on without, so the 401 answer is delivered instead of the same credential being sent again.
ChallengeAnswer UrlConnectionDelegate::didReceiveAuthenticationChallenge(
    UrlConnection&, const AuthenticationChallenge& challenge)
{
    if (challenge.previousFailureCount == 0 && challenge.proposedCredential)
        return ChallengeAnswer::useCredential(*challenge.proposedCredential);
    return ChallengeAnswer::continueWithoutCredential();
}

UrlConnection::UrlConnection(UrlRequest request, std::shared_ptr<UrlConnectionDelegate> delegate)
    : m_originalRequest(request)
    , m_currentRequest(std::move(request))
    , m_delegate(std::move(delegate))
{
}

// Does its own clean-up because stop() calls shared_from_this(), which no longer works once the
// destructor runs.
UrlConnection::~UrlConnection()
{
    if (m_transfer && m_loader)
        m_loader->remove(*m_transfer);
    if (m_idleTimer)
        m_idleTimer->invalidate();
    if (m_deadlineTimer)
        m_deadlineTimer->invalidate();
}

std::shared_ptr<UrlConnection> UrlConnection::create(
    UrlRequest request, std::shared_ptr<UrlConnectionDelegate> delegate, bool startImmediately)
{
    auto connection = std::shared_ptr<UrlConnection>(new UrlConnection(std::move(request), std::move(delegate)));
    // Starting needs shared_from_this(), so it has to wait until a shared_ptr owns the object and
    // cannot move into the constructor.
    if (startImmediately)
        connection->start();
    return connection;
}

void UrlConnection::setRunLoopModes(RunLoop::Modes modes)
{
    // The loader and the timers are registered in these modes at start, so a later change would
    // not reach them.
    if (m_started || modes.empty())
        return;
    m_modes = std::move(modes);
}

void UrlConnection::start()
{
    // A connection starts once, and one cancelled before its start stays ended.
    if (m_started || m_ended)
        return;
    m_started = true;
    m_loader = m_privateLoader ? Loader::make(m_modes) : Loader::shared(m_modes);
    m_loader->keepActive(shared_from_this());

    double timeout = m_currentRequest.timeoutInterval();
    // Written as a negated comparison so that NaN gets the default too, along with zero and
    // negative values.
    if (!(timeout > 0))
        timeout = UrlRequest::DefaultTimeoutInterval;
    m_lastActivity = now();
    // The timers hold weak references, so they do not keep a connection alive that nobody else
    // holds.
    std::weak_ptr<UrlConnection> weak = shared_from_this();
    m_idleTimer = Timer::create(timeout, true, [weak](Timer&) {
        if (auto connection = weak.lock())
            connection->checkIdleTime();
    });
    m_loader->runLoop()->addTimer(m_idleTimer, m_modes);
    startDeadline(timeout);

    // Failures are reported from the loop, never from inside start().
    if (auto error = beginTransfer(m_currentRequest)) {
        m_loader->runLoop()->perform(
            [self = shared_from_this(), error = std::move(*error)] {
                // The load may have been cancelled between start() and this call; the captured
                // reference keeps the object alive until then.
                if (!self->m_ended)
                    self->fail(error);
            },
            m_modes);
    }
}

void UrlConnection::cancel()
{
    // Setting m_ended before stopping means that no later event or timer reports to the delegate.
    // The delegate is not told of the cancel itself.
    if (m_ended)
        return;
    m_ended = true;
    stop();
}

// Replaces the running transfer, if there is one. m_currentRequest changes only after prepare()
// succeeds, so until then it still describes the previous request. An error is returned, not
// reported, which lets start() put it off and resend() report it at once.
std::optional<Error> UrlConnection::beginTransfer(const UrlRequest& request)
{
    endTransfer();
    const Url& url = request.url();
    if (!isHttpScheme(url))
        return urlError(url.scheme().empty() ? UrlError::BadUrl : UrlError::UnsupportedUrl, url.string());

    auto transfer = std::make_unique<Transfer>(this);
    if (auto error = transfer->prepare(request))
        return error;
    m_transfer = std::move(transfer);
    m_currentRequest = request;
    if (!m_loader->add(*this, *m_transfer)) {
        m_transfer.reset();
        return urlError(UrlError::Unknown, url.string());
    }
    return std::nullopt;
}

void UrlConnection::endTransfer()
{
    if (!m_transfer)
        return;
    // The loader must let go of the transfer before it is destroyed.
    m_loader->remove(*m_transfer);
    m_transfer.reset();
}

// Releases what the load holds; callers set m_ended first. The local reference is needed because
// dropActive() may give up the last other one. The transfer goes before m_loader is cleared, since
// endTransfer() uses the loader.
void UrlConnection::stop()
{
    auto self = shared_from_this();
    endTransfer();
    for (auto* timer : {&m_idleTimer, &m_deadlineTimer}) {
        if (*timer) {
            (*timer)->invalidate();
            *timer = nullptr;
        }
    }
    if (m_loader) {
        m_loader->dropActive(this);
        m_loader = nullptr;
    }
    // Released after any member of it that is running returns (deliverEvents
    // holds its own reference).
    m_delegate = nullptr;
}

// Moves the timer on instead of failing when there was activity since it was set. With a timeout
// of 60 seconds and activity at second 50, the firing at second 60 moves it to second 110.
void UrlConnection::checkIdleTime()
{
    if (m_ended || !m_idleTimer)
        return;
    double timeout = m_idleTimer->interval();
    Date deadline = m_lastActivity.addingSeconds(timeout);
    if (now() < deadline) {
        m_idleTimer->setFireDate(deadline);
        return;
    }
    fail(urlError(UrlError::TimedOut, m_currentRequest.url().string()));
}

// Sets the bound on the whole load. Only the start of a load comes here: resend() leaves the
// deadline running, so redirects and challenges do not renew it. An interval that is not positive
// is replaced by the longer of the idle timeout and the default.
void UrlConnection::startDeadline(double idleTimeout)
{
    const UrlRequest& request = m_currentRequest;
    double seconds = request.deadlineInterval().value_or(UrlRequest::DefaultDeadlineInterval);
    if (!(seconds > 0))
        seconds = std::max(idleTimeout, UrlRequest::DefaultDeadlineInterval);
    m_deadlineSeconds = seconds;
    m_deadline = now().addingSeconds(seconds);
    scheduleDeadlineTimer();
    // Must follow the making of the timer, because extendDeadline() does nothing without one.
    if (auto length = requestBodyLength(request))
        extendDeadline(*length);
}

void UrlConnection::scheduleDeadlineTimer()
{
    std::weak_ptr<UrlConnection> weak = shared_from_this();
    m_deadlineTimer = Timer::create(std::max(0.0, m_deadline.timeIntervalSince(now())), false, [weak](Timer&) {
        if (auto connection = weak.lock())
            connection->deadlinePassed();
    });
    m_loader->runLoop()->addTimer(m_deadlineTimer, m_modes);
}

// Adds the time the bytes take at the minimum rate: 1,000,000 bytes at 1,000 a second add 1,000
// seconds. Called for the request body at the start and for the announced response body, so the
// extensions add up. A rate of 0 is excluded before the division.
void UrlConnection::extendDeadline(uint64_t bytes)
{
    const UrlRequest& request = m_currentRequest;
    if (!request.deadlineScalesWithLength() || request.effectiveMinimumTransferRate() == 0 || bytes == 0 ||
        !m_deadlineTimer)
        return;
    double seconds = double(bytes) / double(request.effectiveMinimumTransferRate());
    m_deadlineSeconds += seconds;
    m_deadline = m_deadline.addingSeconds(seconds);
    m_deadlineTimer->setFireDate(m_deadline);
}

void UrlConnection::deadlinePassed()
{
    if (m_ended)
        return;
    // A clock set back since the timer was made: not yet.
    if (now() < m_deadline) {
        // The timer fires once and does not repeat, so waiting for the rest takes a new one.
        scheduleDeadlineTimer();
        return;
    }
    fail(urlError(UrlError::TimedOut, m_currentRequest.url().string(), {},
        "The load took longer than its deadline of " + secondsText(m_deadlineSeconds) + "."));
}

void UrlConnection::deliverEvents()
{
    // A delegate that runs the run loop inside a callback can bring a nested call here. It returns
    // at once, and the outer loop delivers the remaining events in order.
    if (m_delivering || m_ended)
        return;
    auto self = shared_from_this();
    m_delivering = true;
    // Both conditions are read anew each round, as handling an event may end the load or put
    // another transfer in place.
    while (!m_ended && m_transfer) {
        Transfer* transfer = m_transfer.get();
        if (transfer->events.empty()) {
            if (transfer->refill())
                continue;
            endTransferOnceDelivered(*transfer);
            break;
        }
        // Taken out of the queue before it is handled, because handling it may destroy the
        // transfer together with its queue.
        Transfer::Event event = std::move(transfer->events.front());
        transfer->events.pop_front();
        auto delegate = m_delegate;
        if (auto* sent = std::get_if<Transfer::SentEvent>(&event)) {
            int64_t now = sent->totalSent;
            // Totals of 100 and then 250 are reported as steps of 100 and 150; a total that has
            // not grown is not reported.
            int64_t delta = now - m_reportedSent;
            m_reportedSent = now;
            if (delegate && delta > 0)
                delegate->didSendBodyData(*this, delta, now, sent->totalExpected);
        } else if (auto* head = std::get_if<Transfer::HeadEvent>(&event)) {
            handleResponseHead(head->status, head->headers);
        } else if (auto* data = std::get_if<Transfer::DataEvent>(&event)) {
            if (delegate)
                delegate->didReceiveData(*this, data->bytes);
            // The delegate may have cancelled, which frees the transfer. The old pointer is
            // therefore compared before it is used, and the buffer goes back only to a transfer
            // that is still current.
            if (m_transfer.get() == transfer)
                transfer->delivered(std::move(data->bytes));
        }
    }
    m_delivering = false;
}

// Everything the transfer recorded is delivered: it ends when it stopped
// receiving (the body's limit, a body that cannot be decoded) or libcurl
// ended it.
void UrlConnection::endTransferOnceDelivered(Transfer& transfer)
{
    if (transfer.bodyTooLong)
        fail(bodyTooLongError(m_currentRequest.url(), *transfer.maximumBodyLength));
    else if (transfer.decodingFailed)
        fail(urlError(UrlError::CannotDecodeContentData, m_currentRequest.url().string()));
    else if (transfer.done)
        finishWithCurlResult(
            transfer.done->code, transfer.done->message, transfer.streamFailed ? transfer.stream : nullptr);
}

void UrlConnection::handleResponseHead(int status, const HttpHeaderFields& headers)
{
    HttpUrlResponse response(m_currentRequest.url(), status, headers);
    // Comes before the redirect and challenge branches, so cookies set by those answers are stored
    // too.
    if (m_currentRequest.httpShouldHandleCookies()) {
        HttpCookieStorage::shared().setCookies(
            HttpCookie::cookiesWithResponseHeaderFields(response.allHeaderFields(), response.url(), now()));
    }
    if (isRedirectStatus(status) && followRedirect(response))
        return;
    if (status == 401 && answerChallenge(response))
        return;
    // Only an answer that is handed on gets here. finishWithCurlResult() takes a set m_response as
    // a condition of success.
    m_response = response;
    if (int64_t announced = response.expectedContentLength(); announced > 0) {
        auto limit = m_currentRequest.maximumResponseBodyLength();
        // Time is added only for bytes that will be accepted: 10 MB announced under a limit of 1
        // MB extends the deadline for 1 MB.
        extendDeadline(std::min(uint64_t(announced), limit.value_or(UINT64_MAX)));
    }
    // The local copy keeps the delegate alive during the call, even if it cancels and stop()
    // clears m_delegate.
    if (auto delegate = m_delegate)
        delegate->didReceiveResponse(*this, response);
}

// Returns true when the answer has been dealt with, by a new transfer, a failure or a cancel.
// False lets it go to the delegate as an ordinary response, which happens without a usable
// Location or when the delegate declines the new request.
bool UrlConnection::followRedirect(const HttpUrlResponse& response)
{
    auto locationText = response.valueForHttpHeaderField("Location");
    if (!locationText)
        return false;
    auto location = net_detail::resolveUrl(m_currentRequest.url(), *locationText);
    if (!location)
        return false;
    UrlRequest proposed = proposedRedirect(response, *location);
    auto delegate = m_delegate;
    auto next = delegate ? delegate->willSendRequest(*this, proposed, response) : std::optional<UrlRequest>(proposed);
    if (m_ended)
        return true;
    if (!next)
        return false;
    // What goes next must not leave https (a delegate may keep the scheme
    // by rewriting the request, as the fetcher does).
    if (downgradesToPlainHttp(m_currentRequest.url(), next->url())) {
        fail(urlError(UrlError::InsecureRedirect, next->url().string()));
        return true;
    }
    // The 16th redirect is still followed and the 17th fails. Requests repeated for a challenge do
    // not count.
    if (++m_redirectCount > MaxRedirects) {
        fail(urlError(UrlError::HttpTooManyRedirects, next->url().string()));
        return true;
    }
    resend(*next);
    return true;
}

// Turns a POST answered with 301 or 302, and anything but HEAD answered with 303, into a GET
// without a body. A 307 keeps the method and the body.
UrlRequest UrlConnection::proposedRedirect(const HttpUrlResponse& response, const Url& location) const
{
    UrlRequest proposed = m_currentRequest;
    proposed.setUrl(location);
    int status = response.statusCode();
    const std::string& method = proposed.httpMethod();
    if ((status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST")) {
        proposed.setHttpMethod("GET");
        proposed.removeHttpBody();
        proposed.removeHttpHeaderField("Content-Type");
        proposed.removeHttpHeaderField("Content-Length");
    }
    // Keeps credentials and cookies set for one origin from going to another. A change of scheme
    // or port counts as well as a change of host.
    if (!sameOrigin(m_currentRequest.url(), location)) {
        proposed.removeHttpHeaderField("Authorization");
        proposed.removeHttpHeaderField("Cookie");
    }
    return proposed;
}

// Like followRedirect(), returns true when the answer needs nothing more and false when the 401
// should reach the delegate.
bool UrlConnection::answerChallenge(const HttpUrlResponse& response)
{
    auto realm = net_detail::basicChallengeRealm(response.allHeaderFields());
    if (!realm)
        return false;
    const Url& url = m_currentRequest.url();
    AuthenticationChallenge challenge{{lowercasedAscii(url.host()), effectivePort(url), lowercasedAscii(url.scheme()),
                                          *realm, std::string(AuthenticationMethodHttpBasic)},
        0, std::nullopt, response};
    // Failures are counted per protection space, so another host or realm, perhaps after a
    // redirect, starts again at 0.
    if (challenge.protectionSpace != m_challengeSpace) {
        m_challengeSpace = challenge.protectionSpace;
        m_credentialsSent = 0;
    }
    challenge.previousFailureCount = m_credentialsSent;
    // Once a credential was refused, it is proposed again with a count above 0; before that, a
    // user name in the URL supplies one, with its escapes removed ("a%40b" becomes "a@b").
    if (m_credentialsSent > 0)
        challenge.proposedCredential = m_lastCredential;
    else if (!url.user().empty())
        challenge.proposedCredential =
            UrlCredential{removePercentEscapes(url.user()), removePercentEscapes(url.password())};

    auto delegate = m_delegate;
    // Without a delegate, a temporary one gives the default answer, so a credential in the URL
    // still works.
    ChallengeAnswer answer = delegate ? delegate->didReceiveAuthenticationChallenge(*this, challenge)
                                      : UrlConnectionDelegate().didReceiveAuthenticationChallenge(*this, challenge);
    if (m_ended)
        return true;
    switch (answer.kind) {
    case ChallengeAnswer::Kind::ContinueWithoutCredential:
        return false;
    case ChallengeAnswer::Kind::Cancel:
        fail(urlError(UrlError::UserCancelledAuthentication, url.string()));
        return true;
    case ChallengeAnswer::Kind::UseCredential:
        break;
    }
    ++m_credentialsSent;
    m_lastCredential = answer.credential;
    UrlRequest next = m_currentRequest;
    // "user:pass" becomes "Basic dXNlcjpwYXNz". The field stays on the current request, so
    // redirects within the origin carry it and proposedRedirect() drops it for others.
    next.setValue(
        "Basic " + net_detail::base64(answer.credential.user + ":" + answer.credential.password), "Authorization");
    resend(next);
    return true;
}

void UrlConnection::resend(const UrlRequest& request)
{
    // The new transfer counts its sent bytes from zero, so progress must restart with it.
    m_reportedSent = 0;
    // The bounds are the load's: the request the connection was made with
    // sets them, whatever a redirect or challenge sends.
    UrlRequest bounded = request;
    bounded.setMaximumResponseBodyLength(m_originalRequest.maximumResponseBodyLength());
    bounded.setMinimumTransferRate(m_originalRequest.minimumTransferRate());
    bounded.setDeadlineInterval(m_originalRequest.deadlineInterval());
    bounded.setDeadlineScalesWithLength(m_originalRequest.deadlineScalesWithLength());
    if (auto error = beginTransfer(bounded))
        fail(std::move(*error));
}

// `message` belongs to the transfer that stop() destroys, so it must be read before stop() or
// fail() is called. The caller, deliverEvents(), holds the reference that keeps this object alive
// afterwards.
void UrlConnection::finishWithCurlResult(
    int code, const std::string& message, const std::shared_ptr<InputStream>& failedStream)
{
    if (code == CURLE_OK && m_response) {
        m_ended = true;
        // Copied first, since stop() clears m_delegate.
        auto delegate = m_delegate;
        stop();
        if (delegate)
            delegate->didFinishLoading(*this);
        return;
    }
    // A body stream that failed explains the end better than libcurl's code, so its own error is
    // preferred.
    if (failedStream) {
        if (auto streamError = failedStream->error()) {
            fail(*streamError);
            return;
        }
        fail(urlError(UrlError::RequestBodyStreamExhausted, m_currentRequest.url().string()));
        return;
    }
    // CURLE_OK gets this far only when no response was handed on, which counts as a bad server
    // response.
    UrlError mapped = code == CURLE_OK ? UrlError::BadServerResponse : net_detail::urlErrorForCurlCode(code);
    auto underlying = std::make_shared<const Error>(Error::withMessage(
        "libcurl", code, message.empty() ? std::string(curl_easy_strerror(static_cast<CURLcode>(code))) : message));
    std::string description;
    // libcurl's low-speed check (its other time limits are never reached:
    // the connection's own come first).
    if (code == CURLE_OPERATION_TIMEDOUT && message.starts_with("Operation too slow"))
        description = "The transfer was slower than " +
            std::to_string(m_currentRequest.effectiveMinimumTransferRate()) + " bytes a second for " +
            secondsText(lowSpeedSeconds(m_currentRequest)) + ".";
    fail(urlError(mapped, m_currentRequest.url().string(), std::move(underlying), description));
}

// Only the first ending counts, so a timer and a transfer that both fail produce one report. The
// delegate is copied before stop() clears it and is called last, when the load's resources are
// already released.
void UrlConnection::fail(Error error)
{
    if (m_ended)
        return;
    m_ended = true;
    auto self = shared_from_this();
    auto delegate = m_delegate;
    stop();
    if (delegate)
        delegate->didFailWithError(*this, error);
}

// --- Synchronous loads -----------------------------------------------------

namespace {

// Gathers the answer in memory for a synchronous load. `done` is set by either closing call and
// ends the waiting loop.
class Collector final : public UrlConnectionDelegate {
public:
    explicit Collector(uint64_t limit)
        : m_limit(limit)
    {
    }

    UrlLoadResult result;
    bool done = false;

    void didReceiveResponse(UrlConnection&, const HttpUrlResponse& response) override
    {
        result.response = response;
        result.data.clear();
        result.data.reserve(bodyBufferCapacity(response, m_limit));
    }
    void didReceiveData(UrlConnection&, std::span<const uint8_t> bytes) override
    {
        result.data.insert(result.data.end(), bytes.begin(), bytes.end());
    }
    void didFinishLoading(UrlConnection&) override { done = true; }
    void didFailWithError(UrlConnection&, const Error& error) override
    {
        result.error = error;
        done = true;
    }

private:
    uint64_t m_limit;
};

}

UrlLoadResult UrlConnection::sendSynchronousRequest(const UrlRequest& request)
{
    static std::atomic<uint64_t> counter{0};
    // A mode name of its own, such as "os.net.synchronous.0", keeps the waiting loop from running
    // work registered in other modes. The counter is atomic because several threads may load at
    // once.
    std::string mode = "os.net.synchronous." + std::to_string(counter++);
    UrlRequest limited = request;
    // A limit has to be in place before the collector is made, which reads it to size its buffer.
    if (!limited.maximumResponseBodyLength())
        limited.setMaximumResponseBodyLength(DefaultSynchronousBodyLimit);
    auto collector = std::make_shared<Collector>(*limited.maximumResponseBodyLength());
    // Without a deadline of its own, the request's idle timeout also bounds the whole load: 30
    // seconds of timeout give a 30-second deadline, which body lengths can still extend.
    if (!limited.deadlineInterval() && limited.timeoutInterval() > 0)
        limited.setDeadlineInterval(limited.timeoutInterval());
    auto connection = std::shared_ptr<UrlConnection>(new UrlConnection(std::move(limited), collector));
    // The mode and the private loader must be set before start(), which picks the loader and
    // registers the timers by them.
    connection->m_modes = {mode};
    connection->m_privateLoader = true;
    connection->start();
    auto loop = RunLoop::current();
    // Even a failure to begin is reported through the loop, so it must run in this mode before
    // `done` can become true.
    while (!collector->done)
        loop->runMode(mode, Date::distantFuture(), true);
    return std::move(collector->result);
}

}
