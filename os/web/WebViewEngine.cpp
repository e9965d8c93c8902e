/*
 * Runs a WebKitGTK page in an off-screen GTK window on behalf of its view and turns the page's
 * signals into calls to the view and its delegate. The signal callbacks get the Engine as a bare
 * pointer, so detach() must disconnect them before the object goes. A load passes through
 * decidePolicy() and ends in loadChanged() or loadFailed(), which share flags for a page awaited,
 * an address asked for and a failure already dealt with. Delegate calls are made with a shared
 * pointer to the view held, because the delegate may release it.
 */
#include "os/web/WebViewEngine.h"

#include "os/core/log.h"
#include "os/web/GLibContextDriver.h"
#include "os/web/page_origin_protocol.h"
#include "os/web/web_engine.h"
#include "os/web/web_input_method.h"
#include "os/web/web_tls_trust.h"

#include "os/web/web_engine_api.h"

#include <algorithm>
#include <array>
#include <memory>

namespace os {

namespace {

// Schemes the engine loads; a navigation to any other (an application's
// own, such as "snconnect:") only reaches the delegate's question.
bool engineLoadsScheme(std::string_view uri)
{
    static constexpr std::array<std::string_view, 6> schemes{"http:", "https:", "about:", "data:", "blob:", "file:"};
    std::string lower(uri.substr(0, std::min<size_t>(uri.size(), 6)));
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::any_of(
        schemes.begin(), schemes.end(), [&](std::string_view scheme) { return lower.starts_with(scheme); });
}

HttpHeaderFields headerFields(WebKitURIRequest* request)
{
    HttpHeaderFields fields;
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    // A request that is not HTTP has no header block; it gives empty fields.
    if (!headers)
        return fields;
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value))
        fields.add(name, value);
    return fields;
}

// The delegate's view of the engine's request.
UrlRequest requestFor(WebKitURIRequest* engineRequest, const std::optional<CapturedForm>& form)
{
    const char* uri = webkit_uri_request_get_uri(engineRequest);
    // A missing or unreadable address becomes about:blank, so the delegate is handed a request
    // with a URL in any case.
    UrlRequest request(Url::parse(uri ? uri : "").value_or(*Url::parse("about:blank")));
    const char* method = webkit_uri_request_get_http_method(engineRequest);
    request.setHttpMethod(method && *method ? method : "GET");
    request.setAllHttpHeaderFields(headerFields(engineRequest));
    // The fields come from the form captured in the page, which takeCapturedForm() has matched to
    // this navigation. A captured GET form changes nothing here, as its fields are in the URL.
    if (form && form->method == "POST") {
        request.setHttpMethod("POST");
        request.setHttpBody(Bytes(form->body.begin(), form->body.end()));
        if (!request.valueForHttpHeaderField("Content-Type"))
            request.setValue("application/x-www-form-urlencoded", "Content-Type");
    }
    return request;
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    return static_cast<WebView::Engine*>(data)->decidePolicy(decision, type) ? TRUE : FALSE;
}

// The page's drawing, seen from inside it: once a loaded page has gone
// through two rendering updates, the first has been painted and handed on
// to the view, and a page loaded next no longer keeps it from showing.
constexpr const char* kDrawWorld = "org.vesperine.drawing";
constexpr const char* kFrameMessage = "vesperineFrameRendered";
constexpr const char* kAfterNextFrame = "requestAnimationFrame(() => requestAnimationFrame(() => "
                                        "window.webkit.messageHandlers.vesperineFrameRendered.postMessage(0)))";

void onFrameRendered(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data)
{
    static_cast<WebView::Engine*>(data)->frameRendered();
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    static_cast<WebView::Engine*>(data)->loadChanged(event);
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error, gpointer data)
{
    static_cast<WebView::Engine*>(data)->loadFailed(failingUri, error);
    return TRUE; // no error page of the engine's own
}

void onFormMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
    if (auto form = capturedFormFromMessage(webkit_javascript_result_get_js_value(result)))
        static_cast<WebView::Engine*>(data)->formSubmitted(std::move(*form));
}

void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data)
{
    static_cast<WebView::Engine*>(data)->processTerminated(reason);
}

