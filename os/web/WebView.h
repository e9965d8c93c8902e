#pragma once

#include "os/core/Error.h"
#include "os/core/Timer.h"
#include "os/core/Url.h"
#include "os/net/UrlRequest.h"
#include "os/ui/View.h"
#include "os/web/WebPageNotice.h"
#include "os/web/web_error.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace os {

class WebView;

// What started a navigation (the values the platform gives them).
enum class WebViewNavigationType : int {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5,
};

// Told about every navigation of a web view and about its page loads. All
// calls come on the main thread; the view may be released from inside them.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;

    // Asked before every navigation of the page and its frames: loads,
    // links, form submissions, redirects, history moves, and URLs of schemes
    // the view never loads (such as "snconnect:"), which reach only this
    // question. A submitted POST form's request carries the fields it sends
    // as its body, form-encoded, the pressed button included. Answering
    // false refuses the navigation. The default allows it.
    virtual bool webViewShouldStartLoadWithRequest(
        WebView& webView, const UrlRequest& request, WebViewNavigationType navigationType)
    {
        (void)webView;
        (void)request;
        (void)navigationType;
        return true;
    }
    // The main frame started loading a page.
    virtual void webViewDidStartLoad(WebView& webView) { (void)webView; }
    // The main frame's page finished loading.
    virtual void webViewDidFinishLoad(WebView& webView) { (void)webView; }
    // The engine painted the main frame's page, once it finished loading (a
    // moment later, up to seconds on a loaded machine): it shows on the
    // screen, also when another load starts at once. A page loaded before
    // may leave nothing on the screen until the next page comes.
    virtual void webViewDidDrawPage(WebView& webView) { (void)webView; }
    // A load of the main frame failed (web_error.h has the codes: -999 when
    // it was stopped, 102 when a refused navigation interrupted it).
    virtual void webViewDidFailLoadWithError(WebView& webView, const Error& error)
    {
        (void)webView;
        (void)error;
    }
};

// A view that shows web pages: the web engine's page, laid out at the
// view's size and drawn into the view tree, so it shows on the screen, in
// screenshots and under the driver. Fingers work as on a phone: a tap
// clicks, a drag scrolls the page, a finger held still for half a second
// and then moved selects text, two quick taps select a word. Typed text (the
// display's keyboard, the on-screen keyboard, the driver) goes to the
// page's focused element; when the page focuses an editable element the
// view becomes first responder and the on-screen keyboard comes up.
//
// The engine needs a display (webEngineAvailable()); without one every load
// fails with WebViewError::EngineUnavailable and scripts answer "". Main
// thread only; make it with std::make_shared.
class WebView : public View {
public:
    explicit WebView(Rect frame = {});
    ~WebView() override;

    WebViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(WebViewDelegate* delegate) { m_delegate = delegate; }

    // Loads the request's URL (GET, with the request's header fields). A
    // request without a URL shows an empty page.
    void loadRequest(const UrlRequest& request);
    // Shows `html`; relative links and the page's origin follow `baseUrl`
    // (an empty page's origin when none).
    virtual void loadHTMLString(std::string_view html, const std::optional<Url>& baseUrl);
    void stopLoading();
    void reload();
    bool canGoBack() const;
    bool canGoForward() const;
    void goBack();
    void goForward();
    bool isLoading() const;
    // The request of the page shown (or being loaded), if any.
    std::optional<UrlRequest> request() const;
    // While the delegate is asked about a navigation: whether the user's
    // gesture (a tap, a key) made it. False for navigations a page's script
    // or the page itself started on its own, and outside that question.
    bool isUserGestureNavigation() const { return m_userGestureNavigation; }

