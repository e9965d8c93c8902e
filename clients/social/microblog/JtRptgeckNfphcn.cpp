/*
 * Turns an operation's path, parameters and body into an HTTP request, runs it as a connection and
 * carries the answer to the delegate. _sendRequestWithMethod builds the URL, headers and POST
 * body, then startConnection files the connection in m_connections under its identifier. The
 * response head settles errors, 304 and body-less answers; other bodies gather until loading ends
 * and go to a parser chosen by response kind, which reports back through the parsing callbacks.
 * These paths end in finishConnection, where removing the table entry makes connectionFinished go
 * out once, after the other callbacks.
 */
#include "clients/social/microblog/JtRptgeckNfphcn.h"

#include "clients/social/microblog/VkMicroblogMessagesParser.h"
#include "clients/social/microblog/VkMicroblogMiscParser.h"
#include "clients/social/microblog/VkMicroblogStatusesParser.h"
#include "clients/social/microblog/VkMicroblogUsersParser.h"
#include "clients/social/microblog/base64_data.h"

#include "os/core/percent_escape.h"
#include "os/net/HttpCookieStorage.h"

namespace {

// Turns an empty setting into nullopt, because setClientHeaders tests for presence, not for
// content: an empty string would still set a header.
std::optional<std::string> nonEmpty(std::string text)
{
    if (text.empty())
        return std::nullopt;
    return text;
}

std::string configuredAPIHost()
{
    return os::serviceSettingString(JtRptgeckNfphcn::APIHostSetting);
}

}

std::unique_ptr<JtRptgeckNfphcn> JtRptgeckNfphcn::microblogEngineWithDelegate(VkMicroblogEngineDelegate* delegate)
{
    return std::make_unique<JtRptgeckNfphcn>(delegate);
}

JtRptgeckNfphcn::JtRptgeckNfphcn(VkMicroblogEngineDelegate* delegate)
    : m_delegate(delegate)
    , m_clientURL(nonEmpty(os::serviceSettingString(ClientURLSetting)))
    , m_APIDomain(configuredAPIHost())
{
}

// The delegate is dropped before cancelling, so a callback set off by a cancel finds a null
// pointer and stays silent.
JtRptgeckNfphcn::~JtRptgeckNfphcn()
{
    m_delegate = nullptr;
    closeAllConnections();
}

void JtRptgeckNfphcn::setUsername(std::optional<std::string> username, std::optional<std::string> password)
{
    m_username = std::move(username);
    m_password = std::move(password);
    if (!m_clearsCookies)
        return;
    std::optional<os::Url> host = APIURL("");
    if (!host)
        return;
    auto& storage = os::HttpCookieStorage::shared();
    for (const os::HttpCookie& cookie : storage.cookiesForUrl(*host))
        storage.deleteCookie(cookie);
}

void JtRptgeckNfphcn::setAPIDomain(std::optional<std::string> domain)
{
    // The configured host is read again here, not remembered from construction.
    m_APIDomain = domain && !domain->empty() ? std::move(*domain) : configuredAPIHost();
}

void JtRptgeckNfphcn::setClientName(std::optional<std::string> name, std::optional<std::string> version,
    std::optional<std::string> URL, std::optional<std::string> token)
{
    m_clientName = std::move(name);
    m_clientVersion = std::move(version);
    m_clientURL = std::move(URL);
    m_clientSourceToken = std::move(token);
}

std::vector<std::string> JtRptgeckNfphcn::connectionIdentifiers() const
{
    std::vector<std::string> identifiers;
    // The result is a copy, so a caller may close connections while walking through it; closing
    // one changes m_connections itself.
    for (const auto& entry : m_connections)
        identifiers.push_back(entry.first);
    return identifiers;
}

void JtRptgeckNfphcn::closeConnection(const std::string& identifier)
{
    finishConnection(identifier);
}

void JtRptgeckNfphcn::closeAllConnections()
{
    // The table is emptied before the first cancel, so code that runs during a cancel and comes
    // back to finishConnection finds no entry. A moved-from map has an unspecified content, hence
    // the explicit clear.
    auto connections = std::move(m_connections);
    m_connections.clear();
    for (auto& entry : connections)
        entry.second->cancel();
}

void JtRptgeckNfphcn::finishConnection(const std::string& identifier)
{
    auto found = m_connections.find(identifier);
    if (found == m_connections.end())
        return;
    // Cancel comes before erase because the table may hold the last reference. The delegate is
    // told after the erase: by then numberOfConnections() no longer counts this one, and a
    // closeConnection from inside the callback does nothing.
    found->second->cancel();
    m_connections.erase(found);
    if (m_delegate)
        m_delegate->connectionFinished(identifier);
}

