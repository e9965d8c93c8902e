#pragma once

#include <memory>
#include <optional>
#include <vector>

// What a navigation controller (a stack of screens) and a tab-bar
// controller (screens chosen by tabs) tell their delegate, and the delegate
// slot through which others, such as a usage counter, can put themselves in
// between. A container controller implements the container interface
// beside ViewController; its delegate is not owned.

namespace os {

class ViewController;

class NavigationControllerDelegate;
class TabBarControllerDelegate;

class NavigationContainer {
public:
    virtual ~NavigationContainer() = default;
    virtual NavigationControllerDelegate* navigationDelegate() const = 0;
    virtual void setNavigationDelegate(NavigationControllerDelegate* delegate) = 0;
};

class TabBarContainer {
public:
    virtual ~TabBarContainer() = default;
    virtual TabBarControllerDelegate* tabBarDelegate() const = 0;
    virtual void setTabBarDelegate(TabBarControllerDelegate* delegate) = 0;
};

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewController(
        NavigationContainer& navigationController, ViewController& viewController, bool animated)
    {
        (void)navigationController;
        (void)viewController;
        (void)animated;
    }
    virtual void navigationControllerDidShowViewController(
        NavigationContainer& navigationController, ViewController& viewController, bool animated)
    {
        (void)navigationController;
        (void)viewController;
        (void)animated;
    }
};

class TabBarControllerDelegate {
public:
    using ViewControllers = std::vector<std::shared_ptr<ViewController>>;

    virtual ~TabBarControllerDelegate() = default;
    // Nullopt: the delegate has no opinion (the tab is selected).
    virtual std::optional<bool> tabBarControllerShouldSelectViewController(
        TabBarContainer& tabBarController, ViewController& viewController)
    {
        (void)tabBarController;
        (void)viewController;
        return std::nullopt;
    }
    virtual void tabBarControllerDidSelectViewController(
        TabBarContainer& tabBarController, ViewController& viewController)
    {
        (void)tabBarController;
        (void)viewController;
    }
    virtual void tabBarControllerWillBeginCustomizingViewControllers(
        TabBarContainer& tabBarController, const ViewControllers& viewControllers)
    {
        (void)tabBarController;
        (void)viewControllers;
    }
    virtual void tabBarControllerWillEndCustomizingViewControllers(
        TabBarContainer& tabBarController, const ViewControllers& viewControllers, bool changed)
    {
        (void)tabBarController;
        (void)viewControllers;
        (void)changed;
    }
    virtual void tabBarControllerDidEndCustomizingViewControllers(
        TabBarContainer& tabBarController, const ViewControllers& viewControllers, bool changed)
    {
        (void)tabBarController;
        (void)viewControllers;
        (void)changed;
    }
};

}
