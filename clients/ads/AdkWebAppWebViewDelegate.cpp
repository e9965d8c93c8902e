/*
 * Brackets the base delegate's load callbacks with the page-load timing calls and holds a
 * requested "onshow" in two flags, one for the pending wish and one that lets the event out a
 * single time.
 */
#include "clients/ads/AdkWebAppWebViewDelegate.h"

#include "clients/ads/AdkOpener.h"
#include "clients/ads/AdkWebView.h"
#include "clients/ads/page_load_timings.h"

AdkWebAppWebViewDelegate::AdkWebAppWebViewDelegate(AdkWebView& webView)
    : AdkWebViewDelegate(std::make_unique<AdkOpener>())
    , m_webView(webView)
{
}

void AdkWebAppWebViewDelegate::setPendingOnShow(bool pending)
{
    m_pendingOnShow = pending;
    if (!m_webView.isLoading())
        postOnShowEvent();
}

void AdkWebAppWebViewDelegate::postOnShowEvent()
{
    if (!m_pendingOnShow || m_calledOnShow)
        return;
    m_webView.notifyOfSdkEvent("onshow");
    m_pendingOnShow = false;
    m_calledOnShow = true;
}

void AdkWebAppWebViewDelegate::webViewDidStartLoad(os::WebView& webView)
{
    page_load_timings::loadStarted();
    AdkWebViewDelegate::webViewDidStartLoad(webView);
}

void AdkWebAppWebViewDelegate::webViewDidFinishLoad(os::WebView& webView)
{
    page_load_timings::loadFinished();
    AdkWebViewDelegate::webViewDidFinishLoad(webView);
    // Comes after the base class's work, which tells the page its orientation.
    postOnShowEvent();
}
