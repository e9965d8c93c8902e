// HtkHTTPFetcher: creation, settings, beginning, authorization, retries,
// stopping and the callbacks. The connection's events are in
// HtkHTTPFetcher_connection.cpp.
#include "clients/fetch/HtkHTTPFetcher.h"

#include "clients/fetch/HtkCookieStorage.h"
#include "clients/fetch/htk_programming_error.h"
#include "os/core/NotificationCenter.h"
#include "os/core/string_format.h"
#include "os/services/background_task.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Settings shared by all fetchers in the process. The mutex guards the other fields; readers take
// a copy under it and use that copy after the lock is released.
struct ClassSettings {
    std::mutex mutex;
    HtkHTTPFetcher::ConnectionFactory connectionFactory;
    HtkHTTPFetcher::BackgroundTasks backgroundTasks;
    bool supportsSentDataCallback = true;
};

// Built on first use, which the language makes thread-safe and which does not depend on the order
// of static initialization.
ClassSettings& classSettings()
{
    static ClassSettings settings;
    return settings;
}

std::shared_ptr<os::UrlConnection> createUrlConnection(
    const os::UrlRequest& request, std::shared_ptr<os::UrlConnectionDelegate> delegate, bool startImmediately)
{
    return os::UrlConnection::create(request, std::move(delegate), startImmediately);
}

HtkHTTPFetcher::BackgroundTasks platformBackgroundTasks()
{
    return {[](std::function<void()> handler) { return os::beginBackgroundTask(std::move(handler)); },
        [](uint64_t identifier) { os::endBackgroundTask(identifier); }};
}

// Only `begin` decides: a replacement without it is ignored as a whole, even when it sets the
// other function.
HtkHTTPFetcher::BackgroundTasks backgroundTasks()
{
    auto& settings = classSettings();
    std::lock_guard lock(settings.mutex);
    return settings.backgroundTasks.begin ? settings.backgroundTasks : platformBackgroundTasks();
}

// Whether the effective method (the override header, else the method) makes
// the request a GET for the fetch history.
std::string effectiveHTTPMethod(const os::UrlRequest& request)
{
    // A header that is present but empty gives an empty method, which beginFetchMayDelay treats as
    // GET.
    if (auto override = request.valueForHttpHeaderField("X-HTTP-Method-Override"))
        return *override;
    return request.httpMethod();
}

}

// --- Creation ---------------------------------------------------------------

HtkHTTPFetcher::HtkHTTPFetcher(std::optional<os::UrlRequest> request)
{
    if (request)
        m_request = std::make_shared<os::UrlRequest>(std::move(*request));
    // Comes after the request is made, because it also writes the cookie flag into that request.
    setCookieStorageMethod(kHtkHTTPFetcherCookieStorageMethodStatic);
}

// Cleans up without callbacks or notifications. stopFetching cannot be used here, since
// shared_from_this fails once the last owner is gone.
HtkHTTPFetcher::~HtkHTTPFetcher()
{
    if (m_connection)
        m_connection->cancel();
    m_download.deleteTemporaryFile();
    m_backgroundTask.end();
}

// The constructor is protected, so std::make_shared cannot reach it. The result must be owned by a
// shared_ptr, because beginning and stopping call shared_from_this.
std::shared_ptr<HtkHTTPFetcher> HtkHTTPFetcher::fetcherWithRequest(const os::UrlRequest& request)
{
    return std::shared_ptr<HtkHTTPFetcher>(new HtkHTTPFetcher(request));
}

std::shared_ptr<HtkHTTPFetcher> HtkHTTPFetcher::fetcherWithURL(const os::Url& url)
{
    return fetcherWithRequest(os::UrlRequest(url));
}

std::shared_ptr<HtkHTTPFetcher> HtkHTTPFetcher::fetcherWithURLString(std::string_view text)
{
    if (auto url = os::Url::parse(text))
        return fetcherWithURL(*url);
    return std::shared_ptr<HtkHTTPFetcher>(new HtkHTTPFetcher(std::nullopt));
}

std::string HtkHTTPFetcher::description() const
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "HtkHTTPFetcher " + std::string(address) + " (" + (m_request ? m_request->url().string() : "(null)") + ")";
}

