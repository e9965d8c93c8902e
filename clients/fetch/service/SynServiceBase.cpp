/*
 * Builds the requests and holds the settings that feed operations rely on. The public fetch
 * methods only pack their arguments into a SynServiceFetchCall for fetchObjectWithURL. Requests
 * are made in layers: requestForURL sets agent, version, method and ETag, and objectRequestForURL
 * adds the Atom headers on top. Credentials and an authorizer are alternatives: installing an
 * authorizer drops the stored name and password. Authorizer, fetch history and response cache live
 * in the fetcher service, so changes of account act on it as well.
 */
#include "clients/fetch/service/SynServiceBase.h"

#include "clients/feed/SynAtomElements.h"
#include "clients/feed/SynUtilities.h"
#include "clients/fetch/user_agent.h"
#include "os/core/string_format.h"

#include <algorithm>
#include <strings.h>

namespace {

// Requests time out after this, in seconds.
constexpr double RequestTimeout = 60;

// The fixed byte the password is XOR-ed with while it is kept.
constexpr uint8_t PasswordMask = 0x5A;

// XOR is its own inverse, so the same call masks and unmasks: 'a' is 0x61, becomes 0x3B, and a
// second pass gives 0x61 again.
void applyMask(os::Bytes& bytes)
{
    for (auto& byte : bytes)
        byte ^= PasswordMask;
}

// Sizes are compared first because string views need not end in a zero byte; the bounded
// comparison then stays inside both.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool containsIgnoringCase(std::string_view text, std::string_view part)
{
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
        // tolower is undefined for negative values other than EOF, so bytes above 0x7F must be
        // widened as unsigned.
        return tolower(static_cast<unsigned char>(a)) == tolower(static_cast<unsigned char>(b));
    }) != text.end();
}

// Whether the URL's query names the protocol version itself.
bool queryCarriesVersion(const os::Url& url)
{
    const auto& query = url.query();
    // The name must start the query or follow '&': "v=2" and "alt=x&v=2" match, "rev=2" does not.
    return query && (query->find("&v=") != std::string::npos || query->starts_with("v="));
}

}

SynServiceBase::SynServiceBase()
    : m_operationQueue(std::make_shared<os::OperationQueue>())
    , m_fetcherService(HtkHTTPFetcherService::create())
{
    // Remembered ETags belong to the fetch history, which is cleared when the account name
    // changes.
    m_fetcherService->setShouldRememberETags(true);
}

SynServiceBase::~SynServiceBase()
{
    if (m_password)
        std::fill(m_password->begin(), m_password->end(), 0);
}

// Runs from make() once the object is complete. In the constructor the virtual call would reach
// this class's default instead of the subclass's.
void SynServiceBase::init()
{
    setServiceUploadChunkSize(defaultServiceUploadChunkSize());
}

// shared_from_this needs a shared_ptr owner, which make() provides; it is not available during
// construction.
std::shared_ptr<SynServiceTicketBase> SynServiceBase::makeTicket()
{
    return SynServiceTicketBase::ticketForService(shared_from_this());
}

// --- Fetch entry points ---

std::shared_ptr<SynServiceTicketBase> SynServiceBase::fetchPublicFeedWithURL(const os::Url& feedURL,
    const SynClass* feedClass, std::shared_ptr<void> delegate, SynServiceFinishedSelector finishedSelector)
{
    // No method is named, and requestForURL treats that as a GET.
    return fetchObjectWithURL({.url = feedURL,
        .objectClass = feedClass,
        .delegate = std::move(delegate),
        .finishedSelector = std::move(finishedSelector)});
}

std::shared_ptr<SynServiceTicketBase> SynServiceBase::fetchPublicFeedWithURL(
    const os::Url& feedURL, const SynClass* feedClass, SynServiceCompletionHandler handler)
{
    return fetchObjectWithURL({.url = feedURL, .objectClass = feedClass, .completionHandler = std::move(handler)});
}

