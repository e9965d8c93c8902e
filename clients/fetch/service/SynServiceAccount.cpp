/*
 * Turns operations into recorded calls that run at once or after an account sign-in, and replays a
 * refused call when allowed. fetchAuthenticatedObjectWithURL records the call with its ticket; a
 * call that lacks a token joins the waiting list kept in the sign-in fetcher's properties.
 * m_pendingAuthFetcher marks the sign-in that new calls may join and whose token the service
 * keeps. The sign-in's answer releases the list, either running the calls with the new token or
 * failing them with one error. A refused call comes back through objectFetcherFinished, which may
 * send it to sign-in again.
 */
#include "clients/fetch/service/SynServiceAccount.h"
#include "clients/fetch/service/syn_fetcher_properties.h"

#include "clients/feed/SynUtilities.h"
#include "clients/fetch/htk_programming_error.h"
#include "clients/fetch/service/SynAuthenticationFetcher.h"

namespace {

// Null and empty text both count as not set, so a token stored as "" does not sign a request.
bool isEmpty(const std::optional<std::string>& text)
{
    return !text || text->empty();
}

// Gives null for another ticket type. The sign-in path uses the result unchecked, which relies on
// makeTicket supplying SynServiceTicket objects.
SynServiceTicket* accountTicket(const std::shared_ptr<SynServiceTicketBase>& ticket)
{
    return dynamic_cast<SynServiceTicket*>(ticket.get());
}

}

// shared_from_this needs a service already owned by a shared_ptr, so this must not run from a
// constructor.
std::shared_ptr<SynServiceTicketBase> SynServiceAccount::makeTicket()
{
    return SynServiceTicket::ticketForService(std::static_pointer_cast<SynServiceAccount>(shared_from_this()));
}

// --- Requests ---

os::UrlRequest SynServiceAccount::requestForURL(const os::Url& url, const std::optional<std::string>& ETag,
    const std::optional<std::string>& httpMethod, SynServiceTicketBase* ticket)
{
    auto request = SynServiceBase::requestForURL(url, ETag, httpMethod, ticket);
    // With the override on, a PUT leaves as a POST carrying "X-HTTP-Method-Override: PUT". A null
    // method and POST itself stay as the base built them.
    if (m_shouldUseMethodOverrideHeader && !isEmpty(httpMethod) && *httpMethod != "POST") {
        request.setValue(*httpMethod, "X-HTTP-Method-Override");
        request.setHttpMethod("POST");
    }
    const auto* signedTicket = dynamic_cast<SynServiceTicket*>(ticket);
    // For an account ticket only its own token counts, even when that is empty; m_authToken serves
    // for a null ticket or another type. An empty choice falls through to the AuthSub token.
    const auto& token = signedTicket ? signedTicket->authToken() : m_authToken;
    if (!isEmpty(token))
        request.setValue("ProviderLogin auth=" + *token, "Authorization");
    else if (!isEmpty(m_authSubToken))
        request.setValue("AuthSub token=" + *m_authSubToken, "Authorization");
    return request;
}

// --- Recorded calls ---

std::shared_ptr<SynServiceTicketBase> SynServiceAccount::fetchAuthenticatedObjectWithURL(SynServiceFetchCall call)
{
    auto ticket = makeTicket();
    if (call.objectToPost)
        ticket->setPostedObject(call.objectToPost);
    // The ticket is part of the recorded call, so a deferred or replayed call reports on the same
    // ticket the caller holds.
    call.ticket = ticket;
    // The recorded call must not hold a retry reference to itself, or its shared_ptr would keep it
    // alive for good; run() sets the reference on a copy.
    call.retryInvocation.reset();
    auto recorded = std::make_shared<RecordedCall>(RecordedCall{.call = std::move(call)});

    // Without an account name there is nothing to sign in with: the call runs with allowsReplay
    // false, and a refusal is handled by the base class.
    if (isEmpty(username()))
        return run(recorded);
    // A deferred call keeps allowsReplay false. It will run with a fresh token, so a refusal after
    // that does not start another sign-in.
    if (isEmpty(accountTicket(ticket)->authToken()) && isEmpty(m_authSubToken))
        return deferUntilAuthenticationForInvocation(recorded);
    // The token in use was obtained earlier and may no longer be accepted, so one refusal may be
    // answered by a new sign-in.
    recorded->allowsReplay = true;
    return run(recorded);
}

