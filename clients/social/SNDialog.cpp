/*
 * Shows a web page in a framed panel and turns the way it ends into calls on a delegate. show()
 * loads the address, lays out the panel, adds it to a window and bounces it in; after that the web
 * view's callbacks and the close button drive it. Redirects to the dialog's own scheme carry the
 * outcome, while a failed load leaves the panel open with a notice. The outcomes tell the delegate
 * first and then dismiss. Since a delegate may release the dialog during a call, these methods
 * hold a shared pointer to it, so the dialog must be owned by one.
 */
#include "clients/social/SNDialog.h"

#include "clients/social/SNRequest.h"

#include "os/core/percent_escape.h"
#include "os/data/Localization.h"
#include "os/graphics/BitmapContext.h"
#include "os/graphics/Image.h"
#include "os/services/device_info.h"
#include "os/services/url_opening.h"
#include "os/ui/ActivityIndicatorView.h"
#include "os/ui/Application.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Window.h"
#include "os/ui/theme.h"
#include "os/web/web_error.h"

#include <cairo.h>
#include <cmath>

namespace {

// The scheme of the redirects that end a dialog.
constexpr std::string_view RedirectScheme = "snconnect";
// Stands until a page finishes loading and its own title takes over.
constexpr std::string_view DefaultTitle = "Connect to the social network";
// The three steps of the bounce in: to 1.1, to 0.9, to 1.
constexpr double AppearDurations[] = {0.2, 0.15, 0.15};
constexpr os::Color OuterFrameColor{0.3, 0.3, 0.3, 0.8};
// The fractions are 109, 132 and 180 out of 256.
constexpr os::Color TitleFillColor{0.42578125, 0.515625, 0.703125, 1.0};
constexpr os::Color TitleOutlineColor{0.23, 0.35, 0.6, 1.0};
constexpr os::Color WebOutlineColor{0.3, 0.3, 0.3, 1.0};
constexpr os::Color CloseTitleColor{167.0 / 255, 184.0 / 255, 216.0 / 255, 1.0};
constexpr double CornerRadius = 10;
// Used both between the panel and the application frame and between the panel's edge and its title
// bar.
constexpr double Margin = 10;
// The script that tells the page how the panel is held; the screen does not
// turn on this platform, so it is always the portrait one.
constexpr std::string_view PortraitScript = "document.body.removeAttribute('orientation');";

bool isPad()
{
    return os::deviceUserInterfaceIdiom() == os::UserInterfaceIdiom::Pad;
}

// The part of the screen below the status bar: a 320 x 480 screen with the bar visible gives {0,
// 20, 320, 460}. Without an application the whole screen counts.
os::Rect applicationFrame()
{
    os::Size screen = os::mainScreenSize();
    auto* application = os::Application::current();
    double statusBar = application && !application->isStatusBarHidden() ? 20 : 0;
    return {0, statusBar, screen.width, screen.height - statusBar};
}

// A rounded rectangle path on `rect` shrunk by one point in width and
// height; a radius of 0 gives a plain rectangle.
void addRoundedRectToPath(cairo_t* cr, os::Rect rect, double radius)
{
    os::Rect shrunk{rect.x(), rect.y(), rect.width() - 1, rect.height() - 1};
    if (radius <= 0) {
        cairo_rectangle(cr, shrunk.x(), shrunk.y(), shrunk.width(), shrunk.height());
        return;
    }
    os::theme::roundedRectPath(cr, shrunk, radius);
}

void fillRect(cairo_t* cr, os::Rect rect, const os::Color& color, double radius)
{
    os::theme::setColor(cr, color);
    addRoundedRectToPath(cr, rect, radius);
    cairo_fill(cr);
}

// An outline of four one-point lines, drawn on the half points so that
// they cover whole pixels.
void strokeLines(cairo_t* cr, os::Rect rect, const os::Color& color)
{
    double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    os::theme::setColor(cr, color);
    cairo_set_line_width(cr, 1);
    // Starting with a move makes each line a separate subpath, so one stroke call draws all four
    // without joining them.
    auto line = [cr](double x1, double y1, double x2, double y2) {
        cairo_move_to(cr, x1, y1);
        cairo_line_to(cr, x2, y2);
    };
    // The top line runs half a point above the rectangle, so for y = 10 it covers the row from 9
    // to 10; the other three lie inside the edges.
    line(x + 0.5, y - 0.5, x + w, y - 0.5);
    line(x + 0.5, y + h - 0.5, x + w - 0.5, y + h - 0.5);
    line(x + w - 0.5, y, x + w - 0.5, y + h);
    line(x + 0.5, y, x + 0.5, y + h);
    cairo_stroke(cr);
}

os::AffineTransform scaled(double scale)
{
    return os::AffineTransform::scaling(scale, scale);
}

}