gboolean onTlsErrors(
    WebKitWebView*, gchar* failingUri, GTlsCertificate* certificate, GTlsCertificateFlags, gpointer data)
{
    // TRUE tells the engine that the failure is dealt with; after FALSE it goes on to report a
    // failed load.
    return static_cast<WebView::Engine*>(data)->tlsFailed(failingUri, certificate) ? TRUE : FALSE;
}

void onSizeAllocated(GtkWidget*, GdkRectangle*, gpointer data)
{
    static_cast<WebView::Engine*>(data)->sizeAllocated();
}

gboolean onDamage(GtkWidget*, GdkEvent* event, gpointer data)
{
    const GdkRectangle& area = event->expose.area;
    static_cast<WebView::Engine*>(data)->damaged(area.x, area.y, area.width, area.height);
    return FALSE;
}

// The result of one script run, shared with the engine's callback, which
// may come after the caller stopped waiting.
struct ScriptRun {
    // Set also when the script failed, so that evaluateScript() stops waiting at once instead of
    // running into its timeout.
    bool finished = false;
    std::string result;
};

void scriptFinished(GObject* source, GAsyncResult* asyncResult, gpointer data)
{
    // Takes over the heap copy of the shared pointer that evaluateScript() handed to the engine,
    // and frees it on return.
    std::unique_ptr<std::shared_ptr<ScriptRun>> run(static_cast<std::shared_ptr<ScriptRun>*>(data));
    GError* error = nullptr;
    // A script that throws and a cancelled run both give null and an error here; the result then
    // stays empty.
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), asyncResult, &error);
    if (error)
        g_error_free(error);
    if (value) {
        // Left to the conversion, these would come out as the words "undefined" and "null".
        if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
            char* text = jsc_value_to_string(value);
            (*run)->result = text ? text : "";
            g_free(text);
        }
        g_object_unref(value);
    }
    (*run)->finished = true;
}

// The page carries a pointer to its view under this key. The view is not owned by it, so detach()
// clears it, and viewOfPage() answers null from then on.
constexpr char PageOwnerKey[] = "vesperine-web-view";

// The engines of the views alive, for giving pages up after a failure.
std::vector<WebView::Engine*>& liveEngines()
{
    // Not owned: an engine adds itself in its constructor and takes itself out in detach().
    static std::vector<WebView::Engine*> engines;
    return engines;
}

} // namespace

WebView* WebView::Engine::viewOfPage(WebKitWebView* page)
{
    return page ? static_cast<WebView*>(g_object_get_data(G_OBJECT(page), PageOwnerKey)) : nullptr;
}

