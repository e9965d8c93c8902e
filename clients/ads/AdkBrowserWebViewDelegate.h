#pragma once

#include "clients/ads/AdkWebViewDelegate.h"

class AdkBrowserController;

// The in-app browser's web view delegate: the ad client's navigation policy
// after counting link and form navigations to "http" and "https" pages;
// every load start, finish and failure refreshes the browser's toolbar and
// the first load is timed ("plpl", then "plpd").
class AdkBrowserWebViewDelegate : public AdkWebViewDelegate {
public:
    // `browser` is not owned; it clears the web view's delegate when it goes.
    explicit AdkBrowserWebViewDelegate(AdkBrowserController& browser);

    bool shouldStartLoad(
        os::WebView& webView, const os::UrlRequest& request, os::WebViewNavigationType type, bool userGesture) override;
    void webViewDidStartLoad(os::WebView& webView) override;
    void webViewDidFinishLoad(os::WebView& webView) override;
    void webViewDidFailLoadWithError(os::WebView& webView, const os::Error& error) override;

private:
    AdkBrowserController& m_browser;
};