std::shared_ptr<SynServiceTicketBase> SynServiceAccount::run(const std::shared_ptr<RecordedCall>& recorded)
{
    SynServiceFetchCall call = recorded->call;
    if (recorded->allowsReplay)
        call.retryInvocation = recorded;
    return fetchObjectWithURL(std::move(call));
}

std::shared_ptr<SynServiceTicketBase> SynServiceAccount::deferUntilAuthenticationForInvocation(
    const std::shared_ptr<RecordedCall>& recorded)
{
    // Calls issued before the answer arrives share one sign-in: of three, the first starts the
    // fetcher and the other two are appended to its list.
    if (!m_pendingAuthFetcher)
        return authenticateThenInvoke(recorded);
    // waitingCalls hands out the fetcher's own list, not a copy, so the answer handlers see this
    // addition.
    waitingCalls(*m_pendingAuthFetcher)->push_back(recorded);
    const auto& ticket = recorded->call.ticket;
    accountTicket(ticket)->setAuthFetcher(m_pendingAuthFetcher);
    ticket->setCurrentFetcher(m_pendingAuthFetcher);
    return ticket;
}

std::shared_ptr<SynServiceTicketBase> SynServiceAccount::authenticateThenInvoke(
    const std::shared_ptr<RecordedCall>& recorded)
{
    const auto& ticket = recorded->call.ticket;
    auto fetcher = authenticationFetcher();
    // The callbacks have already run with the error when null is returned, so a caller must not
    // report the failure again.
    if (!fetcher) {
        failCall(*recorded, cannotCreateAuthFetcherError());
        return nullptr;
    }
    // The list starts with this call; its type must stay the one waitingCalls reads back.
    fetcher->setProperty("_invocations", std::make_shared<Waiting>(Waiting{recorded}));
    fetcher->setProperty("_ticket", ticket);
    // Whether the sign-in asks about retries is settled by the call that starts it; calls that
    // join later do not install the handler.
    if (ticket->retrySelector()) {
        fetcher->setRetrySelector(
            [weakSelf = weak_from_this()](HtkHTTPFetcher& fetcher, bool willRetry, const os::Error& error) {
                auto self = std::static_pointer_cast<SynServiceAccount>(weakSelf.lock());
                return self ? self->authFetcherWillRetry(fetcher, willRetry, error) : willRetry;
            });
    }
    accountTicket(ticket)->setAuthFetcher(fetcher);
    ticket->setCurrentFetcher(fetcher);
    // Set before the fetch begins, because authFetcherFinished keeps the token for the service
    // only when the fetcher is the pending one.
    m_pendingAuthFetcher = fetcher;
    fetcher->setComment("API authentication");
    // The callback captures the service weakly and does nothing once the service is gone.
    fetcher->beginFetchWithDelegate(shared_from_this(),
        [weakSelf = weak_from_this()](
            HtkHTTPFetcher& fetcher, const HtkHTTPFetcher::Data& data, const os::Error* error) {
            if (auto self = std::static_pointer_cast<SynServiceAccount>(weakSelf.lock()))
                self->authFetcherFinished(fetcher, data, error);
        });
    return ticket;
}

// Builds and configures a sign-in fetcher without starting it or touching m_pendingAuthFetcher;
// both the shared and the stand-alone sign-in use it. Null means that none could be made.
std::shared_ptr<HtkHTTPFetcher> SynServiceAccount::authenticationFetcher()
{
    const auto secret = password();
    std::string source = userAgent().value_or("");
    if (source.empty())
        source = defaultApplicationIdentifier();
    SynAuthenticationFetcher::Pairs extra;
    // Both captcha parts are needed; a token without an answer, or the reverse, is left out of the
    // request.
    if (!isEmpty(m_captchaToken) && !isEmpty(m_captchaAnswer))
        extra = {{"logintoken", *m_captchaToken}, {"logincaptcha", *m_captchaAnswer}};
    auto fetcher = SynAuthenticationFetcher::authTokenFetcherWithUsername(username().value_or(""), secret.value_or(""),
        serviceID().value_or(""), source, signInDomain(), accountType(), extra, customAuthenticationRequestHeaders());
    if (!fetcher)
        return nullptr;
    // The sign-in follows the service's own run loop, history and retry settings, like its other
    // fetches.
    fetcher->setRunLoopModes(runLoopModes());
    fetcher->setFetchHistory(fetcherService()->fetchHistory());
    fetcher->setRetryEnabled(isServiceRetryEnabled());
    fetcher->setMaxRetryInterval(serviceMaxRetryInterval());
    return fetcher;
}

