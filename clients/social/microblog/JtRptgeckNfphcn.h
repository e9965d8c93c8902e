#pragma once

#include "clients/social/microblog/VkMicroblogEngineDelegate.h"
#include "clients/social/microblog/VkMicroblogHTTPURLConnection.h"
#include "clients/social/microblog/VkMicroblogParserDelegate.h"

#include "os/net/UrlRequest.h"
#include "os/services/settings.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Query or form parameters of a request, in the order they are sent.
using MicroblogParameters = std::vector<std::pair<std::string, std::string>>;

// The client of the microblog's XML REST interface. Each operation builds
// one request, starts it at once on the calling thread's run loop and
// returns the connection's identifier (nullopt when nothing was started: a
// required argument missing, or no URL could be made); the answers reach the
// delegate under that identifier (VkMicroblogEngineDelegate), parsed into
// records by the event-driven parsers. This engine authorises with HTTP
// Basic; SA_OAuthMicroblogEngine signs with OAuth 1.0a instead.
//
// Requests carry the client headers "X-Microblog-Client", "-Version" and
// "-URL"; POST bodies are form pairs followed by the "source" pair. Texts go
// into paths as one escaped segment and into queries escaped. Answers longer
// than maximumResponseLength() fail with os::UrlError::DataLengthExceedsMaximum.
//
// The API host is configuration: service setting "microblogAPIHost"
// (VESPERINE_MICROBLOG_API_HOST, e.g. "api.example.org" or
// "127.0.0.1:8080"); so is the default client URL ("microblogClientURL",
// VESPERINE_MICROBLOG_CLIENT_URL; unset leaves the header out).
//
// One thread uses an engine (the one its requests run on). Destroying it
// cancels its connections without callbacks.
class JtRptgeckNfphcn : public VkMicroblogHTTPURLConnectionDelegate, public VkMicroblogParserDelegate {
public:
    static constexpr os::ServiceSetting APIHostSetting{"microblogAPIHost", "VESPERINE_MICROBLOG_API_HOST"};
    static constexpr os::ServiceSetting ClientURLSetting{"microblogClientURL", "VESPERINE_MICROBLOG_CLIENT_URL"};
    static constexpr double TimeoutInterval = 25;
    // Status texts and direct messages are cut to this many UTF-16 units,
    // locations to LocationLength; a cut never splits a character.
    static constexpr size_t UpdateLength = 140;
    static constexpr size_t LocationLength = 30;
    // The domain of the errors for HTTP statuses of 400 and above (the code
    // is the status).
    static constexpr std::string_view HTTPErrorDomain = "HTTP";

    // How an answer is read: which parser, which callback (the response
    // kind that travels with each connection).
    enum ResponseKind : int32_t {
        StatusListResponse = 0,
        StatusResponse = 1,
        UserListResponse = 2,
        UserResponse = 3,
        DirectMessageListResponse = 4,
        DirectMessageResponse = 5,
        NoBodyResponse = 6, // done at the response head
        ImageResponse = 7,
        MiscResponse = 8,
    };

    static std::string version() { return "1.0.8"; }
    static std::unique_ptr<JtRptgeckNfphcn> microblogEngineWithDelegate(VkMicroblogEngineDelegate* delegate);

    // The delegate is not owned; it must outlive the engine or be the
    // engine's owner.
    explicit JtRptgeckNfphcn(VkMicroblogEngineDelegate* delegate);
    ~JtRptgeckNfphcn() override;
    JtRptgeckNfphcn(const JtRptgeckNfphcn&) = delete;
    JtRptgeckNfphcn& operator=(const JtRptgeckNfphcn&) = delete;

    // ---- Settings ----

