// What happens once the object fetcher finished: the answer parsed on the
// operation queue, the object or an error delivered on the thread that
// received the answer; progress and retry relayed.

#include "clients/fetch/service/SynServiceBase.h"
#include "clients/fetch/service/syn_fetcher_properties.h"

#include "clients/feed/SynFeedBase.h"
#include "clients/feed/SynServerError.h"
#include "clients/feed/SynXMLDocument.h"
#include "os/core/NotificationCenter.h"
#include "os/core/RunLoop.h"
#include "os/core/Thread.h"

namespace {

// "Next" pages followed per ticket, at most.
constexpr uint32_t MaxNextLinksFollowed = 26;

}

// What the parse step needs, taken on the receiving thread, so that the
// queue's thread reads nothing that the receiving thread may change.
struct SynServiceBase::ParseInput {
    HtkHTTPFetcher::Data data;
    // Null leaves the choice of class to the root element of the answer.
    const SynClass* objectClass = nullptr;
    std::optional<std::string> serviceVersion;
    std::shared_ptr<const SynSurrogates> surrogates;
    // Has an effect only if the class finally chosen is a feed class.
    bool shouldIgnoreUnknowns = false;
};

// Carries the outcome from the parse step to the delivery. With neither object nor error, the
// answer was empty or no object could be made of its root element; the delivery tells these apart
// by the downloaded data.
struct SynServiceBase::ParseResult {
    std::shared_ptr<SynObject> object;
    std::optional<os::Error> error;
    // Once this is set, the other fields are not looked at and nothing is delivered from the
    // queue.
    bool cancelled = false;
};

