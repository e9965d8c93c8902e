#pragma once

#include "os/ui/ContainerControllerDelegates.h"

#include <memory>

class TallySession;

// Counts every screen change of a navigation controller (a screen shown) or
// a tab-bar controller (a tab selected) as a page view of the analytics
// session current when it was installed, without touching the
// application's code: it puts itself in as the controller's delegate and
// passes every delegate message on to the delegate that was there. An
// exception from that delegate or from the counting is reported to
// TallyUtil::handleException and the message returns normally.
class TallyPageViewDelegate : public os::NavigationControllerDelegate, public os::TabBarControllerDelegate {
public:
    // Installs a proxy on `controller` when it is a navigation or tab-bar
    // controller (null otherwise, the controller left alone). The proxy
    // lives for the rest of the process.
    static std::shared_ptr<TallyPageViewDelegate> createDelegateOnTarget(os::ViewController& controller);

    TallyPageViewDelegate(std::shared_ptr<TallySession> session, os::NavigationControllerDelegate* navigationDelegate,
        os::TabBarControllerDelegate* tabBarDelegate);

    const std::shared_ptr<TallySession>& session() const { return m_session; }

    void navigationControllerWillShowViewController(
        os::NavigationContainer& navigationController, os::ViewController& viewController, bool animated) override;
    void navigationControllerDidShowViewController(
        os::NavigationContainer& navigationController, os::ViewController& viewController, bool animated) override;
    std::optional<bool> tabBarControllerShouldSelectViewController(
        os::TabBarContainer& tabBarController, os::ViewController& viewController) override;
    void tabBarControllerDidSelectViewController(
        os::TabBarContainer& tabBarController, os::ViewController& viewController) override;
    void tabBarControllerWillBeginCustomizingViewControllers(
        os::TabBarContainer& tabBarController, const ViewControllers& viewControllers) override;
    void tabBarControllerWillEndCustomizingViewControllers(
        os::TabBarContainer& tabBarController, const ViewControllers& viewControllers, bool changed) override;
    void tabBarControllerDidEndCustomizingViewControllers(
        os::TabBarContainer& tabBarController, const ViewControllers& viewControllers, bool changed) override;

private:
    void countPageView();

    std::shared_ptr<TallySession> m_session;
    os::NavigationControllerDelegate* m_navigationDelegate;
    os::TabBarControllerDelegate* m_tabBarDelegate;
};