std::shared_ptr<SynServiceTicketBase> SynServiceBase::fetchPublicEntryWithURL(const os::Url& entryURL,
    const SynClass* entryClass, std::shared_ptr<void> delegate, SynServiceFinishedSelector finishedSelector)
{
    // Feeds and entries differ only in the expected class, so the entry forms forward to the feed
    // forms.
    return fetchPublicFeedWithURL(entryURL, entryClass, std::move(delegate), std::move(finishedSelector));
}

std::shared_ptr<SynServiceTicketBase> SynServiceBase::fetchPublicEntryWithURL(
    const os::Url& entryURL, const SynClass* entryClass, SynServiceCompletionHandler handler)
{
    return fetchPublicFeedWithURL(entryURL, entryClass, std::move(handler));
}

// --- Requests ---

os::UrlRequest SynServiceBase::requestForURL(const os::Url& url, const std::optional<std::string>& ETag,
    const std::optional<std::string>& httpMethod, SynServiceTicketBase*)
{
    // os/net keeps no local cache, so every request reloads.
    os::UrlRequest request(url, RequestTimeout);
    request.setValue(requestUserAgent(), "User-Agent");

    const auto version = serviceVersion();
    // A version in the URL wins; sending the header as well could name two different versions.
    if (version && !version->empty() && !queryCarriesVersion(url))
        request.setValue(*version, "Syn-Version");

    // An absent and an empty method are treated alike: the request keeps its default, and the ETag
    // logic below counts it as a GET.
    const std::string method = httpMethod.value_or("");
    if (!method.empty())
        request.setHttpMethod(method);

    // On a read the ETag asks for an answer only if the content changed; on a change it asks the
    // server to refuse if somebody else changed the object first. Other methods, such as POST,
    // send no ETag.
    if (ETag && !ETag->empty()) {
        if (method.empty() || equalsIgnoringCase(method, "GET")) {
            request.setValue(*ETag, "If-None-Match");
        } else if (equalsIgnoringCase(method, "PUT") || equalsIgnoringCase(method, "DELETE") ||
            equalsIgnoringCase(method, "PATCH")) {
            // A weak ETag cannot guard a change.
            if (!ETag->starts_with("W/"))
                request.setValue(*ETag, "If-Match");
        }
    }
    return request;
}

os::UrlRequest SynServiceBase::objectRequestForURL(const os::Url& url, const SynObject* object,
    const std::optional<std::string>& ETag, const std::optional<std::string>& httpMethod, SynServiceTicketBase* ticket)
{
    // An object carries the ETag it was fetched with, to guard its change.
    auto effectiveETag = ETag;
    // An ETag passed by the caller wins, even an empty one: that blocks this fallback, and
    // requestForURL then sends no condition.
    if (object && !effectiveETag)
        effectiveETag = object->attributeValueForExtensionClass(SynETagAttribute::staticClass());

    // A virtual call, so whatever a subclass adds in requestForURL is on the request before the
    // headers below are set.
    auto request = requestForURL(url, effectiveETag, httpMethod, ticket);
    request.setValue("application/atom+xml, text/xml", "Accept");
    const bool isPatch = object && httpMethod && equalsIgnoringCase(*httpMethod, "PATCH");
    request.setValue(
        isPatch ? "application/xml; charset=utf-8" : "application/atom+xml; charset=utf-8", "Content-Type");
    request.setValue("no-cache", "Cache-Control");
    return request;
}

// --- User agent ---

void SynServiceBase::setUserAgent(const std::optional<std::string>& userAgent)
{
    m_userAgent = userAgentTokenFromString(userAgent ? std::optional<std::string_view>(*userAgent) : std::nullopt);
}

std::string SynServiceBase::requestUserAgent() const
{
    std::string agent = m_userAgent.value_or("");
    // "MyCompany-" is the placeholder of a template that was never filled in.
    if (agent.empty() || agent.starts_with("MyCompany-"))
        agent = defaultApplicationIdentifier();
    // An agent that already contains the client token, in any case, is sent as it is, so the token
    // is not added twice.
    if (containsIgnoringCase(agent, ClientToken))
        return agent;
    // The token is a string view, hence the explicit length. An agent "app-1" gives "app-1
    // Syn-Vesperine/" followed by the library version, the system version and "(gzip)".
    return os::formatString("%s %.*s/%s %s (gzip)", agent.c_str(), static_cast<int>(ClientToken.size()),
        ClientToken.data(), libraryVersionString().c_str(), systemVersionString().c_str());
}