namespace {

// Gives null once the fetcher's properties were cleared, which is how the functions below
// recognize a fetcher whose ticket is finished or cancelled.
std::shared_ptr<SynServiceTicketBase> ticketOfFetcher(const HtkHTTPFetcher& fetcher)
{
    return fetcherProperty<std::shared_ptr<SynServiceTicketBase>>(fetcher, "_ticket");
}

bool isFeedClass(const SynClass& cls)
{
    return cls.isSubclassOf(SynFeedBase::staticClass());
}

std::string lowercased(std::string_view text)
{
    std::string lower(text);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can have.
    for (auto& c : lower)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Fields the server left out are missing from the dictionary, not stored as empty, so readers have
// to check for a key first.
os::Value valueOfServerError(const SynServerError& error)
{
    os::Dictionary fields;
    auto add = [&fields](const char* key, const std::optional<std::string>& value) {
        if (value)
            fields.set(key, *value);
    };
    add("domain", error.domain());
    add("code", error.code());
    add("internalReason", error.internalReason());
    add("extendedHelpURI", error.extendedHelpURI());
    add("sendReportURI", error.sendReportURI());
    return fields;
}

bool isEmpty(const HtkHTTPFetcher::Data& data)
{
    return !data || data->empty();
}

}

// Splits failures from answers, then gathers the parse input and parses either right here or on
// the operation queue. Both ways end in handleParsedObjectForFetcher on the thread this runs on.
void SynServiceBase::objectFetcherFinished(
    HtkHTTPFetcher& fetcher, const HtkHTTPFetcher::Data& data, const os::Error* error)
{
    if (error) {
        objectFetcherFailed(fetcher, data, *error);
        return;
    }
    auto ticket = ticketOfFetcher(fetcher);
    if (!ticket)
        return;

    ParseInput input{.data = data,
        .objectClass = fetcherProperty<const SynClass*>(fetcher, "_objectClass"),
        .surrogates = ticket->surrogates(),
        .shouldIgnoreUnknowns = ticket->shouldFeedsIgnoreUnknowns()};
    if (const auto* headers = fetcher.responseHeaders())
        input.serviceVersion = headers->value("Syn-Version");

    // Its counterpart, the stopped notification, is posted by handleParsedObjectForFetcher, also
    // when the parsing gave an error.
    os::NotificationCenter::defaultCenter().post(
        std::string(kSynServiceTicketParsingStartedNotification), ticket.get());

    // Without a queue the callbacks run before this function returns.
    if (!m_operationQueue) {
        handleParsedObjectForFetcher(fetcher, parseObject(input, nullptr));
        return;
    }
    // The delivery comes back to this thread, in the service's modes.
    auto thread = os::Thread::current();
    os::RunLoop::Modes modes = runLoopModes();
    // An empty set would leave the delivery without a mode to run in.
    if (modes.empty())
        modes = {std::string(os::RunLoop::DefaultMode)};
    // The waiting operation keeps neither the fetcher nor the service alive. If one of them is
    // gone by the time of the delivery, the result is dropped.
    std::weak_ptr<HtkHTTPFetcher> weakFetcher = fetcher.shared_from_this();
    std::weak_ptr<SynServiceBase> weakSelf = weak_from_this();
    auto operation = os::Operation::create(
        [input = std::move(input), thread, modes, weakFetcher, weakSelf](os::Operation& operation) {
            auto result = parseObject(input, &operation);
            if (result.cancelled)
                return;
            os::performOnThread(
                thread,
                [result = std::move(result), weakFetcher, weakSelf]() mutable {
                    auto self = weakSelf.lock();
                    auto fetcher = weakFetcher.lock();
                    if (self && fetcher)
                        self->handleParsedObjectForFetcher(*fetcher, std::move(result));
                },
                false, modes);
        });
    // The ticket gets the operation before the queue can start it, so that it can be reached
    // through the ticket from the beginning.
    ticket->setParseOperation(operation);
    m_operationQueue->addOperation(operation);
}

// Works from the input alone and touches neither service nor ticket, which lets it run on the
// queue's thread. The operation serves only to notice a cancellation and is null when there is no
// queue.
SynServiceBase::ParseResult SynServiceBase::parseObject(const ParseInput& input, const os::Operation* operation)
{
    ParseResult result;
    // An empty answer is no error: it is delivered later as a success with a null object.
    if (isEmpty(input.data))
        return result;
    os::Error error;
    auto document = SynXMLDocument::initWithData(*input.data, &error);
    // Asked before the document is checked, so that a cancelled parse ends as cancelled and not
    // with a parse error.
    if (operation && operation->isCancelled()) {
        result.cancelled = true;
        return result;
    }
    if (!document) {
        result.error = error;
        return result;
    }
    auto root = document->rootElement();
    // The class comes from the caller, or else from the root element, and may then be exchanged
    // for its surrogate. The lookup is made once: a surrogate that has an entry of its own is not
    // exchanged again.
    const SynClass* objectClass = input.objectClass;
    if (!objectClass && root)
        objectClass = SynObject::objectClassForXMLElement(SynObject::staticClass(), *root);
    if (objectClass && input.surrogates) {
        const auto substitute = input.surrogates->find(objectClass);
        if (substitute != input.surrogates->end())
            objectClass = substitute->second;
    }
    if (objectClass && root) {
        // Unknown XML is dropped only from feeds.
        const bool ignoreUnknowns = input.shouldIgnoreUnknowns && isFeedClass(*objectClass);
        result.object =
            SynObject::objectWithXMLElement(*objectClass, root, input.serviceVersion, input.surrogates, ignoreUnknowns);
        if (result.object) {
            result.object->clearExtensionDeclarationsCache();
            // The object keeps its document, so the XML stays available after fetcher and ticket
            // are gone.
            result.object->setPropertyForKey(document, "_XMLDocument");
        }
    }
    // Building the objects can take a while too, so a cancellation that came meanwhile still stops
    // the delivery.
    if (operation && operation->isCancelled())
        result.cancelled = true;
    return result;
}

void SynServiceBase::handleParsedObjectForFetcher(HtkHTTPFetcher& fetcher, ParseResult result)
{
    // A cancelled ticket cleared the fetcher's properties: nothing to deliver.
    auto ticket = ticketOfFetcher(fetcher);
    if (!ticket)
        return;
    ticket->setParseOperation(nullptr);
    // Read into locals before any outside code runs, since an observer of the notification or a
    // callback could lead to the properties being cleared.
    const auto delegate = fetcherProperty<std::shared_ptr<void>>(fetcher, "_delegate");
    const auto selector = fetcherProperty<SynServiceFinishedSelector>(fetcher, "_finishedSelector");
    const auto handler = fetcherProperty<SynServiceCompletionHandler>(fetcher, "_completionHandler");
    os::NotificationCenter::defaultCenter().post(
        std::string(kSynServiceTicketParsingStoppedNotification), ticket.get());

    // Success means an object, or an answer without data, for which the callbacks get null for
    // both object and error. Data that gave no object is a failure.
    if (result.object || isEmpty(fetcher.downloadedData())) {
        auto object = result.object;
        if (auto feed = std::dynamic_pointer_cast<SynFeedBase>(object); feed && ticket->shouldFollowNextLinks()) {
            // If the next page is on its way, the ticket stays open and no callback runs for this
            // page.
            if (followNextLink(feed, fetcher, ticket))
                return;
            // The chain has ended, so the gathered feed replaces the last page. A link can be left
            // over when the limit was reached or the next fetch did not start.
            if (const auto& accumulated = ticket->accumulatedFeed()) {
                if (auto next = accumulated->nextLink())
                    accumulated->removeLink(*next);
                object = accumulated;
            }
        }
        // The selector runs before the handler, and the ticket receives the object after both, so
        // callbacks should use the object they are given and not the ticket's.
        invokeCallback(selector, delegate, *ticket, object, nullptr);
        if (handler)
            handler(*ticket, object, nullptr);
        ticket->setFetchedObject(object);
    } else {
        // The fallback covers XML that parsed well but gave no object, for example because no
        // class was found for its root element.
        const os::Error error = result.error
            ? *result.error
            : os::Error(std::string(kSynServiceErrorDomain), kSynServiceErrorParsingFailed);
        invokeCallback(selector, delegate, *ticket, nullptr, &error);
        if (handler)
            handler(*ticket, nullptr, &error);
        ticket->setFetchError(std::make_shared<const os::Error>(error));
    }
    finishTicket(*ticket, fetcher);
}

bool SynServiceBase::followNextLink(const std::shared_ptr<SynFeedBase>& feed, HtkHTTPFetcher& fetcher,
    const std::shared_ptr<SynServiceTicketBase>& ticket)
{
    // The page is added before its link is looked at, so the last page is part of the feed too.
    ticket->accumulateFeed(feed);
    const auto next = feed->nextLink();
    // A missing link, a link without an address and an address that does not parse all end the
    // chain in the same way, and the caller then delivers what was gathered.
    const auto href = next ? next->href() : std::nullopt;
    const auto url = href ? os::Url::parse(*href) : std::nullopt;
    if (!url)
        return false;
    // The next page's fetcher takes over the callbacks; this one is done.
    const auto delegate = fetcherProperty<std::shared_ptr<void>>(fetcher, "_delegate");
    const auto selector = fetcherProperty<SynServiceFinishedSelector>(fetcher, "_finishedSelector");
    const auto handler = fetcherProperty<SynServiceCompletionHandler>(fetcher, "_completionHandler");
    if (!fetchNextFeedWithURL(*url, delegate, selector, handler, ticket))
        return false;
    // Cleared only after the next fetch has started. From then on a late call from this fetcher
    // finds no ticket and does nothing.
    fetcher.setProperties({});
    return true;
}

bool SynServiceBase::fetchNextFeedWithURL(const os::Url& url, const std::shared_ptr<void>& delegate,
    const SynServiceFinishedSelector& finishedSelector, const SynServiceCompletionHandler& handler,
    const std::shared_ptr<SynServiceTicketBase>& ticket)
{
    // The counter starts at the first page and counts followed links. With values 0 to 25 another
    // page is fetched; at 26 the chain stops, after 27 pages.
    if (ticket->nextLinksFollowedCounter() >= MaxNextLinksFollowed)
        return false;
    ticket->setNextLinksFollowedCounter(ticket->nextLinksFollowedCounter() + 1);
    const auto& accumulated = ticket->accumulatedFeed();
    // Each page is parsed with the class of the accumulated feed, and the same ticket goes along
    // so that counter and feed carry over.
    auto started = fetchObjectWithURL({.url = url,
        .objectClass = accumulated ? &accumulated->synClass() : nullptr,
        .delegate = delegate,
        .finishedSelector = finishedSelector,
        .completionHandler = handler,
        .ticket = ticket});
    // A fetch that did not start gives null, which differs from the ticket.
    return started == ticket;
}

// Closes the ticket after the callbacks have run and the result is stored. Callers need their own
// shared pointer to the ticket, because clearing the properties drops the one the fetcher held.
// The flag set here is what waitForTicket waits for, so it comes after the result.
void SynServiceBase::finishTicket(SynServiceTicketBase& ticket, HtkHTTPFetcher& fetcher)
{
    fetcher.setProperties({});
    ticket.setHasCalledCallback(true);
    ticket.setCurrentFetcher(nullptr);
}

// The counterpart of handleParsedObjectForFetcher for failed fetches. Domain, code and underlying
// error are passed on as they came, and only the user information is extended from the body of the
// answer.
void SynServiceBase::objectFetcherFailed(
    HtkHTTPFetcher& fetcher, const HtkHTTPFetcher::Data& data, const os::Error& fetcherError)
{
    auto ticket = ticketOfFetcher(fetcher);
    if (!ticket)
        return;
    const auto delegate = fetcherProperty<std::shared_ptr<void>>(fetcher, "_delegate");
    const auto selector = fetcherProperty<SynServiceFinishedSelector>(fetcher, "_finishedSelector");
    const auto handler = fetcherProperty<SynServiceCompletionHandler>(fetcher, "_completionHandler");

    std::string contentType;
    if (const auto* headers = fetcher.responseHeaders())
        contentType = headers->value("Content-Type").value_or("");
    const os::Error error(fetcherError.domain, fetcherError.code,
        userInfoForErrorResponseData(data, contentType, fetcherError.userInfo), fetcherError.underlying);

    invokeCallback(selector, delegate, *ticket, nullptr, &error);
    if (handler)
        handler(*ticket, nullptr, &error);
    ticket->setFetchError(std::make_shared<const os::Error>(error));
    finishTicket(*ticket, fetcher);
}

// Starts from the fetcher's own user information and adds what the body tells. A plain body "Not
// found" with no earlier information gives the reason "Not found" and the failure reason "(Not
// found)".
os::Value SynServiceBase::userInfoForErrorResponseData(
    const HtkHTTPFetcher::Data& data, std::string_view contentType, const os::Value& previous)
{
    os::Dictionary info = previous.isDictionary() ? previous.asDictionary() : os::Dictionary();
    // With no body the earlier entries are returned unchanged, or an empty value if there were
    // none.
    if (isEmpty(data))
        return info.isEmpty() ? os::Value() : os::Value(std::move(info));

    std::optional<std::string> reason;
    // Compared in lower case and by its beginning, so that parameters such as a charset may
    // follow.
    if (lowercased(contentType).starts_with("application/vnd.provider.syn.error+xml")) {
        const auto group = SynServerErrorGroup::groupWithData(
            std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
        if (group) {
            os::Array errors;
            for (const auto& error : group->errors())
                errors.push_back(valueOfServerError(error));
            info.set(std::string(kSynServiceServerErrorsKey), std::move(errors));
            if (const auto* main = group->mainError())
                reason = main->summary();
        }
    }
    // The raw body becomes the reason only if nothing else is known. Earlier entries or parsed
    // server errors keep it out, even if the latter had no main error.
    if (info.isEmpty())
        reason = std::string(data->begin(), data->end());
    if (reason) {
        info.set(std::string(kSynServiceErrorKey), *reason);
        info.set(std::string(kSynServiceFailureReasonKey), "(" + *reason + ")");
    }
    return info;
}

// A selector without a target is not called. The completion handler needs no target and is called
// separately by the functions above.
void SynServiceBase::invokeCallback(const SynServiceFinishedSelector& selector, const std::shared_ptr<void>& target,
    SynServiceTicketBase& ticket, const std::shared_ptr<SynObject>& object, const os::Error* error)
{
    if (selector && target)
        selector(ticket, object, error);
}

// --- Progress and retry ---

void SynServiceBase::objectFetcherDidSendBytes(HtkHTTPFetcher& fetcher, int64_t totalSent, int64_t expected)
{
    auto ticket = ticketOfFetcher(fetcher);
    if (!ticket)
        return;
    invokeProgressCallbackForTicket(*ticket, static_cast<uint64_t>(totalSent), static_cast<uint64_t>(expected));
}

// Leaves out the size of the latest step and passes on the totals. The weak reference keeps a long
// upload from holding the service.
HtkHTTPFetcher::SentDataSelector SynServiceBase::sentDataRelay()
{
    return [weakSelf = weak_from_this()](HtkHTTPFetcher& fetcher, int64_t, int64_t totalSent, int64_t expected) {
        if (auto self = weakSelf.lock())
            self->objectFetcherDidSendBytes(fetcher, totalSent, expected);
    };
}

void SynServiceBase::invokeProgressCallbackForTicket(SynServiceTicketBase& ticket, uint64_t delivered, uint64_t total)
{
    // The delegate is looked up anew for each report. Once the properties are cleared, the
    // selector is no longer called, while the handler, which needs no delegate, still would be.
    const auto& fetcher = ticket.objectFetcher();
    const auto delegate = fetcher ? fetcherProperty<std::shared_ptr<void>>(*fetcher, "_delegate") : nullptr;
    if (ticket.uploadProgressSelector() && delegate)
        ticket.uploadProgressSelector()(ticket, delivered, total);
    if (ticket.uploadProgressHandler())
        ticket.uploadProgressHandler()(ticket, delivered, total);
}

bool SynServiceBase::objectFetcherWillRetry(HtkHTTPFetcher& fetcher, bool willRetry, const os::Error& error)
{
    auto ticket = ticketOfFetcher(fetcher);
    const auto delegate = fetcherProperty<std::shared_ptr<void>>(fetcher, "_delegate");
    // With no one to ask, the fetcher's own decision stands.
    if (!ticket || !ticket->retrySelector() || !delegate)
        return willRetry;
    return ticket->retrySelector()(*ticket, willRetry, error);
}

// --- Waiting ---

bool SynServiceBase::waitForTicket(SynServiceTicketBase& ticket, double seconds,
    std::shared_ptr<SynObject>* fetchedObject, std::shared_ptr<const os::Error>* error)
{
    // Runs the run loop of the calling thread, so answers that are delivered on this thread can
    // arrive during the wait. It ends when finishTicket sets the flag or the time is up.
    os::RunLoop::current()->runUntilCondition([&ticket] { return ticket.hasCalledCallback(); }, seconds);
    auto result = ticket.fetchError();
    // The timeout error goes to the caller only and is not stored on the ticket. The fetch goes
    // on, and a later wait can still succeed.
    if (!ticket.hasCalledCallback() && !result)
        result = std::make_shared<const os::Error>(std::string(kSynServiceErrorDomain), kSynServiceErrorWaitTimedOut);
    if (fetchedObject)
        *fetchedObject = ticket.fetchedObject();
    if (error)
        *error = result;
    // True means without error; the object can still be null if the answer was empty.
    return !result;
}
