/*
 * Signs a user in with a PIN shown on a web page. The constructor gets a request token and starts
 * loading the authorisation page, and loadView() later builds the views around it. After each
 * further page load the PIN is looked for in the page, and a PIN copied to the pasteboard is taken
 * as well; both lead to gotPin(), which trades it for an access token. A PIN, a denial and a
 * cancel all pass through m_end, so the delegate hears of one outcome only.
 */
#include "clients/social/microblog/SA_OAuthMicroblogController.h"

#include "os/core/RunLoop.h"
#include "os/data/Localization.h"
#include "os/graphics/BitmapContext.h"
#include "os/graphics/Image.h"
#include "os/net/url_error.h"
#include "os/services/Pasteboard.h"
#include "os/ui/ActivityIndicatorView.h"
#include "os/ui/Application.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/ImageView.h"
#include "os/ui/KeyboardRoom.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/Toolbar.h"
#include "os/ui/theme.h"

#include <algorithm>
#include <cairo.h>

namespace {

// How long an outcome stays on screen before the screen goes.
constexpr double OutcomeDismissDelay = 1.0;
// The length of a PIN, on the page or copied.
constexpr size_t PinLength = 7;
constexpr double BlockerWidth = 200;
constexpr double BlockerHeight = 60;
constexpr double BlockerCornerRadius = 10;
// The "please wait" box sits this far below the middle of the page's
// place, under the picture behind the page.
constexpr double BlockerDrop = 40;
// How long the "please wait" box takes to come and go.
constexpr double BlockerFadeDuration = 0.3;
constexpr double PromptSlideDuration = 0.3;
// The web view while the next page loads after a tap or a form.
constexpr double DimmedPageAlpha = 0.1;

// Tries the two spellings of the element's id and yields its whole inner HTML, which is the bare
// PIN only when the element holds no further markup.
constexpr std::string_view PinTextScript =
    "var d = document.getElementById('oauth-pin'); if (d == null) d = document.getElementById('oauth_pin'); "
    "if (d) d = d.innerHTML; d;";
// For a page that wraps the PIN in a code element: yields the contents of the first one inside the
// same element.
constexpr std::string_view PinCodeScript =
    "var d = document.getElementById('oauth-pin'); if (d == null) d = document.getElementById('oauth_pin'); "
    "if (d) { var d2 = d.getElementsByTagName('code'); if (d2.length > 0) d2[0].innerHTML; }";

std::string trimmed(std::string_view text)
{
    constexpr std::string_view space = " \t\n\r\v\f";
    size_t start = text.find_first_not_of(space);
    // Nothing but white space: there is no last character to look for, and the result is empty.
    if (start == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(space);
    // Both ends are inclusive, hence the 1: in "\n 1234567 " the first digit is at 2 and the last
    // at 8, which gives 7 characters.
    return std::string(text.substr(start, end - start + 1));
}

bool contains(const os::Bytes& bytes, std::string_view needle)
{
    return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
}

// The "please wait" box: black at 0.8 with rounded corners.
class BlockerBox : public os::View {
public:
    using os::View::View;

    void drawRect(os::BitmapContext& context, os::Rect) override
    {
        context.drawCustom([&](cairo_t* cr) {
            os::theme::roundedRectPath(cr, bounds(), BlockerCornerRadius);
            cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
            cairo_fill(cr);
        });
    }
};

// The screen is presented over the whole window; its bar sits below the
// status bar while that shows.
double statusBarInset()
{
    auto* application = os::Application::current();
    // Without a running application there is no status bar to make room for.
    return application && !application->isStatusBarHidden() ? 20 : 0;
}

bool isLandscape(os::InterfaceOrientation orientation)
{
    return orientation == os::InterfaceOrientation::LandscapeLeft ||
        orientation == os::InterfaceOrientation::LandscapeRight;
}

// Where the page shows: below the bar, to the bottom of the screen.
os::Rect pageFrame(os::InterfaceOrientation orientation)
{
    // 32 for the bar and 288 for the page fill the 320 points of a screen on its side.
    if (isLandscape(orientation))
        return {0, 32, 480, 288};
    // With the status bar showing, the page starts at 20 + 44 = 64 and is 416 high; without it, it
    // starts at 44 and is 436 high.
    double top = statusBarInset() + 44;
    return {0, top, 320, 480 - top};
}

}

bool oauthmicroblog_isNumeric(std::string_view text)
{
    // Empty text counts as numeric, so a caller has to check the length as well. Only ASCII digits
    // pass.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ---- Making the screen ----

bool SA_OAuthMicroblogController::credentialEntryRequiredWithMicroblogEngine(SA_OAuthMicroblogEngine& engine)
{
    return !engine.isAuthorized();
}

std::shared_ptr<SA_OAuthMicroblogController>
SA_OAuthMicroblogController::controllerToEnterCredentialsWithMicroblogEngine(
    std::shared_ptr<SA_OAuthMicroblogEngine> engine, SA_OAuthMicroblogControllerDelegate* delegate,
    os::InterfaceOrientation orientation)
{
    // Null means there is nothing to show: no engine was given, or it is already authorised.
    if (!engine || !credentialEntryRequiredWithMicroblogEngine(*engine))
        return nullptr;
    auto controller = std::make_shared<SA_OAuthMicroblogController>(std::move(engine), orientation);
    controller->setDelegate(delegate);
    return controller;
}

SA_OAuthMicroblogController::SA_OAuthMicroblogController(
    std::shared_ptr<SA_OAuthMicroblogEngine> engine, os::InterfaceOrientation orientation)
    : m_engine(std::move(engine))
    , m_orientation(orientation)
    , m_notice([this](std::string title, std::string detail) {
        // The web view is made in the constructor's body, so this must not run before then. The
        // blocker only comes with loadView(), and a load can fail earlier, hence the check.
        m_webView->showNotice(std::move(title), std::move(detail));
        m_webView->setAlpha(1);
        if (m_blockerView)
            m_blockerView->setAlpha(0);
    })
{
    // The token has to be asked for before the address of the page, which is requested from the
    // engine just below.
    if (!m_engine->OAuthSetup())
        m_engine->requestRequestToken();

    m_webView = std::make_shared<os::WebView>(pageFrame(m_orientation));
    // Stays invisible until a load has finished or a notice takes the page's place.
    m_webView->setAlpha(0);
    m_webView->setDelegate(this);
    if (auto request = m_engine->authorizeURLRequest())
        m_webView->loadRequest(*request);
    else
        m_notice.markNotSetUp();

    m_pasteboardObserver =
        os::NotificationCenter::defaultCenter().addObserver(std::string(os::PasteboardChangedNotification), nullptr,
            [this](const os::Notification& notification) { pasteboardChanged(notification); });
}

SA_OAuthMicroblogController::~SA_OAuthMicroblogController()
{
    // The observer calls back into this object, so it goes first.
    m_pasteboardObserver.reset();
    // Others may hold the web view a little longer, for instance the scroll queued after the first
    // load. The delegate is cleared before the load is stopped, so that stopping reports nothing
    // to an object being destroyed.
    m_webView->setDelegate(nullptr);
    m_webView->stopLoading();
}

void SA_OAuthMicroblogController::loadView()
{
    bool landscape = isLandscape(m_orientation);
    double width = landscape ? 480 : 320;
    double height = landscape ? 288 : 480;
    double barTop = landscape ? 0 : statusBarInset();
    double barHeight = landscape ? 32 : 44;
    os::Rect page = pageFrame(m_orientation);

    auto root = std::make_shared<os::View>(os::Rect{0, 0, width, height});
    root->setBackgroundColor(os::Paint::black());
    if (!landscape) {
        // Shows through while the web view above it is transparent or dimmed; a landscape screen
        // has the black background alone.
        m_backgroundView = std::make_shared<os::ImageView>(page);
        m_backgroundView->setImage(os::Image::named("microblog_load.png"));
        root->addSubview(m_backgroundView);
    }
    root->addSubview(m_webView);
    m_keyboardRoom = std::make_unique<os::KeyboardRoom>(m_webView, [this] { return pageFrame(m_orientation); });

    m_navBar = std::make_shared<os::NavigationBar>(os::Rect{0, barTop, width, barHeight});
    m_navBar->pushNavigationItem(os::localizedString("Microblog Info", ""),
        std::make_shared<os::BarButtonItem>(os::BarButtonSystemItem::Cancel, [this] { cancel(); }));
    root->addSubview(m_navBar);

    m_blockerView = std::make_shared<BlockerBox>(os::Rect{0, 0, BlockerWidth, BlockerHeight});
    // In portrait with the status bar showing, the middle is at 64 + 208 + 40 = 312 from the top.
    m_blockerView->setCenter({page.x() + page.width() / 2, page.y() + page.height() / 2 + BlockerDrop});
    m_blockerView->setAlpha(0);
    m_blockerView->setClipsToBounds(true);
    auto label = std::make_shared<os::Label>(os::Rect{0, 5, BlockerWidth, 15});
    label->setText(os::localizedString("Please Wait…", ""));
    label->setTextColor({1, 1, 1, 1});
    label->setFont(os::Font::boldSystemFont(15));
    label->setTextAlignment(os::TextAlignment::Center);
    m_blockerView->addSubview(label);
    auto spinner = std::make_shared<os::ActivityIndicatorView>(os::ActivityIndicatorStyle::White);
    spinner->setCenter({BlockerWidth / 2, BlockerHeight / 2 + 10});
    spinner->startAnimating();
    m_blockerView->addSubview(spinner);
    root->addSubview(m_blockerView);

    setView(root);
    // Left until here because the notice changes views that have only now been made.
    if (m_notice.isNotSetUp())
        m_notice.showNotSetUp();
}

const std::shared_ptr<os::Toolbar>& SA_OAuthMicroblogController::pinCopyPromptBar()
{
    if (m_pinCopyPromptBar)
        return m_pinCopyPromptBar;
    // Needs the view and the navigation bar, so the prompt can't be made before loadView() has
    // run.
    double width = view()->bounds().width();
    m_pinCopyPromptBar = std::make_shared<os::Toolbar>(os::Rect{0, m_navBar->frame().maxY(), width, 44});
    m_pinCopyPromptBar->setBarStyle(os::BarStyle::BlackTranslucent);
    auto space = [] { return std::make_shared<os::BarButtonItem>(os::BarButtonSystemItem::FlexibleSpace); };
    m_pinCopyPromptBar->setItems({space(),
        std::make_shared<os::BarButtonItem>(
            os::localizedString("Select and Copy the PIN", ""), os::BarButtonItemStyle::Plain, nullptr),
        space()});
    return m_pinCopyPromptBar;
}

void SA_OAuthMicroblogController::showPinCopyPrompt()
{
    const auto& bar = pinCopyPromptBar();
    // Several pages without a form may follow one another; the prompt slides in for the first and
    // then stays.
    if (bar->superview())
        return;
    os::Size size = bar->bounds().size;
    double barTop = m_navBar->frame().y();
    // Starts level with the top of the navigation bar and hidden behind it, then slides out below.
    // With that bar at 20 and 44 high, the centre moves from 42 to 86.
    bar->setCenter({size.width / 2, barTop + size.height / 2});
    view()->insertSubviewBelow(bar, m_navBar.get());
    double below = m_navBar->frame().maxY() + size.height / 2;
    os::View::animate(PromptSlideDuration, [&] { bar->setCenter({size.width / 2, below}); });
}

// ---- The page ----

bool SA_OAuthMicroblogController::webViewShouldStartLoadWithRequest(
    os::WebView&, const os::UrlRequest& request, os::WebViewNavigationType navigationType)
{
    // The page's own refusal is recognised by the field its form submits. The load is turned down,
    // as the answer to that form is not needed.
    if (request.hasHttpBody() && (contains(request.httpBody(), "cancel=") || contains(request.httpBody(), "deny="))) {
        denied();
        return false;
    }
    if (navigationType != os::WebViewNavigationType::Other)
        m_webView->setAlpha(DimmedPageAlpha);
    return true;
}

void SA_OAuthMicroblogController::webViewDidStartLoad(os::WebView&)
{
    m_loading = true;
    if (m_blockerView)
        os::View::animate(BlockerFadeDuration, [this] { m_blockerView->setAlpha(1); });
}

void SA_OAuthMicroblogController::webViewDidFailLoadWithError(os::WebView&, const os::Error& error)
{
    m_loading = false;
    // A load stopped by a refused navigation (the denied form) or by the
    // screen going is no failure.
    if (os::isUrlError(error, os::UrlError::Cancelled) ||
        (error.domain == os::WebViewErrorDomain &&
            error.code == static_cast<int64_t>(os::WebViewError::FrameLoadInterruptedByPolicyChange)))
        return;
    // Also marks the page as failed, so that a later cancel is reported as a failed sign-in.
    m_notice.showFailure(error);
}

void SA_OAuthMicroblogController::webViewDidFinishLoad(os::WebView& webView)
{
    m_loading = false;
    // The first page to finish is not searched for a PIN; it is only scrolled down by 200.
    if (m_firstLoad) {
        m_firstLoad = false;
        // The scroll runs on a later turn of the loop, when the screen may be gone, so it holds
        // the page weakly.
        std::weak_ptr<os::WebView> weak = m_webView;
        os::RunLoop::main()->perform([weak] {
            if (auto page = weak.lock())
                page->stringByEvaluatingJavaScriptFromString("window.scrollBy(0,200)");
        });
    } else if (std::optional<std::string> pin = locateAuthPinInWebView(webView)) {
        // Returning here leaves out the animation below, so the "please wait" box and the dimmed
        // page stay as they are until the screen goes.
        gotPin(*pin);
        return;
    } else if (webView.stringByEvaluatingJavaScriptFromString("document.forms.length") == "0") {
        // No PIN was recognised and there is no form left to fill in, so the user is asked to copy
        // the PIN; pasteboardChanged() then picks it up.
        showPinCopyPrompt();
    }
    os::View::animate(BlockerFadeDuration, [this] {
        if (m_blockerView)
            m_blockerView->setAlpha(0);
        // m_loading was cleared on entry, so it is set here only if another load has begun
        // meanwhile, and the page then stays hidden.
        m_webView->setAlpha(m_loading ? 0 : 1);
    });
}

std::optional<std::string> SA_OAuthMicroblogController::locateAuthPinInWebView(os::WebView& webView)
{
    // The length decides whether a script found the PIN. For "<code>1234567</code>" the first
    // yields 20 characters and is passed over, and the second yields the 7 digits. A page without
    // the element gives no match in either.
    for (std::string_view script : {PinTextScript, PinCodeScript}) {
        std::string pin = trimmed(webView.stringByEvaluatingJavaScriptFromString(script));
        if (pin.size() == PinLength)
            return pin;
    }
    return std::nullopt;
}

void SA_OAuthMicroblogController::pasteboardChanged(const os::Notification& notification)
{
    // Only a change that added something to the pasteboard is of interest.
    if (!notification.userInfo.isDictionary() ||
        !notification.userInfo.asDictionary().contains(os::PasteboardChangedTypesAddedKey))
        return;
    std::optional<std::string> text = os::Pasteboard::general()->string();
    // The copied text is not trimmed, so a PIN with a space after it has 8 characters and is
    // ignored. The length check also rules out empty text, which would pass as numeric.
    if (text && text->size() == PinLength && oauthmicroblog_isNumeric(*text))
        gotPin(*text);
}

// ---- Outcomes ----

void SA_OAuthMicroblogController::gotPin(const std::string& pin)
{
    // A PIN on the page and the same PIN copied by the user come one after
    // the other; the request token is spent by the first.
    if (!m_end.finish())
        return;
    // The delegate may drop its last reference to the screen during the call; this one keeps the
    // object alive to the end of the method. It requires the controller to be owned by a
    // shared_ptr.
    auto keep = shared_from_this();
    // The PIN has to be set before the access token is requested.
    m_engine->setPin(pin);
    m_engine->requestAccessToken();
    // The step reports no failure of its own: the engine is authorised
    // only when the service gave a token.
    if (m_engine->isAuthorized()) {
        if (m_delegate)
            m_delegate->OAuthMicroblogControllerAuthenticatedWithUsername(*this, m_engine->username());
    } else if (m_delegate) {
        m_delegate->OAuthMicroblogControllerFailed(*this);
    }
    m_end.dismissAfter(OutcomeDismissDelay, weak_from_this());
}

void SA_OAuthMicroblogController::denied()
{
    if (!m_end.finish())
        return;
    // Keeps the screen alive through the delegate call, as in gotPin(). A denial is reported as a
    // failure, not as a cancel.
    auto keep = shared_from_this();
    if (m_delegate)
        m_delegate->OAuthMicroblogControllerFailed(*this);
    m_end.dismissAfter(OutcomeDismissDelay, weak_from_this());
}

void SA_OAuthMicroblogController::cancel()
{
    // During the second in which an earlier outcome is still on screen, a tap on Cancel does
    // nothing.
    if (!m_end.finish())
        return;
    auto keep = shared_from_this();
    // Leaving a page that could not be shown is no choice of the user's:
    // the sign-in failed.
    if (m_delegate && m_notice.pageFailed())
        m_delegate->OAuthMicroblogControllerFailed(*this);
    else if (m_delegate)
        m_delegate->OAuthMicroblogControllerCanceled(*this);
    // Nothing is left to read here, so the dismissal is scheduled without a delay.
    m_end.dismissAfter(0, weak_from_this());
}
