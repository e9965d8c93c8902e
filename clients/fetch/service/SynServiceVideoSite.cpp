/*
 * Builds the video site's feed and upload addresses and adapts the account layer's fetches to the
 * site. The URL builders start from one of two roots, which are put together anew on each call, so
 * a changed host setting shows in the next URL. create() registers the entry and feed classes
 * before it hands out a service. Two overrides wrap the account layer: one changes the expected
 * class before the fetch is passed on, the other adds the key header after the request is built.
 */
#include "clients/fetch/service/SynServiceVideoSite.h"

#include "clients/feed/SynUtilities.h"
#include "clients/feed/video/SynEntryVideoSiteUpload.h"
#include "clients/feed/video/SynVideoSiteConstants.h"
#include "clients/feed/video/SynVideoSiteEntries.h"
#include "clients/feed/video/SynVideoSiteFeeds.h"

namespace {

std::string hostSetting(os::ServiceSetting setting, std::string_view fallback)
{
    std::string host = os::serviceSettingString(setting, fallback);
    return host.empty() ? std::string(fallback) : host;
}

std::string pathEscaped(const std::string& text)
{
    return SynUtilities::stringByURLEncodingForURI(text);
}

}

std::shared_ptr<SynServiceVideoSite> SynServiceVideoSite::create()
{
    registerVideoSiteClasses();
    return make<SynServiceVideoSite>();
}

// --- Class constants ---

std::string SynServiceVideoSite::feedRootURLString()
{
    return "https://" + hostSetting(FeedHostSetting, DefaultFeedHost) + "/feeds/";
}

std::string SynServiceVideoSite::serviceUploadRootURLString()
{
    return "https://" + hostSetting(UploadHostSetting, DefaultUploadHost) + "/resumable/feeds/";
}

std::string SynServiceVideoSite::defaultSignInDomain() const
{
    return hostSetting(SignInHostSetting, DefaultSignInHost);
}

SynStringDictionary SynServiceVideoSite::standardServiceNamespaces() const
{
    return SynVideoSiteConstants::videoSiteNamespaces();
}

// --- URL builders ---

std::optional<os::Url> SynServiceVideoSite::videoSiteURLForFeedID(const std::optional<std::string>& feedID)
{
    // The identifier goes in unescaped, so it must already be fit for a path.
    return os::Url::parse(feedRootURLString() + "api/" + (feedID ? "standardfeeds/" + *feedID : std::string("videos")));
}

std::optional<os::Url> SynServiceVideoSite::videoSiteURLForChannelsFeeds()
{
    return os::Url::parse(feedRootURLString() + "api/channels");
}

std::optional<os::Url> SynServiceVideoSite::videoSiteURLForChannelStandardFeedID(const std::string& feedID)
{
    return os::Url::parse(feedRootURLString() + "api/channelstandardfeeds/" + feedID);
}

std::optional<os::Url> SynServiceVideoSite::videoSiteURLForUserID(
    const std::string& userID, const std::optional<std::string>& userFeedID)
{
    // The user is escaped below but the feed name is not, so a slash in it adds a path segment.
    const std::string feed = userFeedID ? "/" + *userFeedID : std::string();
    return os::Url::parse(feedRootURLString() + "api/users/" + pathEscaped(userID) + feed);
}

std::optional<os::Url> SynServiceVideoSite::videoSiteActivityFeedURLForUserID(const std::string& userID)
{
    // Query escaping differs from path escaping: "a b&c" becomes "a+b%26c", which keeps the
    // ampersand from starting a second parameter.
    return os::Url::parse(
        feedRootURLString() + "api/events?author=" + SynUtilities::stringByURLEncodingStringParameter(userID));
}

std::optional<os::Url> SynServiceVideoSite::videoSiteUploadURLForUserID(const std::string& userID)
{
    return os::Url::parse(serviceUploadRootURLString() + "api/users/" + pathEscaped(userID) + "/uploads");
}

// --- Requests and answers ---

os::UrlRequest SynServiceVideoSite::requestForURL(const os::Url& url, const std::optional<std::string>& ETag,
    const std::optional<std::string>& httpMethod, SynServiceTicketBase* ticket)
{
    auto request = SynServiceAccount::requestForURL(url, ETag, httpMethod, ticket);
    // An empty key counts as no key, so a bare "key=" is not sent.
    if (m_developerKey && !m_developerKey->empty())
        request.setValue("key=" + *m_developerKey, "X-Syn-Key");
    return request;
}

std::shared_ptr<SynServiceTicketBase> SynServiceVideoSite::fetchAuthenticatedObjectWithURL(SynServiceFetchCall call)
{
    // A call without an expected class passes through unchanged.
    if (call.objectClass && call.objectClass->isSubclassOf(SynEntryVideoSiteUpload::staticClass()))
        call.objectClass = &SynEntryVideoSiteVideo::staticClass();
    return SynServiceAccount::fetchAuthenticatedObjectWithURL(std::move(call));
}
