/*
 * Builds ad addresses by running the core script in a hidden web page. An ad object queues itself
 * as a delegate; once the script file is there, each waiting delegate's parameters go to the page
 * as a command, and the page's answers come back as notifications that lead to the waiter recorded
 * for them. Delegates still in the queue and those waiting for an answer are kept apart, because a
 * failed download concerns the first group and a failed page both. Commands given before the page
 * has loaded are held and run in order afterwards.
 */
#include "clients/ads/AdkJavaScriptController.h"

#include "clients/ads/AdkMRAIDInterceptor.h"
#include "clients/ads/AdkMacros.h"
#include "clients/ads/AdkNetworkUtilities.h"
#include "clients/ads/AdkNotificationCenter.h"
#include "clients/ads/AdkOpener.h"
#include "clients/ads/AdkStatisticsCore.h"
#include "clients/ads/AdkWebViewDelegate.h"

#include "os/core/Date.h"
#include "os/core/log.h"
#include "os/services/settings.h"
#include "os/web/WebView.h"

namespace {

// The core script is checked again with its server at most this often.
constexpr double RevalidationInterval = 3600;
constexpr std::string_view StatisticsIdentifier = "AdkObjectPrivate";
constexpr std::string_view ExpireDateKey = "expireDate";
// Scheme and host (with port) of the hidden page's base URL, "https://"
// when the setting names a host alone; the media host when unset.
constexpr os::ServiceSetting PageHostSetting{"adPageHost", "VESPERINE_AD_PAGE_HOST"};

// The hidden page has no user: nothing it asks for is opened.
class HiddenPageOpener : public AdkOpener {
public:
    void openNotification(const AdkNotification&) override { }
    void openBrowserToURL(const os::Url&, int) override { }
    void openApp(const os::Url&) override { }
    void openEmailComposer(const os::Url&) override { }
    void openSmsComposer(const os::Url&) override { }
};

// Never freed at exit: its hidden page must not outlive the web engine's own
// process-wide objects, which go at exit in an order of their own.
std::unique_ptr<AdkJavaScriptController>& sharedController()
{
    static auto* controller = new std::unique_ptr<AdkJavaScriptController>();
    return *controller;
}

// The path must begin with its slash, as it is appended directly to the origin. A host that yields
// no origin gives no URL, and the caller then treats the script as not available.
std::optional<os::Url> originOf(std::string host, std::string_view path)
{
    std::string origin = AdkNetworkUtilities::originOfHost(std::move(host));
    if (origin.empty())
        return std::nullopt;
    return os::Url::parse(origin + std::string(path));
}

// Gives text alone: information that is no dictionary, a missing key and a value of another type
// all come back as nothing. A check_oid sent as the number 1 is therefore read as absent.
std::optional<std::string> textOf(const os::Value& userInfo, std::string_view key)
{
    if (!userInfo.isDictionary())
        return std::nullopt;
    const os::Value* value = userInfo.asDictionary().get(key);
    if (!value || !value->isString())
        return std::nullopt;
    return value->asString();
}

// Empty both without a file and without content, so callers need a single test for "no script
// yet".
std::string scriptOf(const std::shared_ptr<AdkCachedFile>& file)
{
    if (!file)
        return {};
    return file->contentAsString().value_or("");
}

// The address under which the page's notifications are observed. Whoever posts them has to use the
// WebView pointer too, or the observers do not match.
const void* identity(const std::shared_ptr<os::WebView>& webView)
{
    return static_cast<const void*>(webView.get());
}

}

AdkJavaScriptController& AdkJavaScriptController::sharedInstance()
{
    auto& controller = sharedController();
    // Made at first use and again after clear(), which destroys the old controller with its page,
    // file and waiters.
    if (!controller)
        controller = std::make_unique<AdkJavaScriptController>();
    return *controller;
}

void AdkJavaScriptController::clear()
{
    sharedController().reset();
}

std::optional<os::Url> AdkJavaScriptController::coreScriptURL()
{
    return originOf(
        os::serviceSettingString(AdkNetworkUtilities::MediaHostSetting), AdkNetworkUtilities::SDKJavaScriptPath);
}

std::optional<os::Url> AdkJavaScriptController::pageBaseURL()
{
    // The page's own host setting comes first; when it is empty the page shares the media host
    // with the script.
    std::string host = os::serviceSettingString(PageHostSetting);
    if (host.empty())
        host = os::serviceSettingString(AdkNetworkUtilities::MediaHostSetting);
    return originOf(host, "/");
}