// ---- Building requests ----

std::string JtRptgeckNfphcn::_encodeString(std::string_view text)
{
    return os::addPercentEscapes(text, os::EscapeSet::UrlLegalWithoutDelimiters);
}

std::string JtRptgeckNfphcn::_queryStringWithBase(
    const std::optional<std::string>& base, const MicroblogParameters& parameters, bool prefixed)
{
    std::string text = base.value_or("");
    bool first = true;
    // With base "a.xml" and the pairs page=2, count=5, the prefixed form is
    // "a.xml?page=2&count=5"; without base and prefix it is "page=2&count=5", the form body. Keys
    // are written unescaped, so they must already be legal in a URL. No pairs means no "?".
    for (const auto& [key, value] : parameters) {
        if (first && prefixed)
            text += '?';
        else if (!first)
            text += '&';
        first = false;
        text += key + "=" + _encodeString(value);
    }
    return text;
}

std::optional<os::Url> JtRptgeckNfphcn::APIURL(std::string_view path) const
{
    std::string scheme = m_secureConnection ? "https" : "http";
    return os::Url::parse(scheme + "://" + m_APIDomain + "/" + std::string(path));
}

void JtRptgeckNfphcn::setClientHeaders(os::UrlRequest& request) const
{
    auto set = [&request](const std::optional<std::string>& value, std::string_view field) {
        if (value)
            request.setValue(*value, field);
    };
    set(m_clientName, "X-Microblog-Client");
    set(m_clientVersion, "X-Microblog-Client-Version");
    set(m_clientURL, "X-Microblog-Client-URL");
}