// Returns the live list when the fetcher has one. Otherwise the result is a new empty list not
// attached to the fetcher, so additions to it would be lost.
std::shared_ptr<SynServiceAccount::Waiting> SynServiceAccount::waitingCalls(const HtkHTTPFetcher& fetcher)
{
    auto waiting = fetcherProperty<std::shared_ptr<Waiting>>(fetcher, "_invocations");
    return waiting ? waiting : std::make_shared<Waiting>();
}

void SynServiceAccount::failCall(const RecordedCall& recorded, const os::Error& error)
{
    const auto& call = recorded.call;
    auto& ticket = *call.ticket;
    // The callbacks get the error as an argument; the ticket's own error and state are set only
    // after they return.
    invokeCallback(call.finishedSelector, call.delegate, ticket, nullptr, &error);
    if (call.completionHandler)
        call.completionHandler(ticket, nullptr, &error);
    // The ticket gets its own copy, since the error passed in may be a local of the caller.
    ticket.setFetchError(std::make_shared<const os::Error>(error));
    ticket.setHasCalledCallback(true);
    ticket.setCurrentFetcher(nullptr);
}

// --- The sign-in's answer ---

void SynServiceAccount::authFetcherFinished(
    HtkHTTPFetcher& fetcher, const HtkHTTPFetcher::Data& data, const os::Error* error)
{
    if (error) {
        authFetcherFailed(fetcher, *error, data);
        return;
    }
    const auto answer = data ? SynUtilities::dictionaryWithResponseData(*data) : std::nullopt;
    const os::Value* auth = answer ? answer->get("Auth") : nullptr;
    // Missing data, an unreadable answer, no "Auth" field and a non-text field all end as an empty
    // token, handled below as a refusal.
    const std::string token = auth && auth->isString() ? auth->asString() : std::string();
    // A fetcher that is no longer pending still serves its waiting calls, but its token does not
    // become the service's.
    if (m_pendingAuthFetcher.get() == &fetcher) {
        m_authToken = token;
        m_pendingAuthFetcher.reset();
    }
    if (token.empty()) {
        os::Dictionary info;
        info.set(std::string(kHtkHTTPFetcherStatusDataKey), data ? os::Value(*data) : os::Value());
        // Using the status domain with 403 makes authFetcherFailed treat an answer without a token
        // like a sign-in refused by HTTP status.
        authFetcherFailed(fetcher, os::Error(std::string(kHtkHTTPFetcherStatusDomain), 403, info), data);
        return;
    }
    const auto waiting = waitingCalls(fetcher);
    // Cleared before the loop, so a callback that stops another ticket cannot erase from the list
    // being walked; the local pointer keeps the list alive.
    fetcher.setProperties({});
    for (const auto& recorded : *waiting) {
        auto* ticket = accountTicket(recorded->call.ticket);
        ticket->setCurrentFetcher(nullptr);
        ticket->setAuthFetcher(nullptr);
        // The token must be on the ticket before run(), because requestForURL reads it from there.
        ticket->setAuthToken(token);
        run(recorded);
    }
}

void SynServiceAccount::authFetcherFailed(
    HtkHTTPFetcher& fetcher, const os::Error& fetcherError, const HtkHTTPFetcher::Data& data)
{
    // After an answer without a token the pending fetcher is already reset, so this is skipped and
    // m_authToken stays an empty string.
    if (m_pendingAuthFetcher.get() == &fetcher) {
        m_authToken.reset();
        m_pendingAuthFetcher.reset();
    }
    // HTTP status failures become service errors with the answer's fields; other errors, such as a
    // lost connection, pass through unchanged.
    const os::Error error = fetcherError.domain == kHtkHTTPFetcherStatusDomain
        ? errorForAuthFetcherStatus(fetcherError.code, data)
        : fetcherError;
    const auto waiting = waitingCalls(fetcher);
    fetcher.setProperties({});
    for (const auto& recorded : *waiting) {
        accountTicket(recorded->call.ticket)->setAuthFetcher(nullptr);
        failCall(*recorded, error);
    }
}

bool SynServiceAccount::authFetcherWillRetry(HtkHTTPFetcher& fetcher, bool willRetry, const os::Error& error)
{
    // The first waiting call with a retry selector decides for the whole sign-in; if its delegate
    // is null, the fetcher's own decision stands.
    for (const auto& recorded : *waitingCalls(fetcher)) {
        const auto& ticket = recorded->call.ticket;
        if (!ticket->retrySelector())
            continue;
        if (!recorded->call.delegate)
            return willRetry;
        return ticket->retrySelector()(*ticket, willRetry, error);
    }
    return willRetry;
}

