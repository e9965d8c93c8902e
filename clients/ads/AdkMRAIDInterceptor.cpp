/*
 * Replaces the "mraid.js" an ad page asks for with the script for its kind of ad. allow() claims
 * the name with the web views' hook; a claimed request then reaches answerClaimedScript(), which
 * either lets it load normally or builds an interceptor. The constructor picks the location on the
 * calling thread, and startLoading() fetches it on a worker and completes the shared answer. The
 * locations and the allowed flag live in one mutex-guarded state.
 */
#include "clients/ads/AdkMRAIDInterceptor.h"

#include "clients/ads/AdkAdObject.h"
#include "clients/ads/AdkAdURLStash.h"
#include "clients/ads/AdkBannerWebViewDelegate.h"
#include "clients/ads/AdkNetworkUtilities.h"
#include "clients/ads/AdkWebView.h"

#include "os/core/log.h"
#include "os/net/UrlConnection.h"
#include "os/web/WebSubresourceHook.h"

#include <mutex>

namespace {

// An empty member means that requests for this kind of ad are failed, not passed on to the page's
// server.
struct Locations {
    std::optional<std::string> banner;
    std::optional<std::string> interstitial;
    std::optional<std::string> expandedBanner;
};

Locations defaultLocations()
{
    std::string base =
        AdkNetworkUtilities::originOfHost(os::serviceSettingString(AdkMRAIDInterceptor::ScriptHostSetting));
    if (base.empty())
        return {};
    return {base + std::string(AdkMRAIDInterceptor::BannerPath),
        base + std::string(AdkMRAIDInterceptor::InterstitialPath),
        base + std::string(AdkMRAIDInterceptor::ExpandedBannerPath)};
}

// The locations are set by the core script's constants and read when a
// request is answered; guarded so that any thread may read them.
struct InterceptorState {
    std::mutex mutex;
    Locations locations = defaultLocations();
    // False from the start, so isAllowed() is true even before allow(); what brings requests in is
    // the claim made there.
    bool disallowed = false;
};

// Built on the first call, which is also when the script host setting is first read for the
// default locations.
InterceptorState& state()
{
    static InterceptorState shared;
    return shared;
}

// The member pointer selects the kind, so that locking is written once for all three setters.
void setLocation(std::optional<std::string> Locations::*kind, std::optional<std::string> location)
{
    std::lock_guard lock(state().mutex);
    state().locations.*kind = std::move(location);
}

// Returns a copy made under the lock, so the caller can use it while another thread sets a new
// location.
std::optional<std::string> location(std::optional<std::string> Locations::*kind)
{
    std::lock_guard lock(state().mutex);
    return state().locations.*kind;
}

void answerClaimedScript(const os::ClaimedSubresource& claimed, std::shared_ptr<os::SubresourceAnswer> answer)
{
    // The hook claims by file name alone, so requests from ordinary pages arrive here too and are
    // handed back to load normally.
    if (!AdkMRAIDInterceptor::canInitWithRequest(claimed.request, claimed.view)) {
        answer->loadNormally();
        return;
    }
    AdkMRAIDInterceptor(claimed.request, claimed.view).startLoading(std::move(answer));
}

// A transport error takes precedence. Otherwise the status becomes the error code, for example
// 404, or 0 when there was no response.
os::Error fetchError(const os::UrlLoadResult& result)
{
    if (result.error)
        return *result.error;
    int status = result.response ? result.response->statusCode() : 0;
    return os::Error::withMessage("os.net", status, "The script host answered with status " + std::to_string(status));
}

} // namespace

void AdkMRAIDInterceptor::allow()
{
    {
        // The flag is set before the claim, so the first request handed over already finds the
        // interceptor allowed. The lock ends before the hook is called.
        std::lock_guard lock(state().mutex);
        state().disallowed = false;
    }
    os::WebSubresourceHook::claim(std::string(ScriptName), answerClaimedScript);
}

void AdkMRAIDInterceptor::disallow()
{
    {
        std::lock_guard lock(state().mutex);
        // Set before the release, so a request that still arrives fails the isAllowed() check and
        // loads normally.
        state().disallowed = true;
    }
    os::WebSubresourceHook::release(std::string(ScriptName));
}

bool AdkMRAIDInterceptor::isAllowed()
{
    std::lock_guard lock(state().mutex);
    return !state().disallowed;
}

void AdkMRAIDInterceptor::setBannerImplementationPath(std::optional<std::string> location)
{
    setLocation(&Locations::banner, std::move(location));
}

void AdkMRAIDInterceptor::setInterstitialImplementationPath(std::optional<std::string> location)
{
    setLocation(&Locations::interstitial, std::move(location));
}

void AdkMRAIDInterceptor::setExpandedBannerImplementationPath(std::optional<std::string> location)
{
    setLocation(&Locations::expandedBanner, std::move(location));
}

std::optional<std::string> AdkMRAIDInterceptor::bannerImplementationPath()
{
    return location(&Locations::banner);
}

std::optional<std::string> AdkMRAIDInterceptor::interstitialImplementationPath()
{
    return location(&Locations::interstitial);
}

