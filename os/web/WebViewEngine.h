#pragma once

// The engine side of a WebView (os/web's own code): the engine's page in an
// off-screen GTK window of the view's size, its signals turned into the
// delegate's calls, and the operations the view forwards.

#include "os/web/WebView.h"
#include "os/web/web_form_capture.h"
#include "os/web/web_input_events.h"

#include <cairo.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitInputMethodContext WebKitInputMethodContext;

namespace os {

struct WebView::Engine {
    // Requires: webEngineAvailable().
    Engine(WebView& owner, int width, int height);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void load(const UrlRequest& request);
    void loadHtml(std::string_view html, const std::optional<Url>& baseUrl);
    void stop();
    void reload();
    bool canGoBack() const;
    bool canGoForward() const;
    void goBack();
    void goForward();
    bool isLoading() const;
    std::optional<Url> currentUrl() const;
    std::string evaluateScript(std::string_view script, double timeout);

    // `revealFocusedElement`: the page's field being typed in scrolls into
    // sight once the page has its new size (the keyboard took room).
    void resize(int width, int height, bool revealFocusedElement = false);
    void sizeAllocated();
    // The engine refused the certificate `certificate` (a GTlsCertificate)
    // of `failingUri`: true when the added authority trusts it and the page
    // loads again.
    bool tlsFailed(const char* failingUri, void* certificate);
    // The page's pixels (the off-screen window's surface), or null.
    cairo_surface_t* surface() const;

    void copySelection();
    void setFocused(bool focused);
    bool isEditing() const { return m_editing; }
    // False when the keyboard map has no key for `keyval`.
    bool sendKey(unsigned keyval);
    void commitText(std::string_view text);
    void pointer(PointerEventKind kind, Point point, bool buttonHeld);
    void scroll(Point at, double dx, double dy);

    // Signal handlers (called by the engine's signals).
    bool decidePolicy(void* decision, int decisionType);
    void loadChanged(int loadEvent);
    void loadFailed(const char* failingUri, const void* error);
    void formSubmitted(CapturedForm form);
    void editingChanged(bool editing);
    void damaged(int x, int y, int width, int height);
    // The page told that its first picture was painted.
    void frameRendered();

    // Asks the delegate about a navigation the view never loads, as the
    // engine asked about it, once the page has answered whether its own
    // origin may have made it.
    void askDelegateOnceThePageVouches(UrlRequest request, WebViewNavigationType type, bool userGesture);
    // Asks the delegate about a navigation; false when it refuses.
    bool askDelegate(const UrlRequest& request, WebViewNavigationType type, bool userGesture);
    // The page did not vouch for a navigation: logged once per view.
    void toldOfForeignFrame();

    // The WebView showing the engine's `page`, or null.
    static WebView* viewOfPage(WebKitWebView* page);

    // After launches of the engine's processes failed
    // (web_process_launch.h): the pages waiting for a process, which
    // cannot tell whose launch it was, are given up; their views hear of it.
    static void givePagesUp();
    // Cuts the page off from the view: no signal of it reaches the view
    // any more.
    void detach();
    void processTerminated(int reason);

    WebView& owner;
    GtkWidget* window = nullptr;
    WebKitWebView* page = nullptr;
    WebKitUserContentManager* content = nullptr;
    WebKitInputMethodContext* inputMethod = nullptr;

private:
    // The body a navigation to `uri` carries, if it is the submission the
    // page's form just reported.
    std::optional<CapturedForm> takeCapturedForm(std::string_view uri, WebViewNavigationType type);
    void afterInput();
    // The page asked for came as the engine's empty page: a refusal the
    // engine does not report, told to the delegate. True when so.
    bool refusedAsBlank();

    std::vector<unsigned long> m_pageHandlers;
    std::vector<unsigned long> m_contentHandlers;
    unsigned long m_damageHandler = 0;
    std::optional<CapturedForm> m_capturedForm;
    bool m_loadFailed = false;
    bool m_editing = false;
    // A load was asked for and its page has not come yet.
    bool m_awaitingPage = false;
    // A page came and the engine has not drawn it yet.
    bool m_awaitingDraw = false;
    // Loads of the page asked for started again after the engine's early
    // connection refused its certificate (web_tls_trust.h): a few at most.
    static constexpr int MaxLoadsAgain = 3;
    int m_loadsAgain = 0;
    // The address of the load asked for, until its page commits.
    std::string m_askedUri;
    bool m_detached = false;
    bool m_revealFocusedElement = false;
    bool m_toldOfForeignFrames = false;
};

} // namespace os