// --- Settings -----------------------------------------------------------------

void HtkHTTPFetcher::setCookieStorageMethod(int method)
{
    m_cookies.setMethod(method, m_fetchHistory.get());
    if (m_request)
        m_request->setHttpShouldHandleCookies(m_cookies.requestHandlesCookies());
}

void HtkHTTPFetcher::setFetchHistory(std::shared_ptr<HtkHTTPFetchHistoryProtocol> history)
{
    // Stored before the method is set, since setCookieStorageMethod hands the current history to
    // the cookies. Clearing the history changes the method only if it was the history's; a method
    // chosen by the caller stays.
    m_fetchHistory = std::move(history);
    if (m_fetchHistory)
        setCookieStorageMethod(kHtkHTTPFetcherCookieStorageMethodFetchHistory);
    else if (m_cookies.method() == kHtkHTTPFetcherCookieStorageMethodFetchHistory)
        setCookieStorageMethod(kHtkHTTPFetcherCookieStorageMethodStatic);
}

int HtkHTTPFetcher::statusCode() const
{
    return m_response ? m_response->statusCode() : 0;
}

const os::HttpHeaderFields* HtkHTTPFetcher::responseHeaders() const
{
    // Points into m_response, so the pointer is good only until the response is replaced or the
    // fetcher goes away.
    return m_response ? &m_response->allHeaderFields() : nullptr;
}

