#pragma once

#include "clients/ads/AdkWebViewDelegate.h"

class AdkWebView;

// The web-app screen's web view delegate: the ad client's navigation policy
// with the page-load timings "plpl" and "plpd", and the "onshow" event sent
// to the page once, as soon as the screen shows and the page is not loading.
class AdkWebAppWebViewDelegate : public AdkWebViewDelegate {
public:
    // `webView` is the screen's page view (not owned).
    explicit AdkWebAppWebViewDelegate(AdkWebView& webView);

    // Asks for "onshow"; it goes at once unless the page is loading, else
    // when the load finishes.
    void setPendingOnShow(bool pending);
    void postOnShowEvent();
    bool calledOnShow() const { return m_calledOnShow; }

    void webViewDidStartLoad(os::WebView& webView) override;
    void webViewDidFinishLoad(os::WebView& webView) override;

private:
    AdkWebView& m_webView;
    bool m_pendingOnShow = false;
    bool m_calledOnShow = false;
};