// An empty answer gives an error with only the status code. An unreadable one counts as an empty
// dictionary, so the lookups below find nothing.
os::Error SynServiceAccount::errorForAuthFetcherStatus(int64_t status, const HtkHTTPFetcher::Data& data) const
{
    os::Error error(std::string(kSynServiceErrorDomain), status);
    if (!data || data->empty())
        return error;
    auto info = SynUtilities::dictionaryWithResponseData(*data).value_or(os::Dictionary());
    auto text = [&info](std::string_view key) -> std::string {
        const os::Value* value = info.get(key);
        return value && value->isString() ? value->asString() : std::string();
    };
    const std::string captcha = text("CaptchaUrl");
    if (!captcha.empty()) {
        const bool absolute = captcha.starts_with("http:") || captcha.starts_with("https:");
        info.set(std::string(kSynServiceCaptchaFullURLKey),
            absolute ? captcha : "https://" + signInDomain() + "/accounts/" + captcha);
    }
    if (!info.contains(kSynServiceErrorKey) && info.contains("Error"))
        info.set(std::string(kSynServiceErrorKey), text("Error"));
    if (info.contains("Info"))
        info.set(std::string(kSynServiceFailureReasonKey), text("Info"));
    error.userInfo = std::move(info);
    return error;
}

os::Error SynServiceAccount::cannotCreateAuthFetcherError() const
{
    os::Dictionary info;
    info.set(std::string(kSynServiceErrorKey), "empty username/password");
    return os::Error(std::string(kSynServiceErrorDomain), kSynServiceErrorCannotCreateAuthFetcher, info);
}

// --- Replay after a refusal ---

void SynServiceAccount::objectFetcherFinished(
    HtkHTTPFetcher& fetcher, const HtkHTTPFetcher::Data& data, const os::Error* error)
{
    // The domain matters as well as the code: a 401 from another error domain is not a refusal by
    // the server.
    const bool refused =
        error && (error->code == 401 || error->code == 403) && error->domain == kHtkHTTPFetcherStatusDomain;
    auto recorded = refused ? fetcherProperty<std::shared_ptr<RecordedCall>>(fetcher, "_retryInvocation") : nullptr;
    if (!recorded || !recorded->allowsReplay) {
        SynServiceBase::objectFetcherFinished(fetcher, data, error);
        return;
    }
    auto* ticket = accountTicket(recorded->call.ticket);
    // The refused token is dropped from the ticket, so it cannot sign this call again.
    ticket->setAuthToken(std::nullopt);
    // Cleared before the replay, so a second refusal goes to the base class instead of looping
    // through sign-ins.
    recorded->allowsReplay = false;
    // If the credentials changed after the ticket was stamped, the refusal is reported rather than
    // replaying the call under another account.
    if (m_credentialDate != ticket->credentialDate()) {
        SynServiceBase::objectFetcherFinished(fetcher, data, error);
        return;
    }
    fetcher.setProperties({});
    deferUntilAuthenticationForInvocation(recorded);
}

// --- Credentials and settings ---

void SynServiceAccount::setUserCredentialsWithUsername(
    const std::optional<std::string>& newUsername, const std::optional<std::string>& newPassword)
{
    // Setting the same name and password again changes nothing here, so the tokens and a running
    // sign-in survive.
    if (newUsername != username() || newPassword != password()) {
        m_authToken.reset();
        m_authSubToken.reset();
        clearResponseDataCache();
        // The running sign-in belongs to the old credentials; resetting the pointer makes the next
        // call that needs a token start a new one.
        if (m_pendingAuthFetcher)
            m_pendingAuthFetcher->stopFetching();
        m_pendingAuthFetcher.reset();
        m_credentialDate = os::Date::now();
        if (!isEmpty(newUsername))
            setAuthorizer(nullptr);
    }
    SynServiceBase::setUserCredentialsWithUsername(newUsername, newPassword);
}

void SynServiceAccount::setCaptchaToken(std::optional<std::string> token, std::optional<std::string> answer)
{
    // Both values go with later sign-ins until they are set again; passing null for either leaves
    // the captcha out.
    m_captchaToken = std::move(token);
    m_captchaAnswer = std::move(answer);
}

std::string SynServiceAccount::accountType() const
{
    return m_accountType.value_or(std::string(SynAuthenticationFetcher::DefaultAccountType));
}

std::string SynServiceAccount::signInDomain() const
{
    // Only null selects the default; a domain set to empty text is returned as it is.
    return m_signInDomain.value_or(defaultSignInDomain());
}

