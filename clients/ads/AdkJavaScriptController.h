#pragma once

#include "clients/ads/AdkCachedFile.h"
#include "clients/ads/AdkScriptReplies.h"

#include "os/core/NotificationCenter.h"
#include "os/core/Url.h"
#include "os/core/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace os {
class WebView;
}
class AdkWebViewDelegate;

// An ad object that asks the core script for its ad URL. Main thread.
class AdkJavaScriptControllerDelegate {
public:
    virtual ~AdkJavaScriptControllerDelegate() = default;
    // The identifier of this object's build-ad call ("1", "2", ...).
    virtual void setRequestId(const std::string& requestId) = 0;
    // The parameters the core script builds the ad URL from; nullopt sends
    // no call.
    virtual std::optional<os::Dictionary> requestParameters() = 0;
    // The script's answer: "url", "type", "errors" and the rest of its
    // message.
    virtual void loadAdURL(const os::Dictionary& reply) = 0;
    // The script found the parameters invalid.
    virtual void invalidJavaScriptRequest() = 0;
    // No core script could be had, or its page did not load.
    virtual void failedJavaScriptFile() = 0;
    // The script did not answer within AdkScriptReplies::ReplyTimeout.
    virtual void javaScriptDidNotAnswer() = 0;
};

// The one shared runner of the ad server's core script: downloads the
// script (revalidated at most once an hour, the expiry kept in the ad
// statistics "AdkObjectPrivate" under "expireDate"), runs it in a hidden
// web view that is never shown, and asks it once per ad load to build the
// ad URL: ADK_buildAdURL(<the parameters as JSON>);. Answers come back as
// the page's "loadAdURL" and "invalidRequest" messages, routed by
// "request_id"; "loadSdkConstants" (the answer to ADK_getSdkConstants();)
// keeps the script's rich-media settings and hands them to the rich-media
// script interceptor: its three script locations (a missing one leaves that
// kind without) and its switch ("mraid_disable_redirect" "1" turns it off,
// any other value or none on).
//
// Only the hidden page's messages count: an ad page cannot forge an answer.
// A call without an answer within the reply time-out (AdkScriptReplies) is
// dropped and its ad object told; a hidden page that failed to load is made again on the next call.
// Ad objects are not owned: one that went meanwhile is skipped.
class AdkJavaScriptController : public AdkCachedFileDelegate {
public:
    struct SdkConstants {
        std::optional<std::string> bannerImplementationPath;
        std::optional<std::string> interstitialImplementationPath;
        std::optional<std::string> expandedBannerImplementationPath;
        bool redirectsAllowed = true;
    };

    static AdkJavaScriptController& sharedInstance();
    // Lets the shared controller go; the next sharedInstance() is new
    // (tests).
    static void clear();

    // The core script's URL on the media host (https unless the setting
    // names its scheme); nullopt without a media host.
    static std::optional<os::Url> coreScriptURL();
    static std::optional<os::Url> pageBaseURL();

    AdkJavaScriptController();
    ~AdkJavaScriptController() override;
    AdkJavaScriptController(const AdkJavaScriptController&) = delete;
    AdkJavaScriptController& operator=(const AdkJavaScriptController&) = delete;

    // The entry of an ad load: `delegate` waits for the script at `url`
    // (nullopt: there is none, and it fails at once).
    void executeJavaScriptFileFromURL(
        const std::optional<os::Url>& url, const std::weak_ptr<AdkJavaScriptControllerDelegate>& delegate);

    std::string cachedJavaScriptFileURL() const;
    void clearCachedFile();
    // Runs `command` in the hidden page, or keeps it until the page loaded.
    void runCommandOnWebView(const std::string& command);

    const SdkConstants& sdkConstants() const { return m_sdkConstants; }
    bool shouldCheckOid() const { return m_shouldCheckOid; }
    size_t outstandingCount() const { return m_replies.count(); }
    size_t pendingCount() const { return m_pendingDelegates.size(); }
    // The hidden page (tests look at it); null before the first call.
    const std::shared_ptr<os::WebView>& hiddenWebView() const { return m_buildAdWebView; }

    // AdkCachedFileDelegate
    std::optional<os::Error> cachedFileShouldRedirectToURL(AdkCachedFile& file, const os::Url& url) override;
    void cachedFileDownloadDidEnd(AdkCachedFile& file) override;
    void cachedFileDownloadDidFail(AdkCachedFile& file, const std::optional<os::Error>& error) override;

private:
    void failedToDownloadJavaScript();
    void failPending();
    void buildAdURLForPendingDelegates();
    void buildAdURLFromRequestParameters(const std::string& requestId, const std::optional<os::Dictionary>& parameters);
    void setupBuildAdWebView();
    void dropBuildAdWebView();
    void webViewDidFinishLoad();
    void webViewDidFailLoad();
    void failAll();
    // The entry under the reply's "request_id", removed; null when none.
    std::shared_ptr<AdkJavaScriptControllerDelegate> takeDelegate(const os::Value& userInfo);
    void loadAdURL(const os::Notification& notification);
    void invalidRequest(const os::Notification& notification);
    void loadSdkConstants(const os::Notification& notification);

    std::shared_ptr<AdkCachedFile> m_buildAdJS;
    std::unique_ptr<AdkWebViewDelegate> m_buildAdWebViewDelegate;
    std::shared_ptr<os::WebView> m_buildAdWebView;
    // Oldest first.
    std::vector<std::weak_ptr<AdkJavaScriptControllerDelegate>> m_pendingDelegates;
    AdkScriptReplies m_replies;
    // Oldest first.
    std::vector<std::string> m_pendingJavaScriptCommands;
    bool m_shouldCheckOid = false;
    SdkConstants m_sdkConstants;
    std::vector<os::ObserverToken> m_replyObservers;
    std::vector<os::ObserverToken> m_pageObservers;
};