WebView::Engine::Engine(WebView& owner, int width, int height)
    : owner(owner)
{
    content = webkit_user_content_manager_new();
    installFormCapture(content);
    // No scroll bars, as on a phone. The engine's overlay scroll bars would
    // also keep animating in an off-screen window, redrawing an idle page
    // some 45 times a second.
    WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new("::-webkit-scrollbar { width: 0; height: 0; }",
        WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content, sheet);
    webkit_user_style_sheet_unref(sheet);
    // Handler numbers are kept apart by the object they belong to, because detach() has to
    // disconnect each from that same object.
    m_contentHandlers.push_back(g_signal_connect(content,
        (std::string("script-message-received::") + formMessageName()).c_str(), G_CALLBACK(onFormMessage), this));
    // Registered in a script world of its own, so the page's scripts do not find this handler and
    // cannot report a drawing themselves.
    webkit_user_content_manager_register_script_message_handler_in_world(content, kFrameMessage, kDrawWorld);
    m_contentHandlers.push_back(g_signal_connect(content,
        (std::string("script-message-received::") + kFrameMessage).c_str(), G_CALLBACK(onFrameRendered), this));

    WebKitSettings* settings = webkit_settings_new();
    // Pages follow the finger without an animation of their own.
    webkit_settings_set_enable_smooth_scrolling(settings, FALSE);
    // WebKit takes the context and the content manager only while the page is being constructed,
    // so they cannot be set afterwards.
    page = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", sharedWebContext(), "user-content-manager",
        content, "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_set_data(G_OBJECT(page), PageOwnerKey, &owner);
    inputMethod = createWebInputMethod([this](bool focused) { editingChanged(focused); });
    webkit_web_view_set_input_method_context(page, inputMethod);

    window = gtk_offscreen_window_new();
    // The window paints no background of its own: until the engine has
    // drawn the page, the view shows what lies behind it rather than the
    // theme's blank (an ad banner shows the house promotion beneath it).
    if (GdkVisual* alpha = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
        gtk_widget_set_visual(window, alpha);
    gtk_widget_set_app_paintable(window, TRUE);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    // The window takes over the new widget's floating reference. It owns the page from here on,
    // which is why the destructor destroys the window and never unrefs the page.
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(page));
    m_pageHandlers.push_back(g_signal_connect(page, "decide-policy", G_CALLBACK(onDecidePolicy), this));
    m_pageHandlers.push_back(g_signal_connect(page, "load-changed", G_CALLBACK(onLoadChanged), this));
    m_pageHandlers.push_back(g_signal_connect(page, "load-failed", G_CALLBACK(onLoadFailed), this));
    m_pageHandlers.push_back(g_signal_connect(page, "web-process-terminated", G_CALLBACK(onProcessTerminated), this));
    m_pageHandlers.push_back(g_signal_connect(page, "size-allocate", G_CALLBACK(onSizeAllocated), this));
    m_pageHandlers.push_back(g_signal_connect(page, "load-failed-with-tls-errors", G_CALLBACK(onTlsErrors), this));
    m_damageHandler = g_signal_connect(window, "damage-event", G_CALLBACK(onDamage), this);
    liveEngines().push_back(this);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(GTK_WIDGET(page));
    // Within its window the page holds the GTK focus, but it is told that it has none until the
    // view becomes first responder and calls setFocused().
    sendFocusChange(GTK_WIDGET(page), false);
    GLibContextDriver::shared().wakeUp();
}

WebView::Engine::~Engine()
{
    // Comes first, so that no signal sent during the steps below reaches an object half destroyed.
    detach();
    // The page's process ends with the view, also when it hangs.
    webkit_web_view_terminate_web_process(page);
    // Destroys the page along with the window, so whatever still needs the page has to come before
    // this.
    gtk_widget_destroy(window);
    g_object_unref(inputMethod);
    g_object_unref(content);
    GLibContextDriver::shared().wakeUp();
}

void WebView::Engine::detach()
{
    // pageProcessFailed() detaches early and the destructor detaches again; the handlers can be
    // disconnected only once.
    if (m_detached)
        return;
    m_detached = true;
    std::erase(liveEngines(), this);
    g_object_set_data(G_OBJECT(page), PageOwnerKey, nullptr);
    for (unsigned long handler : m_pageHandlers)
        g_signal_handler_disconnect(page, handler);
    for (unsigned long handler : m_contentHandlers)
        g_signal_handler_disconnect(content, handler);
    g_signal_handler_disconnect(window, m_damageHandler);
    // The input method was given a callback that holds this engine's bare pointer, so it is
    // cleared together with the signals.
    clearWebInputMethod(inputMethod);
}

void WebView::Engine::givePagesUp()
{
    // Gathered first, because pageProcessFailed() detaches an engine and so erases it from the
    // list this loop walks. Engines whose page has already arrived are left alone. The pointers
    // are weak, since a view may go while another is being handled.
    std::vector<std::weak_ptr<View>> waiting;
    for (Engine* engine : liveEngines())
        if (engine->m_awaitingPage)
            waiting.push_back(engine->owner.weak_from_this());
    for (const auto& weak : waiting)
        if (auto view = std::static_pointer_cast<WebView>(weak.lock()))
            view->pageProcessFailed();
}

bool WebView::Engine::tlsFailed(const char* failingUri, void* certificate)
{
    if (!trustWithAddedAuthority(page, failingUri, static_cast<GTlsCertificate*>(certificate)))
        return false; // the engine reports the failure
    // Loaded again with the certificate allowed: the failed load's end is
    // no page for the delegate.
    m_loadFailed = true;
    return true;
}