std::optional<std::string> SynServiceAccount::serviceID() const
{
    if (m_serviceID)
        return m_serviceID;
    if (auto identifier = defaultServiceID())
        return identifier;
    HTK_PROGRAMMING_ERROR("SynServiceAccount should have a serviceID");
    return std::nullopt;
}

// --- Stand-alone sign-in and leaving a sign-in ---

std::shared_ptr<SynServiceTicket> SynServiceAccount::authenticateWithDelegate(
    std::shared_ptr<void> delegate, AuthenticateSelector didAuthenticateSelector)
{
    // This fetcher is not made the pending one, so operations issued meanwhile do not wait for it
    // and may start their own sign-in.
    auto fetcher = authenticationFetcher();
    if (!fetcher) {
        const auto error = cannotCreateAuthFetcherError();
        if (didAuthenticateSelector && delegate)
            didAuthenticateSelector(nullptr, &error);
        return nullptr;
    }
    auto ticket = std::static_pointer_cast<SynServiceTicket>(makeTicket());
    ticket->setAuthFetcher(fetcher);
    fetcher->setProperty("_delegate", delegate);
    fetcher->setProperty("_sel", didAuthenticateSelector);
    // Converted to the base pointer type because standaloneAuthFetcherFinished reads the property
    // back as that type.
    fetcher->setProperty("_ticket", std::shared_ptr<SynServiceTicketBase>(ticket));
    fetcher->setComment("API authentication");
    const bool started = fetcher->beginFetchWithDelegate(shared_from_this(),
        [weakSelf = weak_from_this()](
            HtkHTTPFetcher& fetcher, const HtkHTTPFetcher::Data& data, const os::Error* error) {
            if (auto self = std::static_pointer_cast<SynServiceAccount>(weakSelf.lock()))
                self->standaloneAuthFetcherFinished(fetcher, data, error);
        });
    return started ? ticket : nullptr;
}

void SynServiceAccount::standaloneAuthFetcherFinished(
    HtkHTTPFetcher& fetcher, const HtkHTTPFetcher::Data& data, const os::Error* fetcherError)
{
    const auto delegate = fetcherProperty<std::shared_ptr<void>>(fetcher, "_delegate");
    const auto selector = fetcherProperty<AuthenticateSelector>(fetcher, "_sel");
    auto ticket = std::dynamic_pointer_cast<SynServiceTicket>(
        fetcherProperty<std::shared_ptr<SynServiceTicketBase>>(fetcher, "_ticket"));
    // The values were taken out above; clearing the properties ends the fetcher's hold on the
    // ticket and the delegate.
    fetcher.setProperties({});
    if (!ticket)
        return;

    std::optional<os::Error> error;
    if (fetcherError) {
        error = fetcherError->domain == kHtkHTTPFetcherStatusDomain
            ? errorForAuthFetcherStatus(fetcherError->code, data)
            : *fetcherError;
    } else {
        const auto answer = data ? SynUtilities::dictionaryWithResponseData(*data) : std::nullopt;
        const os::Value* auth = answer ? answer->get("Auth") : nullptr;
        const std::string token = auth && auth->isString() ? auth->asString() : std::string();
        // A stand-alone sign-in also supplies the service's token, replacing the one held before.
        m_authToken = token;
        ticket->setAuthToken(token);
        if (token.empty())
            error = errorForAuthFetcherStatus(403, data);
    }
    ticket->setAuthFetcher(nullptr);
    if (selector && delegate)
        selector(ticket.get(), error ? &*error : nullptr);
}

void SynServiceAccount::stopAuthenticationForTicket(SynServiceTicket& ticket)
{
    auto fetcher = ticket.authFetcher();
    if (!fetcher)
        return;
    // A stand-alone sign-in has no waiting list, so the list here is empty and the fetcher is
    // stopped at once.
    auto waiting = waitingCalls(*fetcher);
    const auto mine = std::find_if(waiting->begin(), waiting->end(),
        [&ticket](const auto& recorded) { return recorded->call.ticket.get() == &ticket; });
    if (mine != waiting->end())
        waiting->erase(mine);
    // With two calls waiting, stopping one leaves the sign-in running for the other; stopping the
    // second ends it.
    if (waiting->empty()) {
        fetcher->stopFetching();
        fetcher->setProperty("_invocations", std::any());
        if (m_pendingAuthFetcher == fetcher)
            m_pendingAuthFetcher.reset();
    }
    ticket.setAuthFetcher(nullptr);
}
