/*
 * Loads a screen's view on first use and runs modal presentation and dismissal between
 * controllers. Presenting links the two controllers, puts the new view in the window and starts a
 * transition; finishPresentation then sends the closing callbacks, directly when not animated and
 * otherwise from the animation's completion. Dismissing mirrors this through finishDismissal,
 * which also breaks the link. m_presented owns the next controller while m_presenting is a plain
 * pointer back, so the destructor and finishDismissal clear it.
 */
#include "os/ui/ViewController.h"

#include "os/core/log.h"
#include "os/ui/Application.h"
#include "os/ui/View.h"
#include "os/ui/Window.h"

namespace os {

namespace {

// A width scale of 0.001 leaves a 320-point view 0.32 points wide. Zero would give a matrix
// without an inverse, which puts a cairo context into an error state.
const AffineTransform kEdgeOn = AffineTransform::scaling(0.001, 1);

} // namespace

ViewController::ViewController() = default;

ViewController::~ViewController()
{
    // The view may outlive this controller or already belong to another one, so its back pointer
    // is cleared only while it still names this controller.
    if (m_view && m_view->viewController() == this)
        m_view->setViewController(nullptr);
    if (m_presented)
        m_presented->m_presenting = nullptr;
}

const std::shared_ptr<View>& ViewController::view()
{
    if (!m_view) {
        loadView();
        if (!m_view)
            setView(std::make_shared<View>(screenBounds()));
        // m_view is set by now, so viewDidLoad can call view() without loading again. A view given
        // through setView beforehand skips this whole branch, viewDidLoad included.
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(std::shared_ptr<View> view)
{
    if (m_view && m_view->viewController() == this)
        m_view->setViewController(nullptr);
    m_view = std::move(view);
    if (m_view)
        m_view->setViewController(this);
}

void ViewController::loadView()
{
    auto root = std::make_shared<View>(screenBounds());
    for (const LayoutItem& item : layout())
        root->addSubview(item.build());
    setView(std::move(root));
}

Responder* ViewController::nextResponder() const
{
    return m_view ? m_view->superview() : nullptr;
}

// ---- modal presentation ---------------------------------------------------

void ViewController::presentViewController(
    std::shared_ptr<ViewController> controller, bool animated, std::function<void()> completion)
{
    if (!controller || controller.get() == this || controller->m_presenting)
        return;
    // The request travels down to the last controller in the chain: if A shows B, A's call to show
    // C becomes B's.
    if (m_presented) {
        m_presented->presentViewController(std::move(controller), animated, std::move(completion));
        return;
    }
    Window* window = view()->window();
    if (!window && Application::current())
        window = &Application::current()->window();
    if (!window) {
        log("presentViewController: the presenting view is in no window");
        return;
    }
    m_presented = controller;
    controller->m_presenting = this;
    const auto& shown = controller->view();
    // The transform goes first because setFrame works through the current one.
    shown->setTransform({});
    shown->setAlpha(1);
    shown->setFrame(screenBounds());
    controller->viewWillAppear(animated);
    viewWillDisappear(animated);
    window->addSubview(shown);
    if (!animated) {
        finishPresentation(false, completion);
        return;
    }

    // Captured in done, self keeps this controller alive until the transition ends;
    // shared_from_this needs a shared_ptr owner.
    auto self = shared_from_this();
    auto done = [self, completion] { self->finishPresentation(true, completion); };
    switch (controller->m_transitionStyle) {
    case ModalTransitionStyle::CoverVertical:
        shown->setFrame({0, kScreenSize.height, kScreenSize.width, kScreenSize.height});
        View::animate(
            TransitionDuration, [&] { shown->setFrame(screenBounds()); }, done);
        break;
    case ModalTransitionStyle::CrossDissolve:
        shown->setAlpha(0);
        View::animate(
            TransitionDuration, [&] { shown->setAlpha(1); }, done);
        break;
    case ModalTransitionStyle::FlipHorizontal: {
        // The old screen turns edge-on, then the new one turns in.
        shown->setHidden(true);
        std::shared_ptr<View> old = m_view;
        View::animate(
            TransitionDuration / 2, [&] { old->setTransform(kEdgeOn); },
            [old, shown, done] {
                // Narrowed while still hidden, so the new view does not flash at full width.
                shown->setTransform(kEdgeOn);
                shown->setHidden(false);
                View::animate(
                    TransitionDuration / 2, [&] { shown->setTransform({}); }, done);
            });
        break;
    }
    }
}

void ViewController::finishPresentation(bool animated, const std::function<void()>& completion)
{
    // A flip leaves the covered view edge-on; it must be whole again when the presented one
    // leaves.
    if (m_view)
        m_view->setTransform({});
    if (m_presented)
        m_presented->viewDidAppear(animated);
    viewDidDisappear(animated);
    if (completion)
        completion();
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    // With nothing presented here, the request moves up to the presenter. If there is none either,
    // nothing happens and completion is not called.
    if (!m_presented) {
        if (m_presenting)
            m_presenting->dismissViewControllerAnimated(animated, std::move(completion));
        return;
    }
    auto presented = m_presented;
    // With A showing B and B showing C, C goes first without animation, then B with the requested
    // one.
    if (presented->m_presented)
        presented->dismissViewControllerAnimated(false);
    presented->viewWillDisappear(animated);
    viewWillAppear(animated);
    if (!animated) {
        finishDismissal(presented, false, completion);
        return;
    }
    auto self = shared_from_this();
    auto done = [self, presented, completion] { self->finishDismissal(presented, true, completion); };
    const auto& shown = presented->view();
    switch (presented->m_transitionStyle) {
    case ModalTransitionStyle::CoverVertical:
        View::animate(
            TransitionDuration,
            [&] {
                shown->setFrame({0, kScreenSize.height, kScreenSize.width, kScreenSize.height});
            },
            done);
        break;
    case ModalTransitionStyle::CrossDissolve:
        View::animate(
            TransitionDuration, [&] { shown->setAlpha(0); }, done);
        break;
    case ModalTransitionStyle::FlipHorizontal: {
        std::shared_ptr<View> back = view();
        View::animate(
            TransitionDuration / 2, [&] { shown->setTransform(kEdgeOn); },
            [back, shown, done] {
                shown->setHidden(true);
                back->setTransform(kEdgeOn);
                View::animate(
                    TransitionDuration / 2, [&] { back->setTransform({}); }, done);
            });
        break;
    }
    }
}

void ViewController::finishDismissal(
    std::shared_ptr<ViewController> presented, bool animated, const std::function<void()>& completion)
{
    const auto& shown = presented->view();
    shown->removeFromSuperview();
    // Undoes what the transition left behind; presentViewController does not clear the hidden flag
    // itself.
    shown->setHidden(false);
    shown->setTransform({});
    shown->setAlpha(1);
    shown->setFrame(screenBounds());
    if (m_presented == presented)
        m_presented.reset();
    // Cleared so that presentViewController accepts this controller again.
    presented->m_presenting = nullptr;
    presented->viewDidDisappear(animated);
    viewDidAppear(animated);
    if (completion)
        completion();
}

} // namespace os
