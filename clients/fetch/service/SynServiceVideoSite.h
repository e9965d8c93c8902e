#pragma once

#include "clients/fetch/service/SynServiceAccount.h"
#include "os/services/settings.h"

#include <memory>
#include <optional>
#include <string>

// The feed service of the video site: the account layer with the site's
// service identifier ("videosite"), protocol version ("2.0"), feed and
// upload URLs, namespaces and standard upload chunks. Requests carry the
// developer key as "X-Syn-Key: key=<key>" when one is set, and the answer
// to an inserted upload entry is read as a video entry.
//
//   auto service = SynServiceVideoSite::create();
//   service->setVideoSiteDeveloperKey(key);
//   service->setAuthorizer(auth);
//   service->fetchEntryByInsertingEntry(upload,
//       *SynServiceVideoSite::videoSiteUploadURLForUserID("default"), callbacks);
//
// The feed, upload and sign-in hosts ("host" or "host:port") are service
// settings; the roots are always https.
class SynServiceVideoSite : public SynServiceAccount {
public:
    static constexpr os::ServiceSetting FeedHostSetting{"videoSiteFeedHost", "VESPERINE_VIDEOSITE_FEED_HOST"};
    static constexpr os::ServiceSetting UploadHostSetting{"videoSiteUploadHost", "VESPERINE_VIDEOSITE_UPLOAD_HOST"};
    static constexpr os::ServiceSetting SignInHostSetting{"videoSiteSignInHost", "VESPERINE_VIDEOSITE_SIGNIN_HOST"};
    static constexpr std::string_view DefaultFeedHost = "www.videosite.example";
    static constexpr std::string_view DefaultUploadHost = "uploads.videosite.example";
    static constexpr std::string_view DefaultSignInHost = "accounts.videosite.example";

    // Also enters the video site's entry and feed classes into the registry,
    // so that answers parse into them.
    static std::shared_ptr<SynServiceVideoSite> create();

    // --- Class constants ---

    // "https://<feed host>/feeds/" and "https://<upload host>/resumable/feeds/".
    static std::string feedRootURLString();
    static std::string serviceUploadRootURLString();

    // --- URL builders (null only when a setting makes no URL) ---

    // ".../api/videos" without a feed identifier, else
    // ".../api/standardfeeds/<feedID>".
    static std::optional<os::Url> videoSiteURLForFeedID(const std::optional<std::string>& feedID);
    static std::optional<os::Url> videoSiteURLForChannelsFeeds();
    static std::optional<os::Url> videoSiteURLForChannelStandardFeedID(const std::string& feedID);
    // ".../api/users/<user>[/<userFeedID>]", the user escaped for a path.
    static std::optional<os::Url> videoSiteURLForUserID(
        const std::string& userID, const std::optional<std::string>& userFeedID);
    // ".../api/events?author=<user>", the user escaped as a query value.
    static std::optional<os::Url> videoSiteActivityFeedURLForUserID(const std::string& userID);
    // "<upload root>api/users/<user>/uploads", the user escaped for a path.
    static std::optional<os::Url> videoSiteUploadURLForUserID(const std::string& userID);

    // --- Settings ---

    const std::optional<std::string>& videoSiteDeveloperKey() const { return m_developerKey; }
    void setVideoSiteDeveloperKey(std::optional<std::string> key) { m_developerKey = std::move(key); }

    // --- What the bases ask of the class ---

    std::optional<std::string> defaultServiceID() const override { return "videosite"; }
    std::optional<std::string> defaultServiceVersion() const override { return "2.0"; }
    uint32_t defaultServiceUploadChunkSize() const override { return StandardUploadChunkSizeMarker; }
    SynStringDictionary standardServiceNamespaces() const override;
    std::optional<std::string> serviceRootURLString() const override { return feedRootURLString(); }
    std::string defaultSignInDomain() const override;
    // The sign-in posts a form.
    std::vector<std::pair<std::string, std::string>> customAuthenticationRequestHeaders() const override
    {
        return {{"Content-Type", "application/x-www-form-urlencoded"}};
    }

    // The account layer's request, with "X-Syn-Key" when a key is set.
    os::UrlRequest requestForURL(const os::Url& url, const std::optional<std::string>& ETag,
        const std::optional<std::string>& httpMethod, SynServiceTicketBase* ticket) override;
    // An expected upload entry (or a subclass of it) becomes a video entry:
    // the site answers an upload with the video it made.
    std::shared_ptr<SynServiceTicketBase> fetchAuthenticatedObjectWithURL(SynServiceFetchCall call) override;

protected:
    SynServiceVideoSite() = default;
    friend class SynServiceBase;

private:
    std::optional<std::string> m_developerKey;
};
