/*
 * Keeps an ad page's view, its entry in the URL stash and what the page has been told in step.
 * Loading HTML goes through setURL, which swaps the stash entry; orientation changes go to the
 * page as script, and ad events as notifications posted to it. The touch handlers pass each event
 * to the base view first and then feed the gesture recognizer. A recognized gesture opens an
 * alert, whose button press comes back here because the view is the alert's delegate.
 */
#include "clients/ads/AdkWebView.h"

#include "clients/ads/AdkAdURLStash.h"
#include "clients/ads/AdkIdentifierUtilities.h"
#include "clients/ads/AdkNotificationCenter.h"
#include "clients/ads/AdkRequest.h"

#include "os/core/string_format.h"
#include "os/services/Pasteboard.h"
#include "os/ui/Touch.h"

namespace {

constexpr std::string_view CreativeInfoTitle = "Creative Info";
constexpr std::string_view NoCreativeInfo = "Creative information is not available";
// "Copy" is the one button added besides "OK", which takes index 0.
constexpr int CopyButtonIndex = 1;

std::optional<int> orientationDegrees(int orientation)
{
    switch (orientation) {
    case 1:
        return 0;
    case 2:
        return 180;
    case 3:
        return 90;
    case 4:
        return -90;
    default:
        return std::nullopt;
    }
}

}

AdkWebView::AdkWebView(os::Rect frame)
    : os::WebView(frame)
{
    reset();
    // Only the ad page itself speaks to the client: a frame of another
    // origin inside it (a third party's) reaches no message, mail composer
    // or other application.
    setOtherSchemesOnlyFromPageOrigin(true);
}

AdkWebView::~AdkWebView()
{
    // The alert can outlive the view and holds a plain pointer to it as delegate, so the link is
    // cut here.
    if (auto alert = m_alert.lock())
        alert->setDelegate(nullptr);
    setDelegate(nullptr);
    AdkAdURLStash::remove(m_url);
}

void AdkWebView::reset()
{
    // Ad pages fill the view and show what is behind them where they are
    // see-through. Pages are laid out at the view's size; the engine finds
    // no telephone numbers or addresses and plays media inline on its own.
    setClipsToBounds(true);
    setBackgroundColor(os::Paint::clear());
}

void AdkWebView::setURL(std::optional<os::Url> url)
{
    // The old URL is the key of the old entry, so the entry goes before m_url is overwritten.
    AdkAdURLStash::remove(m_url);
    m_url = std::move(url);
    AdkAdURLStash::add(m_url, this);
}

void AdkWebView::loadHTMLString(std::string_view html, const std::optional<os::Url>& baseUrl)
{
    setURL(baseUrl);
    os::WebView::loadHTMLString(html, baseUrl);
}

// Holds the superview weakly, so a saved place does not keep it alive. The delegate is a plain
// pointer and must still exist when restoreState puts it back. A second call overwrites the first
// saved place.
void AdkWebView::saveState()
{
    m_savedFrame = frame();
    m_savedSuperview = superview() ? superview()->shared_from_this() : nullptr;
    m_savedDelegate = delegate();
    m_savedState = true;
}

void AdkWebView::restoreState()
{
    if (!m_savedState)
        return;
    // The superview may own the last reference; without this one, removeFromSuperview could
    // destroy the view in the middle of the method.
    auto keepAlive = shared_from_this();
    removeFromSuperview();
    setFrame(m_savedFrame);
    m_savedFrame = {};
    // When the old superview is gone the view stays detached, but its frame and delegate are still
    // restored.
    if (auto superview = m_savedSuperview.lock())
        superview->addSubview(keepAlive);
    m_savedSuperview.reset();
    setDelegate(m_savedDelegate);
    m_savedDelegate = nullptr;
    m_savedState = false;
}

void AdkWebView::notifyOfSdkEvent(std::string_view event)
{
    if (isLoading())
        return;
    os::Dictionary info{
        {"version", AdkRequest::sdkVersion()}, {"device", AdkIdentifierUtilities::sharedInstance().deviceSubmodel()}};
    AdkNotificationCenter::defaultCenter().postJSNotification(event, &info, *this);
}

std::string AdkWebView::orientationScript(int orientation, bool fireEvent)
{
    std::optional<int> degrees = orientationDegrees(orientation);
    if (!degrees)
        return {};
    // A getter is defined in place of an assignment, so the page reads the given number from
    // window.orientation. Code 4, for example, yields "return -90;".
    std::string script = os::formatString("window.__defineGetter__('orientation',function(){return %i;});", *degrees);
    if (fireEvent)
        script += "(function(){var event = document.createEvent('Events');event.initEvent('orientationchange', true, "
                  "false);window.dispatchEvent(event);})();";
    return script;
}

void AdkWebView::setHtmlWindowWithOrientation(int orientation, bool fireEvent)
{
    // m_orientation starts at 0, which is no valid code, so the first valid one gets through.
    if (!orientationDegrees(orientation) || orientation == m_orientation)
        return;
    m_orientation = orientation;
    stringByEvaluatingJavaScriptFromString(orientationScript(orientation, fireEvent));
}

void AdkWebView::didRotateToOrientation(int orientation)
{
    setHtmlWindowWithOrientation(orientation, !AdkIdentifierUtilities::isOSAtLeastMajor(5, 0, 0));
}

void AdkWebView::handleGesture()
{
    if (!m_showDebug)
        return;
    std::vector<std::string> others;
    if (m_adDebugDialog)
        others.emplace_back("Copy");
    // The cast has to happen here: os::AlertViewDelegate is a private base, so std::make_shared
    // could not convert the pointer itself.
    auto alert = std::make_shared<os::AlertView>(std::string(CreativeInfoTitle),
        m_adDebugDialog.value_or(std::string(NoCreativeInfo)), static_cast<os::AlertViewDelegate*>(this), "OK",
        std::move(others));
    m_alert = alert;
    alert->show();
}

void AdkWebView::alertViewClickedButtonAtIndex(os::AlertView&, int buttonIndex)
{
    // The text is checked again because setAdDebugDialog may have cleared it while the alert was
    // up.
    if (buttonIndex == CopyButtonIndex && m_adDebugDialog)
        os::Pasteboard::general()->setString(*m_adDebugDialog);
}

void AdkWebView::touchesBegan(const os::TouchSet& touches, const os::Event& event)
{
    os::WebView::touchesBegan(touches, event);
    m_touched = true;
    size_t fingersDown = event.allTouches().size();
    // A new gesture starts with the first finger down.
    if (fingersDown == touches.size())
        m_gesture.reset();
    m_gesture.touchesBegan(touches.size(), fingersDown);
}

void AdkWebView::touchesMoved(const os::TouchSet& touches, const os::Event& event)
{
    os::WebView::touchesMoved(touches, event);
    const os::Touch& touch = touches.any();
    m_gesture.touchMoved(touch.previousLocationInView(this), touch.locationInView(this));
}

void AdkWebView::touchesEnded(const os::TouchSet& touches, const os::Event& event)
{
    os::WebView::touchesEnded(touches, event);
    m_gesture.touchesEnded();
    if (m_gesture.state() == AdkImpressionTicketGestureRecognizer::State::Recognized)
        handleGesture();
}

void AdkWebView::touchesCancelled(const os::TouchSet& touches, const os::Event& event)
{
    os::WebView::touchesCancelled(touches, event);
    m_gesture.touchesCancelled();
}
