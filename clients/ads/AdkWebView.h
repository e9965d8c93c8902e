#pragma once

#include "clients/ads/AdkImpressionTicketGestureRecognizer.h"

#include "os/ui/AlertView.h"
#include "os/web/WebView.h"

#include <memory>
#include <optional>
#include <string>

// The web view that shows ad pages: a web view with the ad client's
// settings (clipped, see-through), the page URL it shows recorded for the
// URL stash, a placement it can be lifted out of and put back into, scripts
// that tell the page of ad events and of the orientation, a flag set when a
// finger touched it, and a debug gesture (a zig-zag swipe) that shows the
// creative's debug text in a "Creative Info" alert. Main thread; make it
// with std::make_shared.
class AdkWebView : public os::WebView, private os::AlertViewDelegate {
public:
    explicit AdkWebView(os::Rect frame = {});
    ~AdkWebView() override;

    // The ad client's settings, applied on creation.
    void reset();

    // A finger touched the view since the flag was last cleared.
    bool touched() const { return m_touched; }
    void setTouched(bool touched) { m_touched = touched; }
    // The creative's debug text, shown by the debug gesture.
    const std::optional<std::string>& adDebugDialog() const { return m_adDebugDialog; }
    void setAdDebugDialog(std::optional<std::string> text) { m_adDebugDialog = std::move(text); }
    // Whether the debug gesture shows its alert (starts true).
    bool showDebug() const { return m_showDebug; }
    void setShowDebug(bool show) { m_showDebug = show; }
    const AdkImpressionTicketGestureRecognizer& gesture() const { return m_gesture; }

    // The page URL recorded for this view; recording one replaces the
    // previous one in the URL stash.
    const std::optional<os::Url>& url() const { return m_url; }
    void setURL(std::optional<os::Url> url);
    // Records the base URL, then loads.
    void loadHTMLString(std::string_view html, const std::optional<os::Url>& baseUrl) override;

    // Lifting the view out of its place (superview, frame, delegate) and
    // putting it back. restoreState without a saved placement does nothing.
    void saveState();
    void restoreState();
    bool hasSavedState() const { return m_savedState; }

    // Tells the page of an ad event ("onshow", "onhide", "expanding",
    // "collapsed") with the client's version and the device. While a page
    // loads nothing is sent and the event is not kept for later: callers
    // that need the page to hear it send it again once the page finished.
    void notifyOfSdkEvent(std::string_view event);

    // Orientation codes: 1 portrait, 2 upside down, 3 landscape left,
    // 4 landscape right; others are ignored, and so is the code the page
    // was told last. The page's window.orientation becomes 0, 180, 90 or
    // -90, and with `fireEvent` the window gets an "orientationchange".
    void setHtmlWindowWithOrientation(int orientation, bool fireEvent);
    void forceRotateToOrientation(int orientation) { setHtmlWindowWithOrientation(orientation, true); }
    // After a rotation: systems from 5.0 on fire the event themselves.
    void didRotateToOrientation(int orientation);
    // The script for the orientation code (empty for a code outside 1-4).
    static std::string orientationScript(int orientation, bool fireEvent);

    // The debug gesture was recognized: the "Creative Info" alert.
    void handleGesture();

    void touchesBegan(const os::TouchSet& touches, const os::Event& event) override;
    void touchesMoved(const os::TouchSet& touches, const os::Event& event) override;
    void touchesEnded(const os::TouchSet& touches, const os::Event& event) override;
    void touchesCancelled(const os::TouchSet& touches, const os::Event& event) override;

private:
    void alertViewClickedButtonAtIndex(os::AlertView& alertView, int buttonIndex) override;

    bool m_touched = false;
    int m_orientation = 0;
    bool m_savedState = false;
    os::Rect m_savedFrame;
    std::weak_ptr<os::View> m_savedSuperview;
    os::WebViewDelegate* m_savedDelegate = nullptr;
    AdkImpressionTicketGestureRecognizer m_gesture;
    std::optional<std::string> m_adDebugDialog;
    bool m_showDebug = true;
    std::optional<os::Url> m_url;
    std::weak_ptr<os::AlertView> m_alert;
};
