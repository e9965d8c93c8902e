#pragma once

#include "clients/ads/AdkWebViewDelegate.h"

class AdkAdObject;

// The delegate of a banner's or an interstitial's ad web view. A navigation
// of a shown ad is a click when a finger touched the view and the ad has
// shown for at least ClickDelay: the click is counted and its URL opens in
// the in-app browser, while the ad stays on its page. The first finished
// load of an ad being loaded shows it (state 6, impressions tracked for
// banners, the delegates told); a failed load before that ends the load
// with code 2, one after it changes nothing.
class AdkBannerWebViewDelegate : public AdkWebViewDelegate {
public:
    // Seconds after showing in which a navigation is never a click.
    static constexpr double ClickDelay = 0.15;

    // Becomes the delegate of the ad object's web view and tells the opener
    // of the ad object; the web view's delegate is cleared again on freeing.
    AdkBannerWebViewDelegate(AdkAdObject& objectPrivate, std::unique_ptr<AdkOpener> opener);
    ~AdkBannerWebViewDelegate() override;

    AdkAdObject& objectPrivate() const { return m_objectPrivate; }
    bool isClick(os::WebViewNavigationType type) const;

    bool shouldStartLoad(
        os::WebView& webView, const os::UrlRequest& request, os::WebViewNavigationType type, bool userGesture) override;
    void webViewDidFinishLoad(os::WebView& webView) override;
    void webViewDidFailLoadWithError(os::WebView& webView, const os::Error& error) override;
    void processAppEvent(const os::Dictionary& parameters) override;

private:
    AdkAdObject& m_objectPrivate;
};
