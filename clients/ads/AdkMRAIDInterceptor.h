#pragma once

#include "os/net/UrlRequest.h"
#include "os/services/settings.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace os {
class SubresourceAnswer;
class WebView;
}

class AdkWebView;

// Answers the rich-media script "mraid.js" that ad pages load with the
// client's own script for the kind of ad: banner, interstitial or expanded
// banner, fetched from the ad server's script host. Serving it to a banner's
// or an interstitial's page marks that ad object as a rich-media ad.
//
// Nothing is intercepted until allow(): from then on web views hand over
// every sub-resource request named exactly "mraid.js" (os::WebSubresourceHook)
// and the interceptor answers those of ad pages (adPageViewForRequest); the
// others, and requests for the script locations themselves, load normally.
// Class operations and the constructor run on the main thread.
class AdkMRAIDInterceptor {
public:
    // Host of the client's rich-media scripts; the default locations are on it.
    static constexpr os::ServiceSetting ScriptHostSetting{"adMraidHost", "VESPERINE_AD_MRAID_HOST"};
    static constexpr std::string_view BannerPath = "/mraid/v1/mraid_app_banner.js";
    static constexpr std::string_view InterstitialPath = "/mraid/v1/mraid_app_interstitial.js";
    static constexpr std::string_view ExpandedBannerPath = "/mraid/v1/mraid_app_expanded_banner.js";
    static constexpr std::string_view ScriptName = "mraid.js";
    // Seconds the script host may go without answering before the page's
    // script load fails.
    static constexpr double FetchTimeout = 10;
    // The failure of a request whose kind of ad has no script location.
    static constexpr std::string_view NoLocationErrorDomain = "NSCocoaErrorDomain";
    static constexpr int NoLocationErrorCode = -1000;

    static void allow();
    static void disallow();
    static bool isAllowed();

    // Script locations (absolute URL texts); none leaves that kind without.
    static void setBannerImplementationPath(std::optional<std::string> location);
    static void setInterstitialImplementationPath(std::optional<std::string> location);
    static void setExpandedBannerImplementationPath(std::optional<std::string> location);
    static std::optional<std::string> bannerImplementationPath();
    static std::optional<std::string> interstitialImplementationPath();
    static std::optional<std::string> expandedBannerImplementationPath();
    // The three locations on the script host (none without the setting).
    static void resetToDefaultPaths();

    // The request's "Referer" (any case) as a URL; none when missing or empty.
    static std::optional<os::Url> refererURLFromRequest(const os::UrlRequest& request);
    // False for the script locations themselves; otherwise whether the last
    // component of the URL's path is exactly "mraid.js".
    static bool shouldRedirectForMRAID(const os::UrlRequest& request);
    // The ad web view whose page asked. The asking view, when it is an ad web
    // view whose recorded page is in the URL stash; when the asking view is
    // unknown, the view the stash holds for the referrer (to another origin
    // the referrer is only the page's origin, so this is the fall-back). None
    // for a page outside the ad web views.
    static AdkWebView* adPageViewForRequest(const os::UrlRequest& request, os::WebView* askingView);
    // Allowed, a script request, and from an ad page.
    static bool canInitWithRequest(const os::UrlRequest& request, os::WebView* askingView);

    // Chooses the script: for a page of a banner's or an interstitial's web
    // view (its delegate an AdkBannerWebViewDelegate) the banner or the
    // interstitial script by the ad object's type, and the ad object is
    // marked as rich media; for any other ad page the expanded-banner script.
    AdkMRAIDInterceptor(const os::UrlRequest& request, os::WebView* askingView);

    const std::optional<std::string>& mraidLocationToLoad() const { return m_mraidLocationToLoad; }

    // Answers with the chosen script as "application/javascript", fetched on
    // one of the sub-resource hook's few worker threads. Without a location, or when the fetch fails or
    // times out, the page's script load fails.
    void startLoading(std::shared_ptr<os::SubresourceAnswer> answer) const;
    void stopLoading() const { }

private:
    std::optional<std::string> m_mraidLocationToLoad;
};