void WebView::Engine::sizeAllocated()
{
    // resize() sets the flag and the first allocation after it uses it up, so later allocations do
    // not scroll the page again.
    if (!std::exchange(m_revealFocusedElement, false))
        return;
    // The page has its new size (the engine told its process before this
    // signal's handlers run): the field being typed in scrolls into sight.
    static constexpr char kReveal[] =
        "document.activeElement && document.activeElement.scrollIntoView({block: 'nearest'})";
    // The length -1 stands for text that ends in a zero byte. Without a callback the answer is not
    // waited for.
    webkit_web_view_evaluate_javascript(page, kReveal, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebView::Engine::processTerminated(int reason)
{
    // An end that the application asked for itself is no failure to report.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return;
    auto keepAlive = owner.shared_from_this();
    owner.pageProcessTerminated(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT);
}

void WebView::Engine::load(const UrlRequest& request)
{
    std::string uri = request.url().string().empty() ? std::string("about:blank") : request.url().string();
    // The difference is only logged; the load goes on with the address and the header fields.
    if (request.httpMethod() != "GET" || request.hasHttpBody())
        log("WebView: %s %s is loaded as a GET without body", request.httpMethod().c_str(), uri.c_str());
    WebKitURIRequest* engineRequest = webkit_uri_request_new(uri.c_str());
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(engineRequest)) {
        for (const HttpHeader& field : request.allHttpHeaderFields().all())
            soup_message_headers_append(headers, field.name.c_str(), field.value.c_str());
    }
    // Set before the engine is called. m_awaitingPage lets givePagesUp() find views whose page
    // never came, m_askedUri lets refusedAsBlank() compare what was asked with what is shown, and
    // a new request starts with its full number of repeated loads.
    m_awaitingPage = true;
    m_askedUri = uri;
    m_loadsAgain = 0;
    webkit_web_view_load_request(page, engineRequest);
    g_object_unref(engineRequest);
    GLibContextDriver::shared().wakeUp();
}

void WebView::Engine::loadHtml(std::string_view html, const std::optional<Url>& baseUrl)
{
    // A string_view need not end in a zero byte, while the engine takes a C string; the page
    // therefore ends at the first zero byte in the text.
    std::string text(html);
    m_awaitingPage = true;
    // Here about:blank may be just what is wanted, so no address is kept that refusedAsBlank()
    // could take it to differ from.
    m_askedUri.clear();
    webkit_web_view_load_html(page, text.c_str(), baseUrl ? baseUrl->string().c_str() : nullptr);
    GLibContextDriver::shared().wakeUp();
}

void WebView::Engine::stop()
{
    webkit_web_view_stop_loading(page);
    GLibContextDriver::shared().wakeUp();
}

void WebView::Engine::reload()
{
    m_awaitingPage = true;
    m_askedUri.clear();
    webkit_web_view_reload(page);
    GLibContextDriver::shared().wakeUp();
}

bool WebView::Engine::canGoBack() const
{
    return webkit_web_view_can_go_back(page);
}

bool WebView::Engine::canGoForward() const
{
    return webkit_web_view_can_go_forward(page);
}

void WebView::Engine::goBack()
{
    m_awaitingPage = true;
    // An address left from an earlier load() must not be compared with a page out of the history.
    m_askedUri.clear();
    webkit_web_view_go_back(page);
    GLibContextDriver::shared().wakeUp();
}

void WebView::Engine::goForward()
{
    m_awaitingPage = true;
    m_askedUri.clear();
    webkit_web_view_go_forward(page);
    GLibContextDriver::shared().wakeUp();
}

bool WebView::Engine::isLoading() const
{
    return webkit_web_view_is_loading(page);
}

std::optional<Url> WebView::Engine::currentUrl() const
{
    const char* uri = webkit_web_view_get_uri(page);
    if (!uri || !*uri)
        return std::nullopt;
    return Url::parse(uri);
}

std::string WebView::Engine::evaluateScript(std::string_view script, double timeout)
{
    auto run = std::make_shared<ScriptRun>();
    GCancellable* cancellable = g_cancellable_new();
    // The callback gets its own shared pointer on the heap, so the ScriptRun outlives this call if
    // the answer comes after the timeout.
    webkit_web_view_evaluate_javascript(page, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
        cancellable, scriptFinished, new std::shared_ptr<ScriptRun>(run));
    // The GLib context runs during this wait, so signal handlers of the page, and through them the
    // delegate, can be called before it returns.
    bool answered = GLibContextDriver::shared().runGLibUntil([&] { return run->finished; }, timeout);
    if (!answered) {
        // scriptFinished() still runs after a cancel, later, and frees its copy of the shared
        // pointer.
        g_cancellable_cancel(cancellable);
        log("WebView: a script gave no answer within %g s", timeout);
    }
    g_object_unref(cancellable);
    return answered ? run->result : std::string();
}

void WebView::Engine::resize(int width, int height, bool revealFocusedElement)
{
    // Kept for sizeAllocated(): the field can be scrolled into sight only once the page has its
    // new size.
    m_revealFocusedElement = revealFocusedElement;
    // An off-screen window keeps the size it was first given (its default
    // size) when only asked to resize; both must change.
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_window_resize(GTK_WINDOW(window), width, height);
    gtk_widget_queue_resize(window);
    GLibContextDriver::shared().wakeUp();
}

cairo_surface_t* WebView::Engine::surface() const
{
    return gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(window));
}