// The notice's callback uses the spinner and the web view, which exist only once build() has run,
// so no notice may be shown before that. The frame given here is provisional; show() replaces it.
SNDialog::SNDialog()
    : os::View(os::Rect{0, 0, 320, 480})
    , m_notice([this](std::string title, std::string detail) {
        stopSpinner();
        m_webView->showNotice(std::move(title), std::move(detail));
    })
{
    // Only the state is kept: the panel makes room for the keyboard in
    // landscape, and the screen never turns here.
    m_keyboard.onShowing = [this](bool showing) { m_showingKeyboard = showing; };
    build();
}

// Nothing is loaded yet: the address is put together from these values when show() calls load().
SNDialog::SNDialog(std::string url, std::shared_ptr<SNParams> params, SNDialogDelegate* delegate)
    : SNDialog()
{
    m_serverURL = std::move(url);
    m_params = std::move(params);
    m_delegate = delegate;
}

SNDialog::~SNDialog()
{
    // The delegate is detached first, so that stopping the load cannot call back into a dialog
    // that is being destroyed.
    m_webView->setDelegate(nullptr);
    m_webView->stopLoading();
}

void SNDialog::build()
{
    setBackgroundColor(os::Paint::clear());

    m_closeButton = std::make_shared<os::Button>();
    m_closeButton->setImage(os::Image::named("SNDialog.bundle/images/close.png"));
    m_closeButton->setTitleColor(CloseTitleColor);
    m_closeButton->setTitleColor({1, 1, 1, 1}, os::ControlState::Highlighted);
    m_closeButton->setTitleFont(os::Font::boldSystemFont(12));
    // Captures the bare pointer because the dialog holds the button; a shared pointer in the
    // action would form a cycle and keep both alive.
    m_closeButton->addAction([this] { cancel(); });

    double titleSize = isPad() ? 18 : 14;
    m_titleLabel = std::make_shared<os::Label>();
    m_titleLabel->setText(std::string(DefaultTitle));
    m_titleLabel->setTextColor({1, 1, 1, 1});
    m_titleLabel->setFont(os::Font::boldSystemFont(titleSize));
    // A page's own title may be longer than the bar.
    m_titleLabel->setAdjustsFontSizeToFitWidth(true);
    // Long titles shrink by at most three points: from 14 to 11, or from 18 to 15 on a pad.
    m_titleLabel->setMinimumFontSize(titleSize - 3);

    m_iconView = std::make_shared<os::ImageView>(os::Image::named("SNDialog.bundle/images/snicon.png"));

    // A placeholder frame, replaced by layOutContent.
    m_webView = std::make_shared<os::WebView>(os::Rect{Margin, Margin, 480, 480});
    m_webView->setDelegate(this);

    m_spinner = std::make_shared<os::ActivityIndicatorView>(os::ActivityIndicatorStyle::WhiteLarge);

    addSubview(m_webView);
    addSubview(m_closeButton);
    addSubview(m_iconView);
    addSubview(m_titleLabel);
    addSubview(m_spinner);

    m_modalBackgroundView = std::make_shared<os::View>();
    m_modalBackgroundView->setBackgroundColor(os::Paint::clear());
}

std::string SNDialog::title() const
{
    return m_titleLabel->text();
}

void SNDialog::setTitle(std::string title)
{
    m_titleLabel->setText(std::move(title));
}

// ---- Showing ----