std::string SynServiceBase::defaultApplicationIdentifier()
{
    // The service classes live in the application itself: its main bundle.
    return applicationIdentifierForBundle();
}

std::string SynServiceBase::systemVersionString()
{
    return deviceSystemVersionString();
}

// --- Credentials ---

void SynServiceBase::setUserCredentialsWithUsername(
    const std::optional<std::string>& username, const std::optional<std::string>& password)
{
    // Compared before m_username is overwritten. Passing the same name or no name keeps the
    // history.
    if (username && username != m_username)
        m_fetcherService->clearHistory();
    m_username = username;

    if (m_password)
        std::fill(m_password->begin(), m_password->end(), 0);
    m_password.reset();
    // An absent password stays absent, while an empty one is stored as an empty value;
    // addAuthenticationToFetcher accepts neither.
    if (!password)
        return;
    // Up to the first zero byte, as the text would end there.
    const auto end = std::find(password->begin(), password->end(), '\0');
    m_password = os::Bytes(password->begin(), end);
    applyMask(*m_password);
}

std::optional<std::string> SynServiceBase::password() const
{
    if (!m_password)
        return std::nullopt;
    // Unmasks a copy, so the stored bytes stay masked.
    os::Bytes clear = *m_password;
    applyMask(clear);
    std::string text(clear.begin(), clear.end());
    std::fill(clear.begin(), clear.end(), 0);
    return text;
}

void SynServiceBase::addAuthenticationToFetcher(HtkHTTPFetcher& fetcher)
{
    const auto secret = password();
    if (!m_username || m_username->empty() || !secret || secret->empty())
        return;
    // os::UrlCredential lives only in memory: nothing is written to disk.
    fetcher.setCredential(os::UrlCredential{.user = *m_username, .password = *secret});
}

void SynServiceBase::setAuthorizer(std::shared_ptr<HtkFetcherAuthorizationProtocol> authorizer)
{
    // Comes before the equality check, so setting the current authorizer again still drops the
    // credentials. A null authorizer leaves them alone.
    if (authorizer)
        setUserCredentialsWithUsername(std::nullopt, std::nullopt);
    if (authorizer == m_fetcherService->authorizer())
        return;
    // Cached answers were fetched under the previous authorizer and must not be served under the
    // new one.
    clearResponseDataCache();
    m_fetcherService->setAuthorizer(std::move(authorizer));
}

const std::shared_ptr<HtkFetcherAuthorizationProtocol>& SynServiceBase::authorizer() const
{
    return m_fetcherService->authorizer();
}

// --- Settings ---

void SynServiceBase::setServiceUploadChunkSize(uint32_t size)
{
    // The marker is resolved here and never stored, so serviceUploadChunkSize() returns a real
    // size: 1048576 with sent-data callbacks, 262144 without.
    if (size == StandardUploadChunkSizeMarker) {
        size = HtkHTTPFetcher::doesSupportSentDataCallback() ? StandardUploadChunkSize
                                                             : StandardUploadChunkSizeWithoutSentData;
    }
    m_uploadChunkSize = size;
}

std::optional<std::string> SynServiceBase::serviceVersion() const
{
    // A version set to an empty string still hides the class default, and requestForURL then sends
    // no version header.
    if (m_serviceVersion)
        return m_serviceVersion;
    return defaultServiceVersion();
}

void SynServiceBase::setServiceProperty(const std::string& key, std::any value)
{
    // Storing an empty value would look the same as a missing key to servicePropertyForKey, so the
    // entry is removed instead.
    if (!value.has_value()) {
        m_serviceProperties.erase(key);
        return;
    }
    m_serviceProperties[key] = std::move(value);
}

std::any SynServiceBase::servicePropertyForKey(const std::string& key) const
{
    const auto found = m_serviceProperties.find(key);
    return found == m_serviceProperties.end() ? std::any() : found->second;
}