void WebView::Engine::copySelection()
{
    webkit_web_view_execute_editing_command(page, WEBKIT_EDITING_COMMAND_COPY);
    afterInput();
}

void WebView::Engine::setFocused(bool focused)
{
    sendFocusChange(GTK_WIDGET(page), focused);
    afterInput();
}

bool WebView::Engine::sendKey(unsigned keyval)
{
    bool sent = sendKeyStroke(GTK_WIDGET(page), keyval);
    afterInput();
    return sent;
}

void WebView::Engine::commitText(std::string_view text)
{
    commitWebInputText(inputMethod, text);
    afterInput();
}

void WebView::Engine::pointer(PointerEventKind kind, Point point, bool buttonHeld)
{
    sendPointerEvent(GTK_WIDGET(page), kind, point.x, point.y, buttonHeld);
    afterInput();
}

void WebView::Engine::scroll(Point at, double dx, double dy)
{
    GtkAllocation size;
    gtk_widget_get_allocation(GTK_WIDGET(page), &size);
    sendScrollEvent(GTK_WIDGET(page), at.x, at.y, dx, dy, size.width, size.height);
    afterInput();
}

void WebView::Engine::afterInput()
{
    // Input is handled when the GLib context runs, so its driver is woken after each event.
    GLibContextDriver::shared().wakeUp();
}

std::optional<CapturedForm> WebView::Engine::takeCapturedForm(std::string_view uri, WebViewNavigationType type)
{
    std::optional<CapturedForm> form;
    // Takes the form out whether or not it fits, so it cannot be attached to a later navigation. A
    // POST form is given back only when the address equals its action; a GET form for "/find" also
    // fits "/find?q=a".
    form.swap(m_capturedForm);
    bool submission = type == WebViewNavigationType::FormSubmitted || type == WebViewNavigationType::FormResubmitted;
    if (!form || !submission)
        return std::nullopt;
    // A GET form's fields are in the URL, which then differs from the action.
    if (form->method == "POST" && form->action != uri)
        return std::nullopt;
    return form;
}