    const std::optional<std::string>& username() const { return m_username; }
    const std::optional<std::string>& password() const { return m_password; }
    // Both at once; with clearsCookies, the shared cookies of the API host
    // are deleted afterwards.
    void setUsername(std::optional<std::string> username, std::optional<std::string> password);
    bool usesSecureConnection() const { return m_secureConnection; }
    void setUsesSecureConnection(bool secure) { m_secureConnection = secure; }
    bool clearsCookies() const { return m_clearsCookies; }
    void setClearsCookies(bool clears) { m_clearsCookies = clears; }
    const std::string& APIDomain() const { return m_APIDomain; }
    // None or empty restores the configured host.
    void setAPIDomain(std::optional<std::string> domain);
    const std::optional<std::string>& clientName() const { return m_clientName; }
    const std::optional<std::string>& clientVersion() const { return m_clientVersion; }
    const std::optional<std::string>& clientURL() const { return m_clientURL; }
    const std::optional<std::string>& clientSourceToken() const { return m_clientSourceToken; }
    // All four as given: a missing header value leaves its header out, a
    // missing token the "source" pair.
    void setClientName(std::optional<std::string> name, std::optional<std::string> version,
        std::optional<std::string> URL, std::optional<std::string> token);
    size_t maximumResponseLength() const { return m_maximumResponseLength; }
    // For connections started from now on.
    void setMaximumResponseLength(size_t length) { m_maximumResponseLength = length; }

    // ---- Connections ----

    std::vector<std::string> connectionIdentifiers() const;
    size_t numberOfConnections() const { return m_connections.size(); }
    // Cancels the connection and sends connectionFinished; nothing for an
    // unknown identifier.
    void closeConnection(const std::string& identifier);
    // Cancels every connection; no callbacks.
    void closeAllConnections();

    // ---- Operations (ids are sent as unsigned numbers; 0 and page or count
    // 0 leave their parameter out) ----

    using Identifier = std::optional<std::string>;
    using User = std::optional<std::string>;

    Identifier getPublicTimeline();
    Identifier getFollowedTimelineSinceIDWithMaximumIDStartingAtPageCount(
        uint64_t sinceID, uint64_t maximumID, int32_t page, int32_t count);
    Identifier getFollowedTimelineSinceIDStartingAtPageCount(uint64_t sinceID, int32_t page, int32_t count);
    Identifier getUserTimelineForSinceIDWithMaximumIDStartingAtPageCount(
        const User& user, uint64_t sinceID, uint64_t maximumID, int32_t page, int32_t count);
    Identifier getUserTimelineForSinceIDStartingAtPageCount(
        const User& user, uint64_t sinceID, int32_t page, int32_t count);
    Identifier getUpdate(uint64_t updateID);
    Identifier sendUpdateInReplyTo(const std::optional<std::string>& status, uint64_t replyID);
    Identifier sendUpdate(const std::optional<std::string>& status);
    Identifier deleteUpdate(uint64_t updateID);
    Identifier getRepliesSinceIDWithMaximumIDStartingAtPageCount(
        uint64_t sinceID, uint64_t maximumID, int32_t page, int32_t count);
    Identifier getRepliesSinceIDStartingAtPageCount(uint64_t sinceID, int32_t page, int32_t count);
    Identifier getRepliesStartingAtPage(int32_t page);
    Identifier getFeaturedUsers();
    Identifier getRecentlyUpdatedFriendsFor(const User& user, int32_t page);
    Identifier getFollowersIncludingCurrentStatus(bool includeCurrentStatus);
    Identifier getUserInformationFor(const User& user);
    Identifier getUserInformationForEmail(const std::optional<std::string>& email);
    Identifier getDirectMessagesSinceIDWithMaximumIDStartingAtPageCount(
        uint64_t sinceID, uint64_t maximumID, int32_t page, int32_t count);
    Identifier getDirectMessagesSinceIDStartingAtPage(uint64_t sinceID, int32_t page);
    Identifier getSentDirectMessagesSinceIDWithMaximumIDStartingAtPageCount(
        uint64_t sinceID, uint64_t maximumID, int32_t page, int32_t count);
    Identifier getSentDirectMessagesSinceIDStartingAtPage(uint64_t sinceID, int32_t page);
    Identifier sendDirectMessage(const std::optional<std::string>& message, const User& user);
    Identifier deleteDirectMessage(uint64_t updateID);
    Identifier enableUpdatesFor(const User& user);
    Identifier disableUpdatesFor(const User& user);
    Identifier isUser(const User& user, const User& followedUser);
    Identifier checkUserCredentials();
    Identifier endUserSession();
    Identifier setLocation(const std::optional<std::string>& location);
    // None or empty sends "none".
    Identifier setNotificationsDeliveryMethod(const std::optional<std::string>& method);
    Identifier getRateLimitStatus();
    Identifier getFavoriteUpdatesFor(const User& user, int32_t page);
    Identifier markUpdate(uint64_t updateID, bool favorite);
    Identifier enableNotificationsFor(const User& user);
    Identifier disableNotificationsFor(const User& user);
    Identifier block(const User& user);
    Identifier unblock(const User& user);
    Identifier getDowntimeSchedule();
    Identifier testService();
    // An absolute URL, escaped where it holds characters a URL cannot; sent
    // without headers or authorisation. The answer is an image.
    Identifier getImageAtURL(const std::string& URL);

