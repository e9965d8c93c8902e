/*
 * Sends a GET describing the device and application to a configured service and turns its XML
 * answer into notifications. connectWithParam builds the URL and starts the request, a delegate of
 * its own gathers the body, and a SAX walk lists the names to post. Failures go to
 * connectionFailed, which either moves the process to the secondary URL and sends again or
 * announces the failure. The shared client and the URL override sit behind one mutex that is not
 * recursive, so it must be released before a request is started.
 */
#include "clients/ads/OfferNetConnect.h"

#include "os/core/application_notifications.h"
#include "os/core/assertion.h"
#include "os/core/date_format.h"
#include "os/core/log.h"
#include "os/core/percent_escape.h"
#include "os/core/xml_input_bounds.h"
#include "os/data/Bundle.h"
#include "os/net/UrlConnection.h"
#include "os/services/device_info.h"

#include <climits>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <mutex>

namespace {

struct ClientState {
    std::mutex mutex;
    std::shared_ptr<OfferNetConnect> shared;
    std::optional<std::string> baseURL; // none: the primary URL
    os::ObserverToken activationObserver;
};

ClientState& clientState()
{
    // Built on first use, and the language makes that initialisation safe between threads.
    static ClientState state;
    return state;
}

void post(std::string_view name)
{
    os::NotificationCenter::defaultCenter().post(std::string(name));
}

// The pieces of the locale identifier ("en_US"): language and country.
std::pair<std::string, std::string> localeCodes()
{
    std::string identifier = os::currentLocaleIdentifier();
    size_t separator = identifier.find('_');
    // Without a separator the whole identifier is the language and the country is empty, which
    // later shortens the parameter list.
    if (separator == std::string::npos)
        return {identifier, {}};
    // A third piece is cut off: "en_US_POSIX" has separators at 2 and 5, which gives "en" and
    // "US". With "en_US" `end` is npos, and substr stops at the end of the text.
    size_t end = identifier.find('_', separator + 1);
    return {identifier.substr(0, separator), identifier.substr(separator + 1, end - separator - 1)};
}

// The SAX walk of an answer: element starts and runs of text.
struct AnswerWalk {
    std::string currentElement;
    // The views point at the class's constants, so they stay valid after the walk is gone.
    std::vector<std::string_view> notifications;
};

// The signature is the one libxml2 asks of a namespace-aware start handler. The local name comes
// without its prefix, so "x:Success" matches too.
void startElement(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*, int, const xmlChar**, int,
    int, const xmlChar**)
{
    auto* walk = static_cast<AnswerWalk*>(context);
    walk->currentElement = reinterpret_cast<const char*>(localName);
    // The start tag alone announces the failure, whatever text the element holds.
    if (walk->currentElement == "ErrorMessage")
        walk->notifications.push_back(OfferNetConnect::ConnectFailedNotification);
}

// The text has no terminating zero, so its end comes from `length`. The comparison is exact: "
// true " with blanks does not count.
void characters(void* context, const xmlChar* text, int length)
{
    auto* walk = static_cast<AnswerWalk*>(context);
    if (walk->currentElement == "Success" &&
        std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length)) == "true")
        walk->notifications.push_back(OfferNetConnect::ConnectSuccessNotification);
}

}

// One connect request: its own body buffer, reporting to the client.
class OfferNetConnect::Connection : public os::UrlConnectionDelegate {
public:
    explicit Connection(std::weak_ptr<OfferNetConnect> client)
        : m_client(std::move(client))
    {
    }

    void didReceiveData(os::UrlConnection&, std::span<const uint8_t> bytes) override
    {
        // The body may come in several pieces and is parsed only once complete. Since each request
        // has its own buffer, answers that overlap do not mix.
        m_body.insert(m_body.end(), bytes.begin(), bytes.end());
    }
    void didFinishLoading(os::UrlConnection&) override { startParsing(m_body); }
    void didFailWithError(os::UrlConnection&, const os::Error& error) override
    {
        os::log("OfferNetConnect: connect request failed: %s", error.localizedDescription().c_str());
        // The client is held weakly, so a request under way does not keep it alive; if it is gone,
        // the failure is only logged.
        if (auto client = m_client.lock())
            client->connectionFailed();
    }

private:
    std::weak_ptr<OfferNetConnect> m_client;
    os::Bytes m_body;
};

OfferNetConnect::OfferNetConnect(std::string appId)
    : m_appId(std::move(appId))
{
}