AdkJavaScriptController::AdkJavaScriptController()
    : m_buildAdWebViewDelegate(std::make_unique<AdkWebViewDelegate>(std::make_unique<HiddenPageOpener>()))
{
}

AdkJavaScriptController::~AdkJavaScriptController()
{
    // Those still waiting are dropped without being told. The observers and the file's delegate
    // pointer lead back to this object, so they go before its members are destroyed.
    m_replies.takeAll();
    m_replyObservers.clear();
    m_pageObservers.clear();
    clearCachedFile();
    dropBuildAdWebView();
}

void AdkJavaScriptController::executeJavaScriptFileFromURL(
    const std::optional<os::Url>& url, const std::weak_ptr<AdkJavaScriptControllerDelegate>& delegate)
{
    // Queued before anything is decided, so that each way out below, even the immediate failure
    // without a URL, reaches this delegate too.
    m_pendingDelegates.push_back(delegate);
    if (!url) {
        failedToDownloadJavaScript();
        return;
    }
    // Without a file the cached address is empty, so the first call comes through here as well. A
    // changed address drops the old file first, and its script with it.
    if (cachedJavaScriptFileURL() != url->string()) {
        clearCachedFile();
        m_buildAdJS = std::make_shared<AdkCachedFile>(this, *url, "core-");
    }
    AdkStatisticsCore store{std::string(StatisticsIdentifier)};
    const os::Value* expiry = store.dateForKey(ExpireDateKey);
    // A missing date counts as still valid, so a script that is present is used without a check.
    // Example: a check at 12:00 stores 13:00; a call at 12:30 uses the script as it is, one at
    // 13:01 stores 14:01 and asks the server.
    bool withinHour = !expiry || expiry->asDate() >= os::Date::now();
    if (withinHour && !scriptOf(m_buildAdJS).empty()) {
        cachedFileDownloadDidEnd(*m_buildAdJS);
        return;
    }
    // Stored before the outcome is known: if the check fails while an older script is present, the
    // next check still waits for the hour. With no script at all, the empty test above leads to a
    // new attempt at once.
    store.setDate(os::Date::now().addingSeconds(RevalidationInterval), std::string(ExpireDateKey));
    store.synchronize();
    m_buildAdJS->validate();
}

std::string AdkJavaScriptController::cachedJavaScriptFileURL() const
{
    if (!m_buildAdJS || !m_buildAdJS->sourceURL())
        return {};
    return m_buildAdJS->sourceURL()->string();
}

void AdkJavaScriptController::clearCachedFile()
{
    if (!m_buildAdJS)
        return;
    // The delegate is taken off before the cancel, so the file cannot call back into this
    // controller while it is being dropped or later.
    m_buildAdJS->setDelegate(nullptr);
    m_buildAdJS->cancel();
    m_buildAdJS.reset();
}

void AdkJavaScriptController::runCommandOnWebView(const std::string& command)
{
    // The first test guards the second: the web view delegate exists even without a page, and what
    // it knows may concern one that was dropped.
    if (m_buildAdWebView && m_buildAdWebViewDelegate->hasLoadedAtLeastOnce()) {
        m_buildAdWebView->stringByEvaluatingJavaScriptFromString(command);
        return;
    }
    m_pendingJavaScriptCommands.push_back(command);
}

std::optional<os::Error> AdkJavaScriptController::cachedFileShouldRedirectToURL(AdkCachedFile&, const os::Url&)
{
    return std::nullopt;
}

void AdkJavaScriptController::cachedFileDownloadDidEnd(AdkCachedFile&)
{
    // The waiting ads come first, so their commands stand ahead of the request for the constants
    // when the page is still loading.
    buildAdURLForPendingDelegates();
    runCommandOnWebView("ADK_getSdkConstants();");
}

void AdkJavaScriptController::cachedFileDownloadDidFail(AdkCachedFile&, const std::optional<os::Error>&)
{
    failedToDownloadJavaScript();
}

void AdkJavaScriptController::failedToDownloadJavaScript()
{
    // An older script is better than none: if one is still in the file, the waiting ads are served
    // from it and do not hear of the failed check.
    if (!scriptOf(m_buildAdJS).empty()) {
        buildAdURLForPendingDelegates();
        return;
    }
    failPending();
}

