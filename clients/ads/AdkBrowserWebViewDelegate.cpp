/*
 * Counts page navigations made by link or form and keeps the load timings and the browser's
 * toolbar in step with the web view, while the base class decides whether a load may start. Each
 * load event reaches the base class before the toolbar is refreshed, so the refresh sees whatever
 * the base class changed. Start and finish mark the timings before anything else; a failure marks
 * none.
 */
#include "clients/ads/AdkBrowserWebViewDelegate.h"

#include "clients/ads/AdkBrowserController.h"
#include "clients/ads/AdkOpener.h"
#include "clients/ads/AdkStatistics.h"
#include "clients/ads/page_load_timings.h"

#include <algorithm>

AdkBrowserWebViewDelegate::AdkBrowserWebViewDelegate(AdkBrowserController& browser)
    : AdkWebViewDelegate(std::make_unique<AdkOpener>())
    , m_browser(browser)
{
}

bool AdkBrowserWebViewDelegate::shouldStartLoad(
    os::WebView& webView, const os::UrlRequest& request, os::WebViewNavigationType type, bool userGesture)
{
    // Counted before the base class decides, so a navigation it refuses counts too. A scheme such
    // as "tel" adds to neither count.
    if (type == os::WebViewNavigationType::LinkClicked || type == os::WebViewNavigationType::FormSubmitted) {
        std::string scheme = request.url().scheme();
        // "HTTPS" must count like "https". The lambda takes an unsigned char because tolower() is
        // undefined for negative values.
        std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
        if (scheme == "http")
            AdkStatistics::sharedStatistics().incrementPageNavigationCount();
        else if (scheme == "https")
            AdkStatistics::sharedStatistics().incrementSSLPageNavigationCount();
    }
    return AdkWebViewDelegate::shouldStartLoad(webView, request, type, userGesture);
}

void AdkBrowserWebViewDelegate::webViewDidStartLoad(os::WebView& webView)
{
    page_load_timings::loadStarted();
    AdkWebViewDelegate::webViewDidStartLoad(webView);
    m_browser.refreshToolbar();
}

void AdkBrowserWebViewDelegate::webViewDidFinishLoad(os::WebView& webView)
{
    page_load_timings::loadFinished();
    AdkWebViewDelegate::webViewDidFinishLoad(webView);
    m_browser.refreshToolbar();
}

void AdkBrowserWebViewDelegate::webViewDidFailLoadWithError(os::WebView& webView, const os::Error& error)
{
    AdkWebViewDelegate::webViewDidFailLoadWithError(webView, error);
    m_browser.refreshToolbar();
}