std::shared_ptr<OfferNetConnect> OfferNetConnect::requestOfferNetConnectWithAppId(std::string appId)
{
    auto& state = clientState();
    std::shared_ptr<OfferNetConnect> client;
    bool firstRequest = false;
    {
        // The lock ends with this block because connectWithParam asks for the base URL, which
        // takes the same mutex; holding it longer would deadlock.
        std::lock_guard lock(state.mutex);
        // A later call keeps the existing client and its application id; the new id is ignored,
        // but a request is still sent.
        if (!state.shared) {
            state.shared = std::make_shared<OfferNetConnect>(std::move(appId));
            firstRequest = true;
        }
        client = state.shared;
    }
    // Marks the next activation as already reported, so launching and becoming active send one
    // request between them.
    client->setIsInitialConnect(true);
    client->connectWithParam(client->genericParameters());
    // Followed once, however often the launch request is made.
    if (firstRequest) {
        state.activationObserver =
            os::NotificationCenter::defaultCenter().addObserver(std::string(os::ApplicationDidBecomeActiveNotification),
                nullptr, [](const os::Notification&) { deviceNotificationReceived(); });
    }
    return client;
}

std::shared_ptr<OfferNetConnect> OfferNetConnect::requestOfferNetConnectWithAppIdWithPasswordWithVersion(
    std::string appId, std::string_view, std::string_view)
{
    return requestOfferNetConnectWithAppId(std::move(appId));
}

std::shared_ptr<OfferNetConnect> OfferNetConnect::sharedOfferNetConnect()
{
    std::lock_guard lock(clientState().mutex);
    return clientState().shared;
}

void OfferNetConnect::deviceNotificationReceived()
{
    auto client = sharedOfferNetConnect();
    if (!client)
        return;
    // Launch, activation, activation makes two requests: the first activation only clears the
    // flag.
    if (client->isInitialConnect()) {
        client->setIsInitialConnect(false);
        return;
    }
    client->connectWithParam(client->genericParameters());
}

std::shared_ptr<OfferNetConnect> OfferNetConnect::actionComplete(std::string actionId)
{
    auto client = sharedOfferNetConnect();
    // The check below still covers null where the assertion does not stop the program.
    OS_ASSERT(client);
    if (!client)
        return nullptr;
    os::Dictionary parameters = client->genericParameters();
    // The action travels under the key of the application id and takes its place; the other
    // parameters stay the same.
    parameters.set("app_id", std::move(actionId));
    client->connectWithParam(parameters);
    return client;
}

std::string OfferNetConnect::baseURL()
{
    {
        // Once connectionFailed has stored a URL, it wins over the primary setting until the state
        // is reset.
        std::lock_guard lock(clientState().mutex);
        if (clientState().baseURL)
            return *clientState().baseURL;
    }
    return os::serviceSettingString(PrimaryUrlSetting);
}

os::Dictionary OfferNetConnect::genericParameters() const
{
    auto [language, country] = localeCodes();
    auto version = os::Bundle::main().infoDictionaryValue("CFBundleVersion");
    // The order matters, because the first empty value drops everything after it.
    const std::pair<const char*, std::string> values[] = {
        {"udid", os::deviceUniqueIdentifier()},
        {"device_type", os::deviceModelName()},
        {"os_version", os::deviceSystemVersion()},
        {"app_id", m_appId},
        {"app_version", version && version->isString() ? version->asString() : std::string()},
        {"library_version", std::string(LibraryVersion)},
        {"country_code", country},
        {"language_code", language},
    };
    os::Dictionary parameters;
    for (const auto& [key, value] : values) {
        // With the locale "ja" the country is empty, so the list ends after library_version with
        // six entries, and the known language is left out too. A bundle version that is missing or
        // not a string ends it after app_id.
        if (value.empty())
            break;
        parameters.appendNew(key, value);
    }
    return parameters;
}

std::string OfferNetConnect::createQueryStringFromDict(const std::optional<os::Dictionary>& parameters) const
{
    os::Dictionary shared;
    // No dictionary means the shared client's generic parameters; an empty dictionary means an
    // empty query.
    if (!parameters) {
        if (auto client = sharedOfferNetConnect())
            shared = client->genericParameters();
    }
    std::string query;
    for (const auto& [key, value] : parameters ? *parameters : shared) {
        if (!query.empty())
            query += '&';
        query += os::addPercentEscapes(key, os::EscapeSet::UrlLegal) + "=" +
            os::addPercentEscapes(value.isString() ? value.asString() : value.description(), os::EscapeSet::UrlLegal);
    }
    return query;
}

