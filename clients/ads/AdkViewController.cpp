/*
 * Puts a full-screen controller over another one and takes it away again. Presenting takes a
 * shared hold on the object, and the first screen of a chain also saves and changes the status bar
 * and idle timer; viewDidAppear then lets touches in. relinquishScreen restores what was changed,
 * dismisses and gives the hold to the run loop. That hold, m_selfHold, doubles as the mark of a
 * presented screen: without it, relinquishScreen and the foreground handler do nothing.
 */
#include "clients/ads/AdkViewController.h"

#include "clients/ads/AdkDelegateManager.h"
#include "clients/ads/AdkMacros.h"
#include "clients/ads/AdkOpener.h"
#include "clients/ads/AdkStatistics.h"
#include "clients/ads/adk_orientation.h"

#include "os/core/RunLoop.h"
#include "os/core/application_notifications.h"
#include "os/ui/Application.h"
#include "os/ui/View.h"
#include "os/ui/Window.h"

AdkViewController::AdkViewController()
{
    setModalTransitionStyle(os::ModalTransitionStyle::CoverVertical);
    m_foregroundObserver =
        os::NotificationCenter::defaultCenter().addObserver(std::string(os::ApplicationWillEnterForegroundNotification),
            nullptr, [this](const os::Notification&) { appDidEnterForeground(); });
}

AdkViewController::~AdkViewController()
{
    m_foregroundObserver.reset();
    // A controller without a parent counts as first even if it was never presented, so
    // m_presentedAsFirst is needed to keep the delegate from hearing of a dismissal that had no
    // presentation.
    if (m_presentedAsFirst && isFirstAdkViewController() && m_delegateManager)
        m_delegateManager->didDismissScreen();
}

int AdkViewController::orientationFromString(std::string_view text)
{
    if (text == "any")
        return adk::AnyOrientation;
    if (text == "portrait")
        return adk::PortraitOrientation;
    if (text == "landscape")
        return adk::LandscapeOrientation;
    // setSupportedOrientations ignores 0, so passing it the result for an unknown text leaves the
    // earlier setting in place.
    return 0;
}

const std::shared_ptr<AdkDelegateManager>& AdkViewController::delegateManager()
{
    if (!m_delegateManager)
        m_delegateManager = std::make_shared<AdkDelegateManager>();
    return m_delegateManager;
}

void AdkViewController::setSupportedOrientations(int code)
{
    if (code != 0)
        m_supportedOrientations = code;
}

// The cast gives null both for no parent and for a parent of another class; either way this is the
// first.
bool AdkViewController::isFirstAdkViewController() const
{
    return dynamic_cast<AdkViewController*>(parent()) == nullptr;
}

void AdkViewController::loadView()
{
    auto root = std::make_shared<os::View>(os::screenBounds());
    root->setBackgroundColor(os::Paint::black());
    root->setClipsToBounds(true);
    setView(std::move(root));
}

bool AdkViewController::shouldAutorotateToInterfaceOrientation(os::InterfaceOrientation orientation)
{
    using O = os::InterfaceOrientation;
    switch (m_supportedOrientations) {
    case adk::LandscapeOrientation:
        return orientation == O::LandscapeLeft || orientation == O::LandscapeRight;
    case adk::PortraitOrientation:
        return orientation == O::Portrait;
    default:
        return true;
    }
}

void AdkViewController::presentFromViewController(os::ViewController* controller)
{
    if (!controller) {
        AdkMacros::pubLog(NoControllerLogLine);
        return;
    }
    // Touches stay off until viewDidAppear, which also reads this state as the sign that the
    // appearance is still to be handled.
    view()->setUserInteractionEnabled(false);
    // Keeps the object alive while presented, even if the caller drops its pointer. The object
    // must be owned by a shared_ptr, else shared_from_this throws.
    m_selfHold = std::static_pointer_cast<AdkViewController>(shared_from_this());
    os::NotificationCenter::defaultCenter().post(std::string(WillPresentFullScreenNotification), this);
    // Over another screen of this class the status bar, the idle timer and the delegate are left
    // alone, since the first screen of the chain deals with them.
    if (dynamic_cast<AdkViewController*>(controller)) {
        m_interactingWithParent = false;
        controller->presentViewController(m_selfHold, true);
        return;
    }
    m_interactingWithParent = true;
    m_presentedAsFirst = true;
    delegateManager()->willPresentScreen();
    hideStatusBar();
    if (auto* application = os::Application::current()) {
        // Saved so that relinquishScreen puts the application's own setting back and does not
        // simply turn the timer on.
        m_publisherIdleTimerDisabled = application->isIdleTimerDisabled();
        application->setIdleTimerDisabled(true);
    }
    presentSelfFrom(*controller);
}