// Each waiting ad object hears of the failure once and waits no more, so a
// later script cannot start a load it has given up.
void AdkJavaScriptController::failPending()
{
    // The list is moved away first, because a delegate may ask again while it is being told. Its
    // new entry then lands in the emptied member and neither disturbs this loop nor gets lost.
    auto pending = std::move(m_pendingDelegates);
    m_pendingDelegates.clear();
    for (const auto& weak : pending) {
        if (auto delegate = weak.lock())
            delegate->failedJavaScriptFile();
    }
}

void AdkJavaScriptController::buildAdURLForPendingDelegates()
{
    if (scriptOf(m_buildAdJS).empty()) {
        failPending();
        return;
    }
    while (!m_pendingDelegates.empty()) {
        auto weak = m_pendingDelegates.front();
        // Taken off before any work is done on it, so a call that comes back in here does not
        // handle the same delegate twice. Ad objects that have gone are passed over.
        m_pendingDelegates.erase(m_pendingDelegates.begin());
        auto delegate = weak.lock();
        if (!delegate)
            continue;
        std::string requestId = m_replies.add(weak);
        buildAdURLFromRequestParameters(requestId, delegate->requestParameters());
    }
}

void AdkJavaScriptController::buildAdURLFromRequestParameters(
    const std::string& requestId, const std::optional<os::Dictionary>& parameters)
{
    if (!m_buildAdWebView)
        setupBuildAdWebView();
    if (!parameters) {
        // Without parameters there is nothing to ask the page, so the entry just made for an
        // answer is withdrawn.
        m_replies.forget(requestId);
        return;
    }
    std::string json = AdkMacros::jsonifyDictionary(&*parameters).value_or("");
    runCommandOnWebView("ADK_buildAdURL(" + AdkMacros::scriptText(std::move(json)) + ");");
}

void AdkJavaScriptController::setupBuildAdWebView()
{
    // A new delegate for each page, so that hasLoadedAtLeastOnce speaks of this page. One kept
    // from an earlier page could let commands run before the script is in place.
    m_buildAdWebViewDelegate = std::make_unique<AdkWebViewDelegate>(std::make_unique<HiddenPageOpener>());
    m_buildAdWebView = std::make_shared<os::WebView>(os::Rect{});
    m_buildAdWebView->setHidden(true);
    m_buildAdWebView->setOtherSchemesOnlyFromPageOrigin(true);
    m_buildAdWebView->setDelegate(m_buildAdWebViewDelegate.get());
    const void* page = identity(m_buildAdWebView);
    AdkNotificationCenter& center = AdkNotificationCenter::defaultCenter();
    // All observers are registered before the load begins, so neither the end of the load nor an
    // early answer can be missed.
    m_pageObservers.clear();
    m_pageObservers.push_back(
        center.addObserver("webViewDidFinishLoad", page, [this](const os::Notification&) { webViewDidFinishLoad(); }));
    m_pageObservers.push_back(
        center.addObserver("webViewDidFailLoad", page, [this](const os::Notification&) { webViewDidFailLoad(); }));
    // Answers count only from this page.
    m_replyObservers.clear();
    m_replyObservers.push_back(
        center.addObserver("loadAdURL", page, [this](const os::Notification& note) { loadAdURL(note); }));
    m_replyObservers.push_back(
        center.addObserver("invalidRequest", page, [this](const os::Notification& note) { invalidRequest(note); }));
    m_replyObservers.push_back(
        center.addObserver("loadSdkConstants", page, [this](const os::Notification& note) { loadSdkConstants(note); }));
    // The script stands in the page's head and has therefore run by the time the load ends, which
    // is when the held commands call its functions.
    m_buildAdWebView->loadHTMLString(
        "<html><head><script>" + scriptOf(m_buildAdJS) + "</script></head><body></body></html>", pageBaseURL());
}

void AdkJavaScriptController::dropBuildAdWebView()
{
    // Observers and delegate go before the load is stopped, so that stopping it cannot report a
    // failure for a page that is being dropped on purpose.
    m_pageObservers.clear();
    m_replyObservers.clear();
    if (m_buildAdWebView) {
        m_buildAdWebView->setDelegate(nullptr);
        m_buildAdWebView->stopLoading();
    }
    m_buildAdWebView.reset();
}