void OfferNetConnect::connectWithParam(const os::Dictionary& parameters)
{
    // Counted before the URL is parsed, so an attempt that never reaches the network counts as
    // well. connectionFailed decides by this number.
    ++m_connectAttempts;
    // The whole text is escaped once more: what the first pass escaped
    // reaches the service escaped twice, as the service expects.
    std::string text = baseURL() + "connect?" + createQueryStringFromDict(parameters);
    // A model "Model X" is "Model%20X" after the first pass and "Model%2520X" after this one.
    std::string escaped = os::addPercentEscapes(text, os::EscapeSet::UrlLegal);
    auto delegate = std::make_shared<Connection>(weak_from_this());
    auto url = os::Url::parse(escaped);
    // Deferring keeps connectionFailed, which may call this method again, off the current call
    // stack. The captured pointer keeps the client alive until then, and taking it requires that a
    // shared_ptr owns the client.
    if (!url) {
        // Reported like any failed request, from the run loop.
        os::RunLoop::current()->perform([delegate, self = shared_from_this()] { self->connectionFailed(); });
        return;
    }
    os::UrlRequest request(*url, RequestTimeout);
    request.setMaximumResponseBodyLength(MaximumAnswerLength);
    // The time-out above restarts with activity; the deadline also bounds an answer that keeps
    // trickling in.
    request.setDeadlineInterval(RequestTimeout);
    os::UrlConnection::create(request, delegate);
}

void OfferNetConnect::connectionFailed()
{
    // The count spans the client's whole life, not one request. After the first request it is 1,
    // so a failure leads to the secondary URL; the retry makes it 2, and from then on failures are
    // announced.
    if (m_connectAttempts < 2) {
        {
            // Released before the retry, which reads the base URL under the same mutex.
            std::lock_guard lock(clientState().mutex);
            clientState().baseURL = os::serviceSettingString(SecondaryUrlSetting);
        }
        if (auto client = sharedOfferNetConnect())
            client->connectWithParam(client->genericParameters());
        return;
    }
    post(ConnectFailedNotification);
}

std::vector<std::string_view> OfferNetConnect::notificationsForAnswer(std::span<const uint8_t> body)
{
    AnswerWalk walk;
    if (body.empty())
        return {};
    os::Error refused;
    // Checked before the parser sees the bytes. A refused answer is logged and announces neither
    // success nor failure.
    if (!os::checkXMLInput(body, &refused)) {
        os::log("OfferNetConnect: answer not read: %s", refused.localizedDescription().c_str());
        return {};
    }
    xmlSAXHandler handler{};
    // Without this mark libxml2 ignores the namespace-aware handlers and would look for the older
    // ones, which are null here.
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = startElement;
    handler.characters = characters;
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&handler, &walk, nullptr, 0, nullptr);
    if (!context)
        return {};
    // No network, no entity expansion, no messages: an answer is only read.
    xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    size_t done = 0;
    do {
        // xmlParseChunk takes its size as an int, so a larger body is fed in pieces that fit.
        // `last` tells the parser that the document ends there.
        size_t piece = std::min<size_t>(body.size() - done, INT_MAX / 2);
        bool last = done + piece == body.size();
        // A parse error ends the feeding but keeps what was found before it: a complete "Success"
        // followed by a broken tag still counts.
        if (xmlParseChunk(context, reinterpret_cast<const char*>(body.data() + done), static_cast<int>(piece), last) !=
            0)
            break;
        done += piece;
    } while (done < body.size());
    // A document type with entities makes the parser keep a document of
    // its own for them, which is the caller's to free.
    if (context->myDoc)
        xmlFreeDoc(context->myDoc);
    xmlFreeParserCtxt(context);
    return walk.notifications;
}

void OfferNetConnect::startParsing(std::span<const uint8_t> body)
{
    // One answer can post several names, such as a failure and then a success.
    for (std::string_view name : notificationsForAnswer(body))
        post(name);
}

void OfferNetConnect::resetProcessState()
{
    auto& state = clientState();
    std::lock_guard lock(state.mutex);
    state.shared.reset();
    state.baseURL.reset();
    state.activationObserver.reset();
}
