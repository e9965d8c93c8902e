#pragma once

#include "clients/ads/AdkWebViewDelegate.h"

#include "os/core/NotificationCenter.h"
#include "os/ui/ViewController.h"

#include <memory>
#include <string_view>

class AdkDelegateManager;
class AdkWebView;

// The base of every full-screen ad screen (the in-app browser, web
// applications, interstitials and expanded banners). It is presented
// modally from the application's controller or from another ad screen.
// The first ad screen (the one whose parent is not an ad screen) covers the
// application: it alone hides the status bar, keeps the display awake and
// tells the delegate manager willPresentScreen, willDismissScreen and
// didDismissScreen, and it restores the status bar and the idle timer when
// it goes. Every screen posts WillPresentFullScreenNotification and
// DidDismissFullScreenNotification (object: the screen) on the default
// notification centre, limits rotation to its orientation code and, when
// the application comes back from the background, closes (or stays, as
// shouldDismissOnAppClose() answers).
//
// A screen keeps itself alive from presentFromViewController() to
// relinquishScreen(), so its maker may let go of it at once. Make screens
// with std::make_shared. Main thread.
class AdkViewController : public os::ViewController, public AdkRelinquishingScreen {
public:
    static constexpr std::string_view WillPresentFullScreenNotification = "kAdModalViewControllerWillPresentFullScreen";
    static constexpr std::string_view DidDismissFullScreenNotification = "kAdModalViewControllerDidDismissFullScreen";
    // The developer log line of a presentation without a controller.
    static constexpr std::string_view NoControllerLogLine = "No UIViewController supplied to the ad.  Cannot continue.";
    // The appearance steps run this long after presenting even when the
    // presentation does not report the appearance.
    static constexpr double LateAppearanceDelay = 0.6;

    AdkViewController();
    ~AdkViewController() override;

    // "any" 1, "portrait" 2, "landscape" 3 (exactly so written); 0 otherwise.
    static int orientationFromString(std::string_view text);

    // An empty delegate manager is made on the first read when none is set.
    const std::shared_ptr<AdkDelegateManager>& delegateManager();
    void setDelegateManager(std::shared_ptr<AdkDelegateManager> manager) { m_delegateManager = std::move(manager); }
    // AdkOpener's orientation codes; 1 at first. A code of 0 is ignored.
    int supportedOrientations() const { return m_supportedOrientations; }
    void setSupportedOrientations(int code);
    // The web view that opened the screen, if one was given (not owned).
    AdkWebView* openingWebView() const { return m_openingWebView; }
    void setOpeningWebView(AdkWebView* webView) { m_openingWebView = webView; }

    // The screen's view is on screen.
    bool hasAppeared() const { return m_viewDidAppear; }
    // The controller that presented this one, or null.
    os::ViewController* parent() const { return presentingViewController(); }
    // The parent is not an ad screen (also when there is none).
    bool isFirstAdkViewController() const;
    // A presentation from, or dismissal back to, the application's controller
    // is under way.
    bool isInteractingWithParent() const { return m_interactingWithParent; }

    // Presents the screen over `controller` (logs NoControllerLogLine and
    // shows nothing without one).
    void presentFromViewController(os::ViewController* controller);
    // Dismisses the screen; also the action of the close and done buttons
    // and of the page's "close" message. Nothing when the screen is not
    // presented.
    void relinquishScreen() override;
    // Asked when the application comes back to the foreground: whether the
    // screen closes then.
    virtual bool shouldDismissOnAppClose() { return true; }

    // Code 3: landscape only; code 2: upright portrait only; else all four.
    bool shouldAutorotateToInterfaceOrientation(os::InterfaceOrientation orientation) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // The status bar of the first screen: hidden while it shows, shown again
    // afterwards unless the application had hidden it before.
    void hideStatusBar();
    void restoreStatusBar();
    // Hides the status bar again, keeping what the first hiding recorded.
    void ensureStatusBarHidden();

protected:
    // Between presentFromViewController() and relinquishScreen().
    bool isPresented() const { return m_selfHold != nullptr; }
    // A black, opaque view of the screen's size that clips its subviews.
    void loadView() override;

private:
    void presentSelfFrom(os::ViewController& controller);
    void appDidEnterForeground();

    std::shared_ptr<AdkViewController> m_selfHold;
    std::shared_ptr<AdkDelegateManager> m_delegateManager;
    AdkWebView* m_openingWebView = nullptr;
    os::ObserverToken m_foregroundObserver;
    int m_supportedOrientations = 1;
    bool m_statusBarWasHidden = false;
    bool m_publisherIdleTimerDisabled = false;
    bool m_interactingWithParent = false;
    bool m_viewDidAppear = false;
    // This screen told the delegate manager willPresentScreen, so it owes
    // it didDismissScreen when it goes.
    bool m_presentedAsFirst = false;
};