void AdkJavaScriptController::webViewDidFinishLoad()
{
    m_pageObservers.clear();
    // The page is tested in each round because a command may end in its being dropped. Each
    // command leaves the list before it runs, so it cannot run twice.
    while (!m_pendingJavaScriptCommands.empty() && m_buildAdWebView) {
        std::string command = m_pendingJavaScriptCommands.front();
        m_pendingJavaScriptCommands.erase(m_pendingJavaScriptCommands.begin());
        m_buildAdWebView->stringByEvaluatingJavaScriptFromString(command);
    }
}

// The page is made again at the next call; the ad objects waiting on this
// one are told and forgotten, so a late answer cannot reach them.
void AdkJavaScriptController::webViewDidFailLoad()
{
    // The held commands belong to ads that are about to be told of the failure and must not run in
    // the next page. The page is dropped before they are told, so a delegate that asks again at
    // once gets a new one.
    m_pendingJavaScriptCommands.clear();
    dropBuildAdWebView();
    failAll();
}

void AdkJavaScriptController::failAll()
{
    // Gathers those waiting for an answer and those still queued, and empties both lists before
    // the first call. A delegate that queues itself again while being told is thus kept for the
    // next attempt.
    std::vector<AdkScriptReplies::Waiter> told = m_replies.takeAll();
    told.insert(told.end(), m_pendingDelegates.begin(), m_pendingDelegates.end());
    m_pendingDelegates.clear();
    for (const auto& weak : told) {
        if (auto delegate = weak.lock())
            delegate->failedJavaScriptFile();
    }
}

// Null when the answer carries no text as its request_id, or when no living waiter is found for
// it; the callers then ignore the answer.
std::shared_ptr<AdkJavaScriptControllerDelegate> AdkJavaScriptController::takeDelegate(const os::Value& userInfo)
{
    std::optional<std::string> requestId = textOf(userInfo, "request_id");
    if (!requestId)
        return nullptr;
    return m_replies.take(*requestId);
}

void AdkJavaScriptController::loadAdURL(const os::Notification& notification)
{
    std::optional<std::string> checkOid = textOf(notification.userInfo, "check_oid");
    // The check is on unless the page clearly says otherwise: missing or "1" gives true, "0" gives
    // false. It is set even when nobody waits for this answer any more.
    m_shouldCheckOid = !checkOid || *checkOid == "1";
    if (auto delegate = takeDelegate(notification.userInfo)) {
        os::Dictionary reply =
            notification.userInfo.isDictionary() ? notification.userInfo.asDictionary() : os::Dictionary();
        delegate->loadAdURL(reply);
    }
}

void AdkJavaScriptController::invalidRequest(const os::Notification& notification)
{
    // Logged before the waiter is looked up, so the message appears even if the ad object has
    // gone.
    os::log("Invalid Request: %s", notification.userInfo.description().c_str());
    if (auto delegate = takeDelegate(notification.userInfo))
        delegate->invalidJavaScriptRequest();
}

void AdkJavaScriptController::loadSdkConstants(const os::Notification& notification)
{
    const os::Value& info = notification.userInfo;
    // A path that the answer leaves out becomes empty and is passed on as such, so it replaces the
    // value of an earlier answer.
    m_sdkConstants.bannerImplementationPath = textOf(info, "mraid_banner_path");
    m_sdkConstants.interstitialImplementationPath = textOf(info, "mraid_interstitial_path");
    m_sdkConstants.expandedBannerImplementationPath = textOf(info, "mraid_expanded_banner_path");
    // The page's flag is a negative one: "1" forbids the redirects, while any other text or no
    // value at all allows them.
    m_sdkConstants.redirectsAllowed = textOf(info, "mraid_disable_redirect") != "1";
    AdkMRAIDInterceptor::setBannerImplementationPath(m_sdkConstants.bannerImplementationPath);
    AdkMRAIDInterceptor::setInterstitialImplementationPath(m_sdkConstants.interstitialImplementationPath);
    AdkMRAIDInterceptor::setExpandedBannerImplementationPath(m_sdkConstants.expandedBannerImplementationPath);
    if (m_sdkConstants.redirectsAllowed)
        AdkMRAIDInterceptor::allow();
    else
        AdkMRAIDInterceptor::disallow();
}