    // ---- Connection and parser callbacks ----

    os::ChallengeAnswer connectionDidReceiveAuthenticationChallenge(
        VkMicroblogHTTPURLConnection& connection, const os::AuthenticationChallenge& challenge) override;
    void connectionDidReceiveResponse(
        VkMicroblogHTTPURLConnection& connection, const os::HttpUrlResponse& response) override;
    void connectionDidReceiveData(VkMicroblogHTTPURLConnection& connection, std::span<const uint8_t> bytes) override;
    void connectionDidFinishLoading(VkMicroblogHTTPURLConnection& connection) override;
    void connectionDidFailWithError(VkMicroblogHTTPURLConnection& connection, const os::Error& error) override;
    void parsingSucceededForRequest(
        const std::string& identifier, int32_t responseType, const os::Array& parsedObjects) override;
    void parsingFailedForRequest(const std::string& identifier, int32_t responseType, const os::Error& error) override;

    // `base` (none: empty) followed by the pairs "key=value" joined with
    // "&", values escaped by _encodeString; "?" before the first pair when
    // `prefixed`.
    static std::string _queryStringWithBase(
        const std::optional<std::string>& base, const MicroblogParameters& parameters, bool prefixed);
    // Percent escapes for a query value: everything but letters, digits and
    // - _ . ! ~ * ' ( ).
    static std::string _encodeString(std::string_view text);

protected:
    // Builds and starts one request to the API host: `path` is relative to
    // it, `parameters` go into the query, `body` (form pairs) and the source
    // pair into a POST's body. Returns the identifier, or nullopt when no
    // URL can be made.
    virtual Identifier _sendRequestWithMethod(const std::optional<std::string>& method, const std::string& path,
        const MicroblogParameters& parameters, const std::optional<std::string>& body, int32_t requestType,
        int32_t responseType);

    // "<scheme>://<APIDomain>/<path>"; nullopt when that is no URL.
    std::optional<os::Url> APIURL(std::string_view path) const;
    // Sets the client headers that have values.
    void setClientHeaders(os::UrlRequest& request) const;
    // The body of a POST: the body string, then "&source=<token>" (without
    // the "&" when there is no body string) when there is a token.
    std::string postBody(const std::optional<std::string>& body) const;
    // Starts the request as a connection kept in the table; its identifier.
    Identifier startConnection(os::UrlRequest request, int32_t requestType, int32_t responseType);

    VkMicroblogEngineDelegate* m_delegate;

private:
    // A POST about `user` (none: no request) answered with one user.
    Identifier postForUser(std::string_view stem, const User& user, int32_t requestType);
    void _parseDataForConnection(const VkMicroblogHTTPURLConnection& connection);
    // Cancels and forgets the connection and sends connectionFinished, once:
    // nothing when it is no longer in the table.
    void finishConnection(const std::string& identifier);

    std::optional<std::string> m_username;
    std::optional<std::string> m_password;
    std::map<std::string, std::shared_ptr<VkMicroblogHTTPURLConnection>> m_connections;
    std::optional<std::string> m_clientName = "JtRptgeckNfphcn";
    std::optional<std::string> m_clientVersion = "1.0";
    std::optional<std::string> m_clientURL;
    std::optional<std::string> m_clientSourceToken = "jtrptgecknfphcn";
    std::string m_APIDomain;
    bool m_secureConnection = true;
    bool m_clearsCookies = false;
    size_t m_maximumResponseLength = VkMicroblogHTTPURLConnection::DefaultMaximumDataLength;
};
