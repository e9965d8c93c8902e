/*
 * Puts each navigation of an ad page through a chain of checks in which the first match decides:
 * empty URL, in-page jump, rich-media link, message URL, ordinary URL. True lets the web view
 * load; whatever is acted on as a message or handed to the opener answers false. The user-gesture
 * flag travels down the chain to the points where a page could leave the application. Posts carry
 * the web view's address, so an observer can follow a single view.
 */
#include "clients/ads/AdkWebViewDelegate.h"

#include "clients/ads/AdkAdObject.h"
#include "clients/ads/AdkClickTrackerCollection.h"
#include "clients/ads/AdkIdentifierUtilities.h"
#include "clients/ads/AdkNetworkUtilities.h"
#include "clients/ads/AdkNotification.h"
#include "clients/ads/AdkNotificationCenter.h"
#include "clients/ads/AdkStatistics.h"
#include "clients/ads/AdkWebView.h"
#include "clients/ads/adk_orientation.h"

#include "os/core/log.h"
#include "os/ui/ViewController.h"
#include <cctype>

#include <limits>

namespace {

// The orientation the application's screens are shown in (portrait only).
constexpr int StatusBarOrientation = 1;

std::string lowercased(std::string_view text)
{
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char above 127 may have.
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Observers are matched by address, so the pointer is taken as os::WebView in one place. A class
// with several bases can have a different address for each of them.
const void* identity(const os::WebView& webView)
{
    return static_cast<const void*>(&webView);
}

// Stops at `limit` parts and drops the rest, so a huge list costs no more than a short one:
// "a,b,c" with limit 2 gives "a" and "b". Empty text gives one empty part, not an empty list.
std::vector<std::string> splitAtCommas(std::string_view text, size_t limit)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() < limit) {
        size_t comma = text.find(',', start);
        parts.emplace_back(
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return parts;
}

// The "u" of a tracking message, when it is a web address.
std::optional<os::Url> trackingURL(const AdkNotification& message)
{
    std::optional<std::string> text = message.parameter("u");
    std::optional<os::Url> url = text ? os::Url::parse(*text) : std::nullopt;
    if (!url || url->host().empty() || (url->scheme() != "http" && url->scheme() != "https"))
        return std::nullopt;
    return url;
}

bool isInPageJump(const os::WebView& webView, const os::Url& url)
{
    if (!url.fragment())
        return false;
    std::optional<os::UrlRequest> current = webView.request();
    return current &&
        AdkNetworkUtilities::urlStringWithoutHashFragment(current->url().string()) ==
        AdkNetworkUtilities::urlStringWithoutHashFragment(url.string());
}

}

AdkWebViewDelegate::AdkWebViewDelegate(std::unique_ptr<AdkOpener> opener)
    : m_opener(std::move(opener))
{
}

AdkWebViewDelegate::~AdkWebViewDelegate() = default;

bool AdkWebViewDelegate::webViewShouldStartLoadWithRequest(
    os::WebView& webView, const os::UrlRequest& request, os::WebViewNavigationType type)
{
    return shouldStartLoad(webView, request, type, webView.isUserGestureNavigation());
}

bool AdkWebViewDelegate::shouldStartLoad(
    os::WebView& webView, const os::UrlRequest& request, os::WebViewNavigationType type, bool userGesture)
{
    const os::Url& url = request.url();
    if (url.string().empty())
        return false;
    // Schemes are compared in lower case, so "MAILTO:" counts as mail. The message check below
    // gets the URL as written.
    std::string scheme = lowercased(url.scheme());
    if (std::optional<std::string> userAgent = request.valueForHttpHeaderField("User-Agent"))
        AdkNetworkUtilities::setUserAgentString(*userAgent);
    // The opener is brought up to date on each question, since the screen can change between two
    // navigations and the later steps may open something on it.
    m_opener->setViewController(m_viewController);
    if (auto* adView = dynamic_cast<AdkWebView*>(&webView))
        m_opener->setWebView(adView);

    if (type == os::WebViewNavigationType::LinkClicked) {
        // Comes before the posts, so a jump within the page is not reported as a web action.
        if (isInPageJump(webView, url))
            return false;
        AdkAdObject* ad = m_opener->adController();
        // Rich-media ads send clicked web links to the browser. Their frames and scripted loads
        // arrive with another navigation type and load in place.
        if (scheme.starts_with("http") && ad && ad->isMRAID()) {
            m_opener->openBrowserToURL(url, adk::AnyOrientation);
            return false;
        }
    }
    if (AdkNotification::isNotificationURL(url))
        return handleMessage(webView, url, userGesture);
    if (type != os::WebViewNavigationType::Other || url.path().size() >= 2)
        AdkNotificationCenter::defaultCenter().post(
            "didReceiveWebAction", identity(webView), os::Dictionary{{"u", url.string()}});
    return handleOrdinaryURL(webView, url, scheme, userGesture);
}

bool AdkWebViewDelegate::handleMessage(os::WebView& webView, const os::Url& url, bool userGesture)
{
    // A message URL that cannot be read is still reported, with "u" alone, and still refused.
    std::optional<AdkNotification> message = AdkNotification::notificationFromURL(url);
    os::Dictionary info{{"u", url.string()}};
    if (message)
        info.set("a", message->name());
    // Posted before the message is acted on, so observers hear of a "close" before the screen
    // gives itself up.
    AdkNotificationCenter::defaultCenter().post("didReceiveWebAction", identity(webView), std::move(info));
    if (message)
        actOnMessage(webView, url, *message, userGesture);
    return false;
}

void AdkWebViewDelegate::actOnMessage(
    os::WebView& webView, const os::Url& url, const AdkNotification& message, bool userGesture)
{
    const std::string& name = message.name();
    const os::Dictionary noParameters;
    const os::Dictionary& parameters = message.parameters() ? *message.parameters() : noParameters;
    if (name == "click" || name == "httpTrack") {
        if (std::optional<os::Url> target = trackingURL(message))
            AdkClickTrackerCollection::sharedInstance().trackURL(*target, name == "click");
    } else if (name == "close") {
        // The controller type knows nothing of relinquishing, so this casts across to the other
        // base. Without a controller, or with one of another kind, the result is null and "close"
        // does nothing.
        if (auto* screen = dynamic_cast<AdkRelinquishingScreen*>(m_viewController))
            screen->relinquishScreen();
    } else if (name == "log") {
        // The page's text goes in as an argument, so a "%" in it is not taken as a format
        // directive.
        if (std::optional<std::string> text = message.parameter("string"))
            os::logDebug("%s", text->c_str());
    } else if (name == "open") {
        // Only an "open" that leaves the application needs the gesture; others, such as
        // "a=webapp", go to the opener without one.
        if (AdkOpener::leavesApplication(message) && !userGesture)
            os::log("Ad page: \"open\" of another application refused: no user gesture");
        else
            m_opener->openNotification(message);
    } else if (name == "touch") {
        processTouchSignals(parameters);
    } else if (name == "vibrate") {
        // Nothing on this platform vibrates.
    } else if (name == "canOpenURLs") {
        processCanOpenURLs(splitAtCommas(message.parameter("urls").value_or(""), MaximumOpenableQuestions), webView);
    } else if (name == "appEvent") {
        processAppEvent(parameters);
    } else {
        // The core script's replies and the other pages' own messages reach
        // their observers after this navigation was refused.
        AdkNotificationCenter::defaultCenter().postNotificationFromURL(url, identity(webView), 0.0);
    }
}

bool AdkWebViewDelegate::handleOrdinaryURL(
    os::WebView& webView, const os::Url& url, const std::string& scheme, bool userGesture)
{
    // In effect this is every scheme except "file", "about", "http" and "https"; "tel" and unknown
    // schemes count as leaving too.
    bool leavesThePage = scheme == "mailto" || scheme == "sms" ||
        (scheme != "file" && scheme != "about" && scheme != "http" && scheme != "https");
    if (leavesThePage && !userGesture) {
        // A page may open a composer or another application only when the
        // user asked for it with a tap.
        os::log("Ad page: %s was not opened: no user gesture", url.string().c_str());
        return false;
    }
    if (scheme == "mailto") {
        m_opener->openEmailComposer(url);
        return false;
    }
    if (scheme == "sms") {
        m_opener->openSmsComposer(url);
        return false;
    }
    if (scheme == "file")
        return m_allowFileAccess;
    if (scheme == "about")
        return true;
    if (leavesThePage) {
        m_opener->openApp(url);
        return false;
    }
    auto* adView = dynamic_cast<AdkWebView*>(&webView);
    // Skips the update for a URL already recorded, which saves taking the stash entry out and
    // putting it back.
    if (adView && adView->url() != url)
        adView->setURL(url);
    return true;
}

void AdkWebViewDelegate::webViewDidFinishLoad(os::WebView& webView)
{
    if (auto* adView = dynamic_cast<AdkWebView*>(&webView))
        adView->forceRotateToOrientation(StatusBarOrientation);
    if (m_hasLoadedAtLeastOnce)
        return;
    // Set before the post and the hook, so a load that finishes while they run is not taken for
    // the first page again.
    m_hasLoadedAtLeastOnce = true;
    AdkNotificationCenter::defaultCenter().post("webViewDidFinishLoad", identity(webView));
    loadedFirstPage(webView);
}

void AdkWebViewDelegate::webViewDidFailLoadWithError(os::WebView& webView, const os::Error&)
{
    AdkNotificationCenter::defaultCenter().post("webViewDidFailLoad", identity(webView));
}

void AdkWebViewDelegate::processTouchSignals(const os::Dictionary& parameters)
{
    AdkStatistics::sharedStatistics().recordTouchSignal(
        intForKey("tx", parameters), intForKey("ty", parameters), intForKey("td", parameters));
}

void AdkWebViewDelegate::processCanOpenURLs(const std::vector<std::string>& urls, os::WebView& webView)
{
    // Cut again here, because this public hook can be called with a list that did not pass through
    // the message table's split.
    std::vector<std::string> asked(urls.begin(), urls.begin() + std::min(urls.size(), MaximumOpenableQuestions));
    os::Dictionary openable = AdkIdentifierUtilities::sharedInstance().canOpenURLs(asked);
    AdkNotificationCenter::defaultCenter().postJSNotification("openableURLs", &openable, webView);
}

void AdkWebViewDelegate::processAppEvent(const os::Dictionary&) { }

void AdkWebViewDelegate::loadedFirstPage(os::WebView&) { }

int32_t AdkWebViewDelegate::intForKey(std::string_view key, const os::Dictionary& dictionary)
{
    const os::Value* value = dictionary.get(key);
    if (!value)
        return -1;
    int64_t number = value->toInteger(0);
    // Values outside the 32-bit range are clamped instead of wrapped: 5000000000 becomes
    // 2147483647. A stored -1 cannot be told from a missing entry.
    if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
        return number < 0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(number);
}