std::string JtRptgeckNfphcn::postBody(const std::optional<std::string>& body) const
{
    std::string text = body.value_or("");
    // Body "status=hi" and token "abc" give "status=hi&source=abc"; without a body the result is
    // "source=abc". The token is added as it stands, without escaping.
    if (m_clientSourceToken) {
        if (!text.empty())
            text += '&';
        text += "source=" + *m_clientSourceToken;
    }
    return text;
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::_sendRequestWithMethod(const std::optional<std::string>& method,
    const std::string& path, const MicroblogParameters& parameters, const std::optional<std::string>& body,
    int32_t requestType, int32_t responseType)
{
    std::optional<os::Url> URL = APIURL(_queryStringWithBase(path, parameters, true));
    if (!URL)
        return std::nullopt;
    os::UrlRequest request(std::move(*URL), TimeoutInterval);
    // Without a method the request keeps its default one, and the comparison with "POST" below is
    // false, so a given body is ignored.
    if (method)
        request.setHttpMethod(*method);
    setClientHeaders(request);
    // Both values must be present, though either may be empty. "user" and "pass" are joined to
    // "user:pass" and sent as "Basic dXNlcjpwYXNz" without waiting for a challenge.
    if (m_username && m_password) {
        // On one line: a header value cannot hold a line break.
        std::string credentials = *m_username + ":" + *m_password;
        std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(credentials.data()), credentials.size());
        request.setValue("Basic " + microblog::base64EncodingWithLineLength(bytes, 0), "Authorization");
    }
    if (method == "POST") {
        std::string text = postBody(body);
        request.setHttpBody(os::Bytes(text.begin(), text.end()));
    }
    return startConnection(std::move(request), requestType, responseType);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::startConnection(
    os::UrlRequest request, int32_t requestType, int32_t responseType)
{
    auto connection = VkMicroblogHTTPURLConnection::create(
        std::move(request), this, requestType, responseType, m_maximumResponseLength);
    if (!connection)
        return std::nullopt;
    // The identifier is copied first because the pointer is null once it has been moved into the
    // table, and the return value still needs it.
    std::string identifier = connection->identifier();
    m_connections.emplace(identifier, std::move(connection));
    return identifier;
}

// ---- Answers ----

os::ChallengeAnswer JtRptgeckNfphcn::connectionDidReceiveAuthenticationChallenge(
    VkMicroblogHTTPURLConnection&, const os::AuthenticationChallenge& challenge)
{
    // The stored pair is offered for the first challenge only. After a failure, or when a
    // credential is already proposed, the request goes on without one, so a wrong password cannot
    // loop.
    if (m_username && m_password && challenge.previousFailureCount == 0 && !challenge.proposedCredential)
        return os::ChallengeAnswer::useCredential({*m_username, *m_password});
    return os::ChallengeAnswer::continueWithoutCredential();
}

void JtRptgeckNfphcn::connectionDidReceiveResponse(
    VkMicroblogHTTPURLConnection& connection, const os::HttpUrlResponse& response)
{
    // A body received before a redirect is not the answer's.
    connection.resetDataLength();
    int status = response.statusCode();
    // A copy, because finishConnection erases the table entry, which may destroy the connection,
    // and then still passes the identifier to the delegate.
    std::string identifier = connection.identifier();
    if (status >= 400) {
        if (m_delegate)
            m_delegate->requestFailed(identifier, os::Error(std::string(HTTPErrorDomain), status));
        finishConnection(identifier);
        return;
    }
    // An ordinary answer, such as 200 with a status list, stops here and waits for its body;
    // requestSucceeded then comes from connectionDidFinishLoading.
    if (status != 304 && connection.responseType() != NoBodyResponse)
        return;
    if (m_delegate)
        m_delegate->requestSucceeded(identifier);
    // Nothing has changed, so the receiver gets an empty record list in the usual callback. An
    // image request gets none, as its kind has no case there.
    if (status == 304)
        parsingSucceededForRequest(identifier, connection.responseType(), {});
    finishConnection(identifier);
}

void JtRptgeckNfphcn::connectionDidReceiveData(VkMicroblogHTTPURLConnection& connection, std::span<const uint8_t> bytes)
{
    connection.appendData(bytes);
}

void JtRptgeckNfphcn::connectionDidFinishLoading(VkMicroblogHTTPURLConnection& connection)
{
    std::string identifier = connection.identifier();
    // This reports the transfer, not the content: if the parser then fails, requestFailed follows
    // for the same identifier.
    if (m_delegate)
        m_delegate->requestSucceeded(identifier);
    if (connection.responseType() == ImageResponse) {
        if (m_delegate)
            m_delegate->imageReceived(os::Image::fromData(connection.data()), identifier);
    } else {
        _parseDataForConnection(connection);
    }
    finishConnection(identifier);
}

void JtRptgeckNfphcn::connectionDidFailWithError(VkMicroblogHTTPURLConnection& connection, const os::Error& error)
{
    std::string identifier = connection.identifier();
    if (m_delegate)
        m_delegate->requestFailed(identifier, error);
    finishConnection(identifier);
}

void JtRptgeckNfphcn::_parseDataForConnection(const VkMicroblogHTTPURLConnection& connection)
{
    std::string identifier = connection.identifier();
    const os::Bytes& xml = connection.data();
    int32_t requestType = connection.requestType();
    int32_t responseType = connection.responseType();
    // List and single kinds share a parser, which gets the exact kind along with this engine as
    // its receiver. Kinds without a parser fall through to default and produce no records.
    switch (responseType) {
    case StatusListResponse:
    case StatusResponse:
        VkMicroblogStatusesParser::parserWithXML(xml, this, identifier, requestType, responseType);
        break;
    case UserListResponse:
    case UserResponse:
        VkMicroblogUsersParser::parserWithXML(xml, this, identifier, requestType, responseType);
        break;
    case DirectMessageListResponse:
    case DirectMessageResponse:
        VkMicroblogMessagesParser::parserWithXML(xml, this, identifier, requestType, responseType);
        break;
    case MiscResponse:
        VkMicroblogMiscParser::parserWithXML(xml, this, identifier, requestType, responseType);
        break;
    default:
        break;
    }
}

void JtRptgeckNfphcn::parsingSucceededForRequest(
    const std::string& identifier, int32_t responseType, const os::Array& parsedObjects)
{
    if (!m_delegate)
        return;
    // Reached from the parsers and, with an empty array, directly for a 304. The cases must match
    // those in _parseDataForConnection, or parsed records would be dropped silently.
    switch (responseType) {
    case StatusListResponse:
    case StatusResponse:
        m_delegate->statusesReceived(parsedObjects, identifier);
        break;
    case UserListResponse:
    case UserResponse:
        m_delegate->userInfoReceived(parsedObjects, identifier);
        break;
    case DirectMessageListResponse:
    case DirectMessageResponse:
        m_delegate->directMessagesReceived(parsedObjects, identifier);
        break;
    case MiscResponse:
        m_delegate->miscInfoReceived(parsedObjects, identifier);
        break;
    default:
        break;
    }
}

void JtRptgeckNfphcn::parsingFailedForRequest(const std::string& identifier, int32_t, const os::Error& error)
{
    // The connection is not finished here; connectionDidFinishLoading does that after handing the
    // data to the parser.
    if (m_delegate)
        m_delegate->requestFailed(identifier, error);
}