void HtkHTTPFetcher::setCommentWithFormat(const char* format, ...)
{
    if (!format) {
        m_comment.clear();
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    m_comment = os::formatStringV(format, arguments);
    va_end(arguments);
}

// An empty value removes the key.
void HtkHTTPFetcher::setProperty(const std::string& key, std::any value)
{
    if (!value.has_value()) {
        m_properties.erase(key);
        return;
    }
    m_properties[key] = std::move(value);
}

std::any HtkHTTPFetcher::propertyForKey(const std::string& key) const
{
    auto found = m_properties.find(key);
    return found == m_properties.end() ? std::any() : found->second;
}

void HtkHTTPFetcher::addPropertiesFromDictionary(const std::map<std::string, std::any>& properties)
{
    // Existing keys are overwritten and others kept. An empty value is stored here, not taken as a
    // removal as in setProperty.
    for (const auto& [key, value] : properties)
        m_properties[key] = value;
}

// --- Class-wide settings ------------------------------------------------------

std::shared_ptr<HtkCookieStorage> HtkHTTPFetcher::staticCookieStorage()
{
    return HtkFetcherCookies::staticCookieStorage();
}

void HtkHTTPFetcher::setConnectionFactory(ConnectionFactory factory)
{
    auto& settings = classSettings();
    std::lock_guard lock(settings.mutex);
    settings.connectionFactory = std::move(factory);
}

// Returns a copy, so the factory runs outside the lock and may itself use the class-wide settings.
HtkHTTPFetcher::ConnectionFactory HtkHTTPFetcher::connectionFactory()
{
    auto& settings = classSettings();
    std::lock_guard lock(settings.mutex);
    return settings.connectionFactory ? settings.connectionFactory : ConnectionFactory(createUrlConnection);
}

void HtkHTTPFetcher::setBackgroundTasks(BackgroundTasks tasks)
{
    auto& settings = classSettings();
    std::lock_guard lock(settings.mutex);
    settings.backgroundTasks = std::move(tasks);
}

bool HtkHTTPFetcher::doesSupportSentDataCallback()
{
    auto& settings = classSettings();
    std::lock_guard lock(settings.mutex);
    return settings.supportsSentDataCallback;
}

void HtkHTTPFetcher::setSupportsSentDataCallbackForTesting(bool supports)
{
    auto& settings = classSettings();
    std::lock_guard lock(settings.mutex);
    settings.supportsSentDataCallback = supports;
}

// --- Beginning ------------------------------------------------------------------

bool HtkHTTPFetcher::beginFetchWithDelegate(std::shared_ptr<void> delegate, FinishedSelector finishedSelector)
{
    // Stored before beginning, because a fetch that fails at once reports through these callbacks
    // before this method returns.
    m_callbacks.delegate = std::move(delegate);
    m_callbacks.finishedSelector = std::move(finishedSelector);
    return beginFetchMayDelay(true, true);
}

bool HtkHTTPFetcher::beginFetchWithCompletionHandler(CompletionHandler handler)
{
    // Keeps a delegate set earlier but clears the finished selector. The call goes through the
    // virtual method, so a subclass that overrides beginFetchWithDelegate sees this way of
    // beginning too.
    m_callbacks.completionBlock = std::move(handler);
    return beginFetchWithDelegate(m_callbacks.delegate, nullptr);
}

// May run several times for one fetch, each time from the top: first with (true, true), again with
// (false, true) when the service takes the fetcher from its queue, and with (false, false) once
// the authorizer is done. The steps before the two early returns must therefore bear repeating.
bool HtkHTTPFetcher::beginFetchMayDelay(bool mayDelay, bool mayAuthorize)
{
    auto self = shared_from_this();
    if (m_connection)
        return failToBeginFetchWithError(nullptr);
    if (!m_request) {
        HTK_PROGRAMMING_ERROR("beginFetchWithDelegate requires a request");
        return failToBeginFetchWithError(nullptr);
    }
    // A retry or a second begin must not append to the body of the fetch before it.
    m_download.forgetBody();

    // False from the service means it has queued the fetcher and will begin it later, so the
    // caller is told that the fetch is under way.
    if (mayDelay && m_serviceBinding.service() && !m_serviceBinding.service()->fetcherShouldBeginFetching(self))
        return true;

    std::string effectiveMethod = effectiveHTTPMethod(*m_request);
    bool isGet = effectiveMethod.empty() || effectiveMethod == "GET";
    if (m_postData || m_postStream) {
        // Only a GET is turned into a POST; a PUT, or a request whose override header says PATCH,
        // keeps its method. With both kinds of body set, the data wins over the stream.
        if (isGet)
            m_request->setHttpMethod("POST");
        if (m_postData) {
            m_request->setHttpBody(m_postData);
        } else {
            setupStreamLogging();
            m_request->setHttpBodyStream(m_postStream);
        }
        isGet = false;
    }

    // The authorizer sees the method and body in place, but not yet what the history and cookies
    // add below. After its answer `mayAuthorize` is false, so a request it still calls
    // unauthorized is sent and does not loop back here.
    if (mayAuthorize && m_authorizer && !m_authorizer->isAuthorizedRequest(*m_request))
        return authorizeRequest();

    if (m_fetchHistory)
        m_fetchHistory->updateRequest(*m_request, isGet);
    // Settled per begin, since it depends on the method: unless the caller set a maximum, a GET
    // without a body gets 60 s, and the same request with post data gets 600 s.
    m_retry.settleMaxRetryInterval(isGet || effectiveMethod == "HEAD");

    // Set again here because the request may have been replaced through setMutableRequest after
    // the method was chosen.
    m_request->setHttpShouldHandleCookies(m_cookies.requestHandlesCookies());
    m_cookies.addCookiesToRequest(*m_request);

    if (!m_download.path().empty()) {
        os::Error error;
        if (!m_download.prepareTemporaryFile(&error))
            return failToBeginFetchWithError(&error);
    }

    // Must be cleared for the new connection: left true from an earlier fetch, it would keep
    // stopFetching from cancelling this one.
    m_hasConnectionEnded = false;
    m_connection = createConnection();
    if (!m_connection) {
        HTK_PROGRAMMING_ERROR("beginFetchWithDelegate could not create a connection");
        return failToBeginFetchWithError(nullptr);
    }
    m_download.startBuffer();

    beginBackgroundTaskIfAsked();
    // Set before posting, so that an observer that stops the fetcher while handling the started
    // notification still causes the matching stopped one.
    m_isStopNotificationNeeded = true;
    postNotification(kHtkHTTPFetcherStartedNotification);
    return true;
}

// Ends a fetch that never got going. The callbacks are called before they are released, and the
// service hears of the end after that. A null `error` becomes -1 in the fetcher's domain. The
// result is false in every case, so callers can return it directly.
bool HtkHTTPFetcher::failToBeginFetchWithError(const os::Error* error)
{
    auto self = shared_from_this();
    os::Error failure = error ? *error : os::Error(std::string(kHtkHTTPFetcherErrorDomain), -1);
    invokeFetchCallbacks(nullptr, &failure);
    releaseCallbacks();
    if (m_serviceBinding.service())
        m_serviceBinding.service()->fetcherDidStop(self);
    m_authorizer = nullptr;
    m_download.deleteTemporaryFile();
    return false;
}

// --- Authorization ------------------------------------------------------------

bool HtkHTTPFetcher::authorizeRequest()
{
    // The authorizer keeps the fetcher until it answers, as a connection does.
    auto authorizer = m_authorizer;
    // The local copy keeps the authorizer alive through its own call: if it answers at once with
    // an error, failToBeginFetchWithError clears m_authorizer while this call is still running.
    authorizer->authorizeRequest(m_request,
        [self = shared_from_this()](HtkFetcherAuthorizationProtocol&, const std::shared_ptr<os::UrlRequest>&,
            const os::Error* error) { self->authorizerFinished(error); });
    return true;
}

void HtkHTTPFetcher::authorizerFinished(const os::Error* error)
{
    if (error) {
        failToBeginFetchWithError(error);
        return;
    }
    // Neither the queue nor the authorizer is asked again; both have had their turn.
    beginFetchMayDelay(false, false);
}

// --- Stopping -------------------------------------------------------------------

void HtkHTTPFetcher::stopFetching()
{
    stopFetchReleasingCallbacks(true);
}

// The common way down for stopping, expiry and retries. With false, the callbacks and the
// authorizer stay, because a retry needs both to begin again; the connection, timer, temporary
// file and background task go in either case.
void HtkHTTPFetcher::stopFetchReleasingCallbacks(bool shouldReleaseCallbacks)
{
    auto self = shared_from_this();
    m_retry.destroyRetryTimer();
    // Moving the pointer out leaves m_connection null before the cancel, so code reached from here
    // on sees no connection and may begin again.
    if (auto connection = std::move(m_connection)) {
        if (!m_hasConnectionEnded)
            connection->cancel();
    }
    postStoppedNotificationIfNeeded();
    // Only this fetcher's own authorization: others may wait on the same
    // authorizer.
    if (m_authorizer && m_request)
        m_authorizer->stopAuthorizationForRequest(*m_request);
    if (shouldReleaseCallbacks) {
        releaseCallbacks();
        m_authorizer = nullptr;
    }
    if (m_serviceBinding.service())
        m_serviceBinding.service()->fetcherDidStop(self);
    m_download.deleteTemporaryFile();
    m_backgroundTask.end();
}

bool HtkHTTPFetcher::isFetching()
{
    if (m_connection || m_retry.hasRetryTimer())
        return true;
    if (m_authorizer && m_request && m_authorizer->isAuthorizingRequest(*m_request))
        return true;
    // Asked last: a fetcher waiting in the service's queue has no connection or timer yet.
    return m_serviceBinding.service() && m_serviceBinding.service()->isDelayingFetcher(shared_from_this());
}

void HtkHTTPFetcher::waitForCompletionWithTimeout(double seconds)
{
    auto self = shared_from_this();
    // Both halves are needed. While a retry waits or the authorizer works, there is no running
    // connection but the callbacks are still held, so the wait goes on. A fetcher that keeps its
    // callbacks after completion holds the wait until they are released or the time is up.
    os::RunLoop::current()->runUntilCondition(
        [&] { return (!m_connection || m_hasConnectionEnded) && m_callbacks.isReleased(); }, seconds);
}

// --- Callbacks --------------------------------------------------------------------

void HtkHTTPFetcher::invokeFetchCallbacks(const Data& data, const os::Error* error)
{
    // A callback may drop the caller's last reference; this one keeps the fetcher alive until the
    // call returns.
    auto self = shared_from_this();
    m_callbacks.invokeFinished(*this, data, error);
}

void HtkHTTPFetcher::postNotification(std::string_view name)
{
    os::NotificationCenter::defaultCenter().post(std::string(name), this);
}

// Pairs each started notification with one stopped notification. The flag is cleared before
// posting, so an observer that calls stopFetching does not cause a second one, and a fetch that
// never started posts none.
void HtkHTTPFetcher::postStoppedNotificationIfNeeded()
{
    if (!m_isStopNotificationNeeded)
        return;
    m_isStopNotificationNeeded = false;
    postNotification(kHtkHTTPFetcherStoppedNotification);
}

// --- Background task ------------------------------------------------------------

void HtkHTTPFetcher::beginBackgroundTaskIfAsked()
{
    m_backgroundTask.forget();
    if (!m_shouldFetchInBackground)
        return;
    // The handler holds the fetcher weakly, so an open background task does not keep it alive. The
    // thread is recorded now because the expiry may be reported on another one, while the
    // fetcher's state belongs to the thread that began it.
    std::weak_ptr<HtkHTTPFetcher> weak = shared_from_this();
    auto fetchThread = os::Thread::current();
    m_backgroundTask.begin(backgroundTasks(), [weak, fetchThread] {
        os::performOnThread(
            fetchThread,
            [weak] {
                if (auto fetcher = weak.lock())
                    fetcher->backgroundFetchExpired();
            },
            true);
    });
}

void HtkHTTPFetcher::backgroundFetchExpired()
{
    // The expiry has to change threads, and the fetch may have ended meanwhile; its task is then
    // closed and nothing is reported.
    if (!m_backgroundTask.isOpen())
        return;
    auto self = shared_from_this();
    os::Error error(std::string(kHtkHTTPFetcherErrorDomain), kHtkHTTPFetcherErrorBackgroundExpiration);
    // The callbacks hear of the expiry first, as nothing is left to call once they are released.
    invokeFetchCallbacks(nullptr, &error);
    stopFetchReleasingCallbacks(false);
    releaseCallbacks();
    m_authorizer = nullptr;
}

// --- Retries --------------------------------------------------------------------

bool HtkHTTPFetcher::shouldRetryNowForStatus(int status, const os::Error* error)
{
    // A 401 earns one forced retry when the authorizer agrees to refresh its token; no answer from
    // it counts as a refusal. The attempt is marked only after it agrees, and the cheap checks
    // come first so that primeForRefresh is not called for other statuses.
    bool forcedRefresh = false;
    if (m_authorizer && status == 401 && !m_retry.hasAttemptedAuthRefresh() &&
        m_authorizer->primeForRefresh().value_or(false)) {
        m_retry.markAuthRefreshAttempted();
        forcedRefresh = true;
    }
    // A forced refresh skips this check, so it works even when retries are off or their intervals
    // are used up.
    if (!forcedRefresh && !m_retry.isBackoffPossible())
        return false;

    os::Error failure = error ? *error : statusError(status);
    // The fetcher only proposes an answer; the caller's retry callback gets it with the error and
    // can turn it either way. Without an error from the connection, one is built from the status,
    // such as 503.
    bool willRetry = m_callbacks.askRetry(*this, forcedRefresh || HtkFetcherRetry::isRetryError(failure), failure);
    // The timer's handler owns the fetcher, which therefore survives the delay even if the caller
    // has let go of it.
    if (willRetry)
        m_retry.beginRetryTimer([self = shared_from_this()] { self->retryTimerFired(); });
    return willRetry;
}

void HtkHTTPFetcher::retryTimerFired()
{
    m_retry.destroyRetryTimer();
    retryFetch();
}

void HtkHTTPFetcher::retryFetch()
{
    auto self = shared_from_this();
    // Counted before the new begin, so the retried fetch already sees the raised count.
    m_retry.countRetry();
    // False keeps the callbacks that the next line passes back in; the completion handler stays in
    // m_callbacks untouched. Beginning this way also asks the service and the authorizer again, so
    // a retry can be queued or wait for a new token.
    stopFetchReleasingCallbacks(false);
    beginFetchWithDelegate(m_callbacks.delegate, m_callbacks.finishedSelector);
}