bool WebView::Engine::decidePolicy(void* decisionPointer, int decisionType)
{
    auto* decision = static_cast<WebKitPolicyDecision*>(decisionPointer);
    if (decisionType == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return false; // the engine's default: show what it can show
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* engineRequest = webkit_navigation_action_get_request(action);
    std::string uri = webkit_uri_request_get_uri(engineRequest);
    // The enum's values 0 to 5 follow WebKit's own order of navigation types, which this cast
    // relies on.
    auto type = static_cast<WebViewNavigationType>(webkit_navigation_action_get_navigation_type(action));
    UrlRequest request = requestFor(engineRequest, takeCapturedForm(uri, type));
    bool userGesture = webkit_navigation_action_is_user_gesture(action);
    // The navigation is refused at once and the delegate asked later. Nothing is lost by that, as
    // the engine would not load such a scheme after a yes either. Answering true tells the engine
    // that the decision has been made.
    if (!engineLoadsScheme(uri) && owner.otherSchemesOnlyFromPageOrigin()) {
        webkit_policy_decision_ignore(decision);
        askDelegateOnceThePageVouches(std::move(request), type, userGesture);
        return true;
    }

    bool allowed = askDelegate(request, type, userGesture);
    // The delegate's yes does not make another scheme loadable: an allowed "mailto:" is ignored as
    // well, and logged.
    if (!allowed || !engineLoadsScheme(uri)) {
        webkit_policy_decision_ignore(decision);
        if (allowed)
            log("WebView: %s is not loaded (the view loads web pages only)", uri.c_str());
        return true;
    }
    if (decisionType == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // A phone's web view has no other windows: the page opens here.
        webkit_policy_decision_ignore(decision);
        webkit_web_view_load_request(page, engineRequest);
        return true;
    }
    webkit_policy_decision_use(decision);
    return true;
}

bool WebView::Engine::askDelegate(const UrlRequest& request, WebViewNavigationType type, bool userGesture)
{
    auto keepAlive = owner.shared_from_this();
    WebViewDelegate* delegate = owner.delegate();
    // Holds only while the delegate is being asked and is cleared right after. The shared pointer
    // above keeps this write valid even if the delegate let the view go.
    owner.m_userGestureNavigation = userGesture;
    bool allowed = !delegate || delegate->webViewShouldStartLoadWithRequest(owner, request, type);
    owner.m_userGestureNavigation = false;
    return allowed;
}

namespace {

// A navigation waiting for the page's answer.
struct VouchedNavigation {
    // Weak, because the page's answer may come after the view is gone.
    std::weak_ptr<View> view;
    UrlRequest request;
    WebViewNavigationType type;
    bool userGesture;
};

void pageVouched(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<VouchedNavigation> navigation(static_cast<VouchedNavigation*>(data));
    GError* error = nullptr;
    WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
    bool vouched = false;
    if (reply) {
        GVariant* answer = webkit_user_message_get_parameters(reply);
        // Only a reply that is a boolean and true vouches for the navigation. A failed message, an
        // empty reply or a value of another type counts as no.
        vouched = answer && g_variant_is_of_type(answer, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(answer);
        g_object_unref(reply);
    }
    if (error)
        g_error_free(error);
    auto view = std::static_pointer_cast<WebView>(navigation->view.lock());
    WebView::Engine* engine = view ? view->engine() : nullptr;
    // The view may have gone, or lost its engine and made another, while the page was asked; an
    // answer from the former page is dropped.
    if (!engine || engine->page != WEBKIT_WEB_VIEW(source))
        return;
    if (vouched) {
        // The delegate's answer is not used, since decidePolicy() has already refused the
        // navigation; this call only delivers the message.
        engine->askDelegate(navigation->request, navigation->type, navigation->userGesture);
        return;
    }
    engine->toldOfForeignFrame();
}

} // namespace

void WebView::Engine::askDelegateOnceThePageVouches(UrlRequest request, WebViewNavigationType type, bool userGesture)
{
    // Copied before the request is moved into the waiting navigation, which pageVouched() frees.
    std::string uri = request.url().string();
    auto* navigation = new VouchedNavigation{owner.weak_from_this(), std::move(request), type, userGesture};
    webkit_web_view_send_message_to_page(page,
        webkit_user_message_new(PageOriginCheckMessage, g_variant_new_string(uri.c_str())), nullptr, pageVouched,
        navigation);
    GLibContextDriver::shared().wakeUp();
}

void WebView::Engine::toldOfForeignFrame()
{
    // Once per view: a frame may try again and again.
    if (m_toldOfForeignFrames)
        return;
    m_toldOfForeignFrames = true;
    log("WebView: a navigation to another scheme that a frame of another origin may have made is refused");
}

void WebView::Engine::loadChanged(int loadEvent)
{
    auto keepAlive = owner.shared_from_this();
    WebViewDelegate* delegate = owner.delegate();
    if (loadEvent == WEBKIT_LOAD_COMMITTED) {
        m_awaitingPage = false;
        // A refusal has set m_loadFailed, so the finish that follows this commit is not reported
        // either.
        if (refusedAsBlank())
            return;
        m_awaitingDraw = true;
        // A page has arrived, so a later failure may again be answered with the full number of
        // repeated loads.
        m_loadsAgain = 0;
    }
    if (loadEvent == WEBKIT_LOAD_STARTED) {
        // Cleared only when a load starts, so the end of a failed load still finds the flag set
        // and stays silent.
        m_loadFailed = false;
        owner.hideNotice();
        if (delegate)
            delegate->webViewDidStartLoad(owner);
    } else if (loadEvent == WEBKIT_LOAD_FINISHED && !m_loadFailed) {
        // Set at the commit and cleared by frameRendered(), so each committed page gives at most
        // one drawing notice.
        if (m_awaitingDraw)
            webkit_web_view_evaluate_javascript(
                page, kAfterNextFrame, -1, kDrawWorld, nullptr, nullptr, nullptr, nullptr);
        if (delegate)
            delegate->webViewDidFinishLoad(owner);
    }
}

bool WebView::Engine::refusedAsBlank()
{
    // Taken out here, so one load is compared once. Asking for a web address on port 25 and
    // getting about:blank is a refusal; asking for about:blank itself, or loading HTML text, is
    // not.
    std::string asked = std::exchange(m_askedUri, std::string());
    const char* shown = webkit_web_view_get_uri(page);
    if (asked.empty() || !shown || std::string_view(shown) != "about:blank" || !engineLoadsScheme(asked) ||
        asked.starts_with("about:"))
        return false;
    // The engine shows an empty page, and reports no failure, for a web
    // address on a port it never connects to (9, 25, 6000, ...).
    m_loadFailed = true;
    Error error = webViewError(
        WebViewError::CannotUseRestrictedPort, "Not allowed to use the network port of this address.", asked);
    if (WebViewDelegate* delegate = owner.delegate())
        delegate->webViewDidFailLoadWithError(owner, error);
    return true;
}

void WebView::Engine::loadFailed(const char* failingUri, const void* error)
{
    const GError* engineError = static_cast<const GError*>(error);
    const bool cancelledByNetwork = engineError && g_error_matches(engineError, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    // The limit is tested first, so no further load is started once the repeats are used up.
    if (m_loadsAgain < MaxLoadsAgain && loadAgainAfterEarlyConnectionRefused(page, failingUri, cancelledByNetwork)) {
        // The failed load's end is no page for the delegate.
        ++m_loadsAgain;
        m_loadFailed = true;
        // m_awaitingPage and m_askedUri stay as they are, because the repeated load still owes the
        // page that was asked for.
        return;
    }
    // The engine also announces the end of a failed load; with this flag loadChanged() does not
    // report it as a finished page.
    m_loadFailed = true;
    m_awaitingPage = false;
    m_askedUri.clear();
    auto keepAlive = owner.shared_from_this();
    Error reported = webViewErrorFromEngine(engineError, failingUri ? failingUri : "");
    if (WebViewDelegate* delegate = owner.delegate())
        delegate->webViewDidFailLoadWithError(owner, reported);
}

void WebView::Engine::formSubmitted(CapturedForm form)
{
    // A newer form replaces an older one; the next navigation decision takes it out.
    m_capturedForm = std::move(form);
}

void WebView::Engine::editingChanged(bool editing)
{
    m_editing = editing;
    auto keepAlive = owner.shared_from_this();
    owner.editingFocusChanged(editing);
}

void WebView::Engine::frameRendered()
{
    // A message that no page is waiting for, such as a second one for the same page, is dropped.
    if (!std::exchange(m_awaitingDraw, false))
        return;
    auto keepAlive = owner.shared_from_this();
    if (WebViewDelegate* delegate = owner.delegate())
        delegate->webViewDidDrawPage(owner);
}

void WebView::Engine::damaged(int x, int y, int width, int height)
{
    owner.frameDamaged(x, y, width, height);
}

} // namespace os