void AdkViewController::presentSelfFrom(os::ViewController& controller)
{
    controller.presentViewController(m_selfHold, true);
    std::weak_ptr<AdkViewController> weak = m_selfHold;
    // Covers a presentation whose own viewDidAppear did not come. If it did, touches are already
    // on and the second call only sets m_viewDidAppear again. The weak pointer does not prolong
    // the screen's life.
    os::RunLoop::main()->performAfterDelay(LateAppearanceDelay, [weak] {
        if (auto self = weak.lock())
            self->viewDidAppear(false);
    });
}

void AdkViewController::viewDidAppear(bool animated)
{
    const auto& root = view();
    if (!root->isUserInteractionEnabled()) {
        os::ViewController::viewDidAppear(animated);
        root->setUserInteractionEnabled(true);
        if (isFirstAdkViewController())
            m_interactingWithParent = false;
    }
    m_viewDidAppear = true;
}

void AdkViewController::relinquishScreen()
{
    // The move below empties m_selfHold, so a second call returns here and the dismissal is
    // reported once.
    if (!m_selfHold)
        return;
    view()->setUserInteractionEnabled(false);
    // The hold ends after the current event, once the callers up the stack
    // (a button's action, a page's message) are done with the screen.
    os::RunLoop::main()->perform([hold = std::move(m_selfHold)] {});
    if (isFirstAdkViewController()) {
        m_interactingWithParent = true;
        delegateManager()->willDismissScreen();
        restoreStatusBar();
        if (auto* application = os::Application::current())
            application->setIdleTimerDisabled(m_publisherIdleTimerDisabled);
    } else {
        m_interactingWithParent = false;
    }
    // The queued hold still keeps this object alive, so it can be passed as the sender of the
    // notification that follows.
    if (auto* presenter = parent())
        presenter->dismissViewControllerAnimated(true);
    os::NotificationCenter::defaultCenter().post(std::string(DidDismissFullScreenNotification), this);
}

void AdkViewController::viewDidDisappear(bool animated)
{
    os::ViewController::viewDidDisappear(animated);
    auto& statistics = AdkStatistics::sharedStatistics();
    statistics.endTimingNamed("plpd");
    statistics.endTimingNamed("pcl");
    if (isFirstAdkViewController())
        m_interactingWithParent = false;
    m_viewDidAppear = false;
}

void AdkViewController::hideStatusBar()
{
    auto* application = os::Application::current();
    if (!application)
        return;
    // Records the state found before hiding; restoreStatusBar shows the bar again only if it was
    // visible then.
    m_statusBarWasHidden = application->isStatusBarHidden();
    if (!m_statusBarWasHidden)
        application->setStatusBarHidden(true, os::StatusBarAnimation::None);
}

void AdkViewController::restoreStatusBar()
{
    auto* application = os::Application::current();
    if (!application || m_statusBarWasHidden)
        return;
    application->setStatusBarHidden(false, os::StatusBarAnimation::None);
}

void AdkViewController::ensureStatusBarHidden()
{
    // hideStatusBar would record the bar this screen hid itself. If the application had it
    // visible, the record is false; hiding again would make it true and the bar would never
    // return, so the old value is put back.
    bool wasHidden = m_statusBarWasHidden;
    hideStatusBar();
    m_statusBarWasHidden = wasHidden;
}

void AdkViewController::appDidEnterForeground()
{
    if (!m_selfHold)
        return;
    if (!shouldDismissOnAppClose()) {
        if (isFirstAdkViewController())
            ensureStatusBarHidden();
        return;
    }
    // Dismissed after the current event, not inside the notification. If the screen has gone by
    // then, the weak pointer is empty or relinquishScreen finds no hold.
    std::weak_ptr<AdkViewController> weak = m_selfHold;
    os::RunLoop::main()->perform([weak] {
        if (auto self = weak.lock())
            self->relinquishScreen();
    });
}
