#pragma once

#include "os/ui/Layout.h"
#include "os/ui/Responder.h"

#include <functional>
#include <memory>

namespace os {

class View;

enum class InterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };
enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve };

// Owns one screen's view. The view is made on first use: loadView builds it
// from the controller's layout table (the screen's frames, images, titles,
// outlets and actions), then viewDidLoad runs. A controller can present
// another one modally over the whole screen and dismiss it again.
//
// Controllers are shared objects: make them with std::make_shared.
class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    ~ViewController() override;

    // The view, loaded on first use.
    const std::shared_ptr<View>& view();
    bool isViewLoaded() const { return m_view != nullptr; }
    void setView(std::shared_ptr<View> view);

    // Makes the view: a 320 x 480 view holding the layout table's views.
    virtual void loadView();
    // The screen's layout table (empty by default); see Layout.h.
    virtual Layout layout() { return {}; }
    virtual void viewDidLoad() { }
    // Sent around modal presentation and for the window's root controller.
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    // The screen never turns: only the upright portrait orientation.
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation)
    {
        return orientation == InterfaceOrientation::Portrait;
    }

    // Modal presentation. The presented controller's view comes over the
    // screen with the presented controller's transition style (sliding up
    // from the bottom, turning over with a horizontal flip, or fading in);
    // dismissing runs the same transition backwards and removes it.
    // `completion` runs once the transition has ended. Dismissing works on
    // the presenting or the presented controller alike.
    void presentViewController(
        std::shared_ptr<ViewController> controller, bool animated, std::function<void()> completion = {});
    void presentModalViewController(std::shared_ptr<ViewController> controller, bool animated)
    {
        presentViewController(std::move(controller), animated);
    }
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    void dismissModalViewControllerAnimated(bool animated) { dismissViewControllerAnimated(animated); }
    ViewController* presentedViewController() const { return m_presented.get(); }
    ViewController* modalViewController() const { return m_presented.get(); }
    ViewController* presentingViewController() const { return m_presenting; }
    // For a presented controller, the controller that presented it.
    ViewController* parentViewController() const { return m_presenting; }
    ModalTransitionStyle modalTransitionStyle() const { return m_transitionStyle; }
    void setModalTransitionStyle(ModalTransitionStyle style) { m_transitionStyle = style; }
    bool wantsFullScreenLayout() const { return m_wantsFullScreenLayout; }
    void setWantsFullScreenLayout(bool wants) { m_wantsFullScreenLayout = wants; }

    Responder* nextResponder() const override;

    // Duration of the modal transitions.
    static constexpr double TransitionDuration = 0.4;

private:
    void finishPresentation(bool animated, const std::function<void()>& completion);
    void finishDismissal(
        std::shared_ptr<ViewController> presented, bool animated, const std::function<void()>& completion);

    std::shared_ptr<View> m_view;
    std::shared_ptr<ViewController> m_presented;
    ViewController* m_presenting = nullptr;
    ModalTransitionStyle m_transitionStyle = ModalTransitionStyle::CoverVertical;
    bool m_wantsFullScreenLayout = false;
};

} // namespace os