void SNDialog::show()
{
    // Loading goes first, so a failure already recorded by then keeps the spinner off below.
    // Sizing must precede the layout, which reads the bounds it sets.
    load();
    sizeToFitOrientation();
    layOutContent();

    m_spinner->sizeToFit();
    // Depends on the web view's final frame, so it has to follow layOutContent.
    m_spinner->setCenter(m_webView->center());
    if (!m_notice.failure()) {
        m_spinner->setHidden(false);
        m_spinner->startAnimating();
    }

    auto* application = os::Application::current();
    os::Window* window = application ? application->keyWindow() : nullptr;
    if (!window && application)
        window = &application->window();
    // With no application there is nowhere to show the panel: the load has been started, but the
    // dialog is neither marked as showing nor observed.
    if (!window)
        return;
    m_modalBackgroundView->setFrame(window->frame());
    m_modalBackgroundView->addSubview(shared_from_this());
    window->addSubview(m_modalBackgroundView);
    window->addSubview(shared_from_this());
    m_showing = true;

    dialogWillAppear();

    // Nearly nothing rather than 0, as a transform of scale 0 has no inverse.
    setTransform(scaled(0.001));
    // The pending steps hold the dialog weakly: they do not keep it alive, and once it is gone the
    // chain stops.
    std::weak_ptr<os::View> weak = weak_from_this();
    auto step = [weak](double scale, double duration, std::function<void()> next) {
        if (auto self = weak.lock())
            os::View::animate(
                duration, [&] { self->setTransform(scaled(scale)); }, std::move(next));
    };
    // Each step is started by the end of the one before, so the turning points fall at 0.2, 0.35
    // and 0.5 seconds. The empty function ends the chain.
    step(1.1, AppearDurations[0],
        [step] { step(0.9, AppearDurations[1], [step] { step(1.0, AppearDurations[2], {}); }); });

    addObservers();
}

void SNDialog::sizeToFitOrientation()
{
    // Fits the panel to the application frame less a margin on each side, using 60 percent of it
    // on a pad. A frame of {0, 20, 320, 460} on a phone gives a 300 x 440 panel centred at (160,
    // 250).
    os::Rect frame = applicationFrame();
    double factor = isPad() ? 0.6 : 1.0;
    double width = std::floor(frame.width() * factor) - 2 * Margin;
    double height = std::floor(frame.height() * factor) - 2 * Margin;
    // Reset before the frame is set, so that the size is not applied under a scale left from the
    // bounce.
    setTransform({});
    setFrame({Margin, Margin, width, height});
    // Overrides the origin given to setFrame, of which only the size lasts.
    setCenter({frame.x() + std::ceil(frame.width() / 2), frame.y() + std::ceil(frame.height() / 2)});
}

void SNDialog::layOutContent()
{
    // Places the parts inside the current bounds and records the bar height and web frame that
    // drawing and the keyboard handling use later. The icon, title and button are fitted first
    // because their natural sizes feed the sums below.
    double width = bounds().width();
    double height = bounds().height();
    m_iconView->sizeToFit();
    m_titleLabel->sizeToFit();
    m_closeButton->sizeToFit();
    double iconWidth = m_iconView->bounds().width();
    double iconHeight = m_iconView->bounds().height();
    double titleHeight = m_titleLabel->bounds().height();

    m_titleBarHeight = titleHeight + 8;
    double bar = m_titleBarHeight;
    // The title ends before the close button, also when it fills its place.
    double closeLeft = width - (bar + Margin);
    // The icon starts at 18, so this leaves a gap of 8 after it.
    double titleLeft = iconWidth + 26;
    // For a 300 wide panel, a 17 high title and a 16 wide icon, the bar is 25, the title starts at
    // 42 and the button at 265. The first limit gives 229, the second 219; the smaller wins and
    // the title ends at 261, 4 short of the button.
    double titleWidth = std::min(width - 22 - (titleHeight + iconWidth + 16), closeLeft - 4 - titleLeft);
    m_titleLabel->setFrame({titleLeft, Margin, titleWidth, bar});
    m_iconView->setFrame({18, Margin + std::floor(bar / 2 - iconHeight / 2), iconWidth, iconHeight});
    m_closeButton->setFrame({width - (bar + Margin), Margin, bar, bar});
    // Leaves 11 points at the left, right and bottom, the margin plus one for the outline. A 300 x
    // 440 panel with a bar of 25 gives {11, 35, 278, 394}, which ends at 429.
    m_webFrame = {11, Margin + bar, width - 22, height - (bar + 21)};
    m_webView->setFrame(m_webFrame);
    setNeedsDisplay();
}

void SNDialog::addObservers()
{
    // The frame is passed as a function, not a copy, so a later layout is seen too. The callbacks
    // hold the bare pointer; postDismissCleanup stops them.
    m_keyboard.start(
        m_webView, [this] { return m_webFrame; }, [this] { setNeedsDisplay(); });
}

void SNDialog::removeObservers()
{
    m_keyboard.stop();
}