std::optional<std::string> AdkMRAIDInterceptor::expandedBannerImplementationPath()
{
    return location(&Locations::expandedBanner);
}

void AdkMRAIDInterceptor::resetToDefaultPaths()
{
    // Computed before locking, so the settings lookup does not hold up readers of the state.
    Locations defaults = defaultLocations();
    std::lock_guard lock(state().mutex);
    state().locations = std::move(defaults);
}

std::optional<os::Url> AdkMRAIDInterceptor::refererURLFromRequest(const os::UrlRequest& request)
{
    std::optional<std::string> referer = request.valueForHttpHeaderField("Referer");
    if (!referer || referer->empty())
        return std::nullopt;
    // A referrer that does not parse as a URL counts as none, like a missing one.
    return os::Url::parse(*referer);
}

bool AdkMRAIDInterceptor::shouldRedirectForMRAID(const os::UrlRequest& request)
{
    std::string text = request.url().string();
    // Compared first because a location may itself end in "/mraid.js"; a page that asks for it
    // directly then gets it unchanged. The match is on the whole URL text, so an added query makes
    // it a different URL.
    for (const auto& scriptLocation :
        {bannerImplementationPath(), interstitialImplementationPath(), expandedBannerImplementationPath()}) {
        if (scriptLocation && *scriptLocation == text)
            return false;
    }
    const std::string& path = request.url().path();
    // The path excludes the query, so "/a/b/mraid.js?v=2" matches, while "/mraid.js/" leaves an
    // empty last component. Without any slash rfind() gives npos, and npos + 1 is 0, which takes
    // the whole path.
    return path.substr(path.rfind('/') + 1) == ScriptName;
}

AdkWebView* AdkMRAIDInterceptor::adPageViewForRequest(const os::UrlRequest& request, os::WebView* askingView)
{
    // A known asking view decides alone: when it fails these checks, the referrer is not tried.
    if (askingView) {
        auto* adView = dynamic_cast<AdkWebView*>(askingView);
        if (!adView || !adView->url())
            return nullptr;
        // The stash must lead from the view's page back to this same view; an entry that names
        // another view does not count.
        return AdkAdURLStash::viewForURL(*adView->url()) == adView ? adView : nullptr;
    }
    std::optional<os::Url> referer = refererURLFromRequest(request);
    return referer ? AdkAdURLStash::viewForURL(*referer) : nullptr;
}

bool AdkMRAIDInterceptor::canInitWithRequest(const os::UrlRequest& request, os::WebView* askingView)
{
    return isAllowed() && shouldRedirectForMRAID(request) && adPageViewForRequest(request, askingView);
}

AdkMRAIDInterceptor::AdkMRAIDInterceptor(const os::UrlRequest& request, os::WebView* askingView)
{
    // Looks the view up again instead of taking it from canInitWithRequest(). Without one the
    // location stays empty and startLoading() fails the request.
    AdkWebView* view = adPageViewForRequest(request, askingView);
    if (!view)
        return;
    // A view without a delegate also ends up here with null and gets the expanded-banner script,
    // leaving ad objects unmarked.
    auto* bannerDelegate = dynamic_cast<AdkBannerWebViewDelegate*>(view->delegate());
    if (!bannerDelegate) {
        m_mraidLocationToLoad = expandedBannerImplementationPath();
        return;
    }
    AdkAdObject& ad = bannerDelegate->objectPrivate();
    m_mraidLocationToLoad = ad.isInterstitial() ? interstitialImplementationPath() : bannerImplementationPath();
    // Marked when the script is chosen, so the mark stands even if the location is missing or the
    // fetch fails later.
    ad.setIsMRAID(true);
}

void AdkMRAIDInterceptor::startLoading(std::shared_ptr<os::SubresourceAnswer> answer) const
{
    // A missing location and one that does not parse end in the same error.
    std::optional<os::Url> scriptUrl = m_mraidLocationToLoad ? os::Url::parse(*m_mraidLocationToLoad) : std::nullopt;
    if (!scriptUrl) {
        answer->fail(os::Error(std::string(NoLocationErrorDomain), NoLocationErrorCode));
        return;
    }
    // Captures the URL and the answer by value and not `this`: the interceptor is a temporary in
    // answerClaimedScript() and may be gone before the worker runs.
    os::WebSubresourceHook::perform([scriptUrl = *scriptUrl, answer = std::move(answer)] {
        os::UrlLoadResult result = os::UrlConnection::sendSynchronousRequest(os::UrlRequest(scriptUrl, FetchTimeout));
        int status = result.response ? result.response->statusCode() : 0;
        // The status is checked as well, so that the body of an error reply such as a 404 is not
        // run as the script.
        if (result.succeeded() && status >= 200 && status < 300) {
            answer->respond("application/javascript", std::move(result.data));
            return;
        }
        os::Error error = fetchError(result);
        os::log("The MRAID script %s could not be loaded: %s", scriptUrl.string().c_str(),
            error.localizedDescription().c_str());
        answer->fail(error);
    });
}