    // While set, a navigation to a scheme the view never loads (a page's
    // message to the application, "mailto:", another application's scheme)
    // reaches the delegate only when the page's own origin may have made it:
    // the page holds no frame of another origin, or one of the page's own
    // frames or links, not yet counted, leads to that URL. Others are refused
    // without asking, so a frame of another origin in the page (an ad's
    // third party) cannot speak for the page. The delegate hears of such a
    // navigation a moment after the engine asked (the page's process is
    // asked first), with the same navigation type and gesture.
    void setOtherSchemesOnlyFromPageOrigin(bool only) { m_otherSchemesOnlyFromPageOrigin = only; }
    bool otherSchemesOnlyFromPageOrigin() const { return m_otherSchemesOnlyFromPageOrigin; }

    // Runs `script` in the page and answers its result as text ("" for
    // undefined and null, numbers and booleans as the page writes them).
    // Waits for the engine's answer, running only the GLib context
    // meanwhile, at most scriptTimeout() seconds; a script that throws, a
    // page that does not answer in time and a view without engine give "".
    std::string stringByEvaluatingJavaScriptFromString(std::string_view script);
    double scriptTimeout() const { return m_scriptTimeout; }
    void setScriptTimeout(double seconds) { m_scriptTimeout = seconds; }
    static constexpr double DefaultScriptTimeout = 5;

    // Shows `title` and `detail` in place of the page (a page that could not
    // be loaded, a service that is not set up), drawn by the view itself,
    // so also without the engine; the page below takes no touches meanwhile.
    // The next page load that starts takes it away, as hideNotice() does.
    void showNotice(std::string title, std::string detail);
    void hideNotice();
    // The notice shown, or null.
    const WebPageNotice* notice() const { return m_notice.get(); }

    // The view takes typed text while the page has an element focused for
    // editing, and becomes first responder on a tap.
    bool canBecomeFirstResponder() const override;
    // Copies the page's selection to the desktop's clipboard, which the
    // general pasteboard follows.
    void copy() override;
    void insertText(const char* utf8) override;
    void deleteBackward() override;
    void insertReturn() override;

    // True while a finger scrolls the page: from the move that takes it
    // past the tap's slop until it lifts.
    bool isDragging() const { return m_gesture == Gesture::Scrolling; }
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

    // The engine's page, for the engine's own code in os/web.
    struct Engine;
    Engine* engine() const { return m_engine.get(); }

protected:
    void boundsSizeDidChange() override;
    void paintContent(cairo_t* cr, double deviceScale, bool forScreen) override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    friend struct Engine;

    // Finger gestures on the page.
    enum class Gesture { None, Pending, Scrolling, Selecting };

    static constexpr std::string_view PageProcessFailedMessage =
        "Web pages cannot be shown: the web engine's page process did not start.";

    // Makes the engine's page when the view has none and the engine runs.
    void startEngine();
    void failWithoutEngine(std::string_view url);
    void tellDelegateSoon(const Error& error);
    // The process the page waited for did not start: the page goes (the
    // next load makes another) and the delegate is told.
    void pageProcessFailed();
    // The page's process ended (crashed, or killed for its memory); the
    // next load starts another.
    void pageProcessTerminated(bool outOfMemory);
    void editingFocusChanged(bool focused);
    // Lets the keyboard go when this view brought it up.
    void putKeyboardAway();
    void frameDamaged(int x, int y, int width, int height);
    void startSelecting();
    void typeCharacter(std::string_view character);

    WebViewDelegate* m_delegate = nullptr;
    std::unique_ptr<Engine> m_engine;
    double m_scriptTimeout = DefaultScriptTimeout;
    bool m_userGestureNavigation = false;
    bool m_otherSchemesOnlyFromPageOrigin = false;
    // The on-screen keyboard is up for this view's focused field.
    bool m_showsKeyboard = false;
    std::shared_ptr<WebPageNotice> m_notice;

    cairo_surface_t* m_frame = nullptr;

    Gesture m_gesture = Gesture::None;
    Point m_touchStart;
    Point m_lastTouch;
    std::shared_ptr<Timer> m_holdTimer;
    // When and where the last single tap was.
    std::optional<std::pair<Date, Point>> m_lastTap;
};

} // namespace os