void SNDialog::drawRect(os::BitmapContext& context, os::Rect)
{
    os::Rect box = bounds();
    double x = box.x(), y = box.y(), width = box.width();
    double bar = m_titleBarHeight;
    // Read from the view itself rather than from m_webFrame, so the outline follows the height the
    // web view has at the moment of drawing.
    double webHeight = m_webView->bounds().height();
    context.drawCustom([&](cairo_t* cr) {
        fillRect(cr, {x - 0.5, y - 0.5, width, box.height()}, OuterFrameColor, CornerRadius);
        os::Rect titleBar{std::ceil(x + Margin), std::ceil(y + Margin), width - 2 * Margin, bar};
        fillRect(cr, titleBar, TitleFillColor, 0);
        strokeLines(cr, titleBar, TitleOutlineColor);
        // Begins where the title bar ends. Its side lines take the one point left free beside the
        // web view, so the page does not cover them.
        strokeLines(cr, {std::ceil(x + Margin), std::ceil(y + Margin) + bar, width - 2 * Margin, webHeight + 1},
            WebOutlineColor);
    });
}

// ---- Loading ----

void SNDialog::load()
{
    loadURL(m_serverURL, m_params);
}

void SNDialog::loadURL(const std::string& url, const std::shared_ptr<SNParams>& params)
{
    // Kept beyond this call: webViewShouldStartLoadWithRequest compares against it to let the
    // dialog's own address through.
    m_loadingURL = generateURL(url, params.get());
    if (m_loadingURL && !m_loadingURL->scheme().empty()) {
        m_webView->loadRequest(os::UrlRequest(*m_loadingURL));
        return;
    }
    // No address: the service is not set up.
    m_loadingURL.reset();
    m_notice.showNotSetUp();
}

void SNDialog::setNotSetUpNotice(std::string title, std::string detail)
{
    m_notice.setNotSetUp(std::move(title), std::move(detail));
}

std::optional<os::Url> SNDialog::generateURL(const std::string& base, const SNParams* params)
{
    // Adds the string parameters to the address as a query, in the order SNParams yields them, and
    // skips values of other types. A key q with the value "a b" gives base?q=a%20b. Keys are added
    // as they stand, so they must need no escaping, and the base must not have a query of its own.
    std::string query;
    if (params) {
        for (const auto& [key, value] : *params) {
            const auto* text = std::get_if<std::string>(&value);
            if (!text)
                continue;
            query += (query.empty() ? "" : "&") + key + "=" + os::addPercentEscapes(*text, os::EscapeSet::Unreserved);
        }
    }
    return os::Url::parse(query.empty() ? base : base + "?" + query);
}

std::optional<std::string> SNDialog::getStringFromUrl(std::string_view url, std::string_view needle)
{
    size_t start = url.find(needle);
    if (start == std::string_view::npos)
        return std::nullopt;
    start += needle.size();
    size_t end = url.find('&', start);
    return os::removePercentEscapes(url.substr(start, end == std::string_view::npos ? end : end - start));
}

// ---- Navigation ----

bool SNDialog::webViewShouldStartLoadWithRequest(
    os::WebView&, const os::UrlRequest& request, os::WebViewNavigationType navigationType)
{
    // Handling a redirect or asking about a link calls the delegate, which may drop its reference
    // while this method is still running.
    auto keep = shared_from_this();
    const os::Url& url = request.url();
    // The redirect is a message to the dialog, not a page, so it is consumed here and never
    // loaded.
    if (url.scheme() == RedirectScheme) {
        handleRedirect(url);
        return false;
    }
    // Only links the user clicks leave the panel; the dialog's own address and other kinds of
    // navigation load inside it.
    if ((m_loadingURL && url == *m_loadingURL) || navigationType != os::WebViewNavigationType::LinkClicked)
        return true;
    openInBrowser(url);
    return false;
}

void SNDialog::handleRedirect(const os::Url& url)
{
    // What follows the scheme decides: anything but //cancel is a success, //cancel alone is a
    // cancellation, and //cancel with an error_code is a failure.
    if (!url.resourceSpecifier().starts_with("//cancel")) {
        dialogDidSucceed(url);
        return;
    }
    std::optional<std::string> code = getStringFromUrl(url.string(), "error_code=");
    if (!code) {
        dialogDidCancel(url);
        return;
    }
    os::Dictionary info;
    if (std::optional<std::string> message = getStringFromUrl(url.string(), "error_msg="))
        info.set("error_msg", os::Value(*message));
    dismissWithError(os::Error(std::string(SNErrorDomain), os::Value(*code).toInteger(), std::move(info)), true);
}

void SNDialog::openInBrowser(const os::Url& url)
{
    if (m_delegate) {
        // An empty answer counts as consent, as does a missing delegate; only an explicit false
        // keeps the link from opening.
        std::optional<bool> open = m_delegate->dialogShouldOpenURLInExternalBrowser(*this, url);
        if (open && !*open)
            return;
    }
    os::openURL(url.string());
}

void SNDialog::stopSpinner()
{
    m_spinner->stopAnimating();
    m_spinner->setHidden(true);
}

void SNDialog::webViewDidStartLoad(os::WebView&)
{
    // Drops what the notice kept from an earlier load, since cancel() asks it for a failure.
    m_notice.forget();
}

void SNDialog::webViewDidFinishLoad(os::WebView& webView)
{
    auto keep = shared_from_this();
    stopSpinner();
    setTitle(webView.stringByEvaluatingJavaScriptFromString("document.title"));
    webView.stringByEvaluatingJavaScriptFromString(PortraitScript);
}

void SNDialog::webViewDidFailLoadWithError(os::WebView&, const os::Error& error)
{
    // A load stopped because a navigation was refused above is no failure.
    if (error.domain == os::WebViewErrorDomain &&
        error.code == static_cast<int64_t>(os::WebViewError::FrameLoadInterruptedByPolicyChange))
        return;
    auto keep = shared_from_this();
    showFailure(error, failureTitle());
}

std::string SNDialog::failureTitle() const
{
    return os::localizedString("page failed", "");
}

// Neither dismisses nor tells the delegate: the user can read the notice first, and the error is
// reported when cancel() finds it.
void SNDialog::showFailure(const os::Error& error, std::string title)
{
    m_notice.show(error, std::move(title), error.localizedDescription());
}

// ---- Outcomes ----

void SNDialog::dialogDidSucceed(const os::Url& url)
{
    // The delegate hears twice, first with the address and then, from dismissWithSuccess, with the
    // dialog. m_delegate is tested again there, so it may be cleared during the first call.
    auto keep = shared_from_this();
    if (m_delegate)
        m_delegate->dialogCompleteWithUrl(url);
    dismissWithSuccess(true, true);
}

void SNDialog::dialogDidCancel(const std::optional<os::Url>& url)
{
    auto keep = shared_from_this();
    if (m_delegate)
        m_delegate->dialogDidNotCompleteWithUrl(url);
    dismissWithSuccess(false, true);
}

// Closing after a failed load is reported as that failure; otherwise it is a cancellation without
// an address.
void SNDialog::cancel()
{
    if (m_notice.failure())
        dialogDidFail(*m_notice.failure());
    else
        dialogDidCancel(std::nullopt);
}

void SNDialog::dialogDidFail(const os::Error& error)
{
    dismissWithError(error, true);
}

void SNDialog::dismissWithSuccess(bool success, bool animated)
{
    auto keep = shared_from_this();
    if (m_delegate) {
        if (success)
            m_delegate->dialogDidComplete(*this);
        else
            m_delegate->dialogDidNotComplete(*this);
    }
    dismiss(animated);
}

void SNDialog::dismissWithError(const os::Error& error, bool animated)
{
    auto keep = shared_from_this();
    if (m_delegate)
        m_delegate->dialogDidFailWithError(*this, error);
    dismiss(animated);
}

// Tells no delegate about the outcome; callers do that beforehand. With animation, the panel stays
// in its window until the fade ends and cleanup runs then; without it, cleanup happens before this
// returns.
void SNDialog::dismiss(bool animated)
{
    dialogWillDisappear();
    m_loadingURL.reset();
    if (!animated) {
        postDismissCleanup();
        return;
    }
    // Held weakly so the fade does not prolong the dialog's life; if it is gone by the end, there
    // is nothing left to clean up.
    std::weak_ptr<os::View> weak = weak_from_this();
    os::View::animate(
        DismissDuration, [this] { setAlpha(0); },
        [weak] {
            if (auto self = std::static_pointer_cast<SNDialog>(weak.lock()))
                self->postDismissCleanup();
        });
}

void SNDialog::postDismissCleanup()
{
    // Undoes what show() set up. Leaving the window may release a reference to the dialog while
    // m_modalBackgroundView is still needed, so the caller must hold one, as the fade's completion
    // does through `self`.
    removeObservers();
    m_showing = false;
    removeFromSuperview();
    m_modalBackgroundView->removeFromSuperview();
}
