/*
 * Counts page views by placing a proxy between a navigation or tab bar controller and its
 * delegate. The proxy takes over the controller's delegate slot, passes each callback on to the
 * delegate it found there, and adds a page view to its session after a view was shown or a tab
 * selected. The session is the one current when the proxy is made, and it is not looked up again
 * later.
 */
#include "clients/analytics/TallyPageViewDelegate.h"

#include "clients/analytics/TallyCurrentSession.h"
#include "clients/analytics/TallySession.h"
#include "clients/analytics/TallyUtil.h"
#include "os/ui/ViewController.h"

#include <mutex>
#include <vector>

namespace {

// The controllers do not own their delegates: the proxies stay for the
// process.
std::mutex proxiesMutex;
// Controllers are given raw pointers to the proxies, so these shared pointers keep them alive even
// if the caller drops the returned one. Entries are only added here.
std::vector<std::shared_ptr<TallyPageViewDelegate>> installedProxies;

// Converts any object pointer to the void pointer that "%p" in the log calls expects.
const void* address(const void* object)
{
    return object;
}

}

std::shared_ptr<TallyPageViewDelegate> TallyPageViewDelegate::createDelegateOnTarget(os::ViewController& controller)
{
    // The casts decide which delegate slots are taken over. A controller that is neither kind is
    // left untouched and the result is null.
    auto* navigation = dynamic_cast<os::NavigationContainer*>(&controller);
    auto* tabBar = dynamic_cast<os::TabBarContainer*>(&controller);
    if (!navigation && !tabBar)
        return nullptr;
    // The present delegates must be read before the proxy is installed below; read afterwards,
    // they would be the proxy itself, and forwarding would never end.
    auto proxy = std::make_shared<TallyPageViewDelegate>(TallyCurrentSession::currentSession(),
        navigation ? navigation->navigationDelegate() : nullptr, tabBar ? tabBar->tabBarDelegate() : nullptr);
    if (navigation)
        navigation->setNavigationDelegate(proxy.get());
    if (tabBar)
        tabBar->setTabBarDelegate(proxy.get());
    std::lock_guard lock(proxiesMutex);
    installedProxies.push_back(proxy);
    return proxy;
}

// The previous delegates are held as plain pointers and not owned, so they must stay alive for as
// long as callbacks can arrive. Either may be null, in which case the callbacks of that kind have
// nobody to go to.
TallyPageViewDelegate::TallyPageViewDelegate(std::shared_ptr<TallySession> session,
    os::NavigationControllerDelegate* navigationDelegate, os::TabBarControllerDelegate* tabBarDelegate)
    : m_session(std::move(session))
    , m_navigationDelegate(navigationDelegate)
    , m_tabBarDelegate(tabBarDelegate)
{
    TallyUtil::debugLog("Tally: TallyPageViewDelegate session[%p] delegate[%p] created", address(m_session.get()),
        navigationDelegate ? address(navigationDelegate) : address(tabBarDelegate));
}

void TallyPageViewDelegate::countPageView()
{
    // A proxy made while there was no current session still forwards, but counts nothing.
    if (!m_session)
        return;
    // The session decides whether this call really raises the count, so the number logged next may
    // be unchanged.
    m_session->maybeIncrementPageView();
    TallyUtil::debugLog("Tally: pageViewCount[%d]", m_session->pageViewCount());
}

void TallyPageViewDelegate::navigationControllerWillShowViewController(
    os::NavigationContainer& navigationController, os::ViewController& viewController, bool animated)
{
    TallyUtil::guarded([&] {
        TallyUtil::debugLog("Tally: TallyPageViewDelegate [%p] [%p] [%d]", address(&navigationController),
            address(&viewController), animated ? 1 : 0);
        // Forwarded without counting: the page view is added in the matching "did show" callback,
        // so one transition is not counted at both ends.
        if (m_navigationDelegate)
            m_navigationDelegate->navigationControllerWillShowViewController(
                navigationController, viewController, animated);
    });
}

void TallyPageViewDelegate::navigationControllerDidShowViewController(
    os::NavigationContainer& navigationController, os::ViewController& viewController, bool animated)
{
    TallyUtil::guarded([&] {
        TallyUtil::debugLog("Tally: TallyPageViewDelegate [%p]", address(&navigationController));
        // The application's delegate is called first, so whatever it does on this callback happens
        // before the page view is counted.
        if (m_navigationDelegate)
            m_navigationDelegate->navigationControllerDidShowViewController(
                navigationController, viewController, animated);
        TallyUtil::debugLog("Tally: Navigation View [%p]", address(&navigationController));
        countPageView();
    });
}

std::optional<bool> TallyPageViewDelegate::tabBarControllerShouldSelectViewController(
    os::TabBarContainer& tabBarController, os::ViewController& viewController)
{
    // Selection is allowed unless the delegate says otherwise. True is returned both without a
    // delegate and when the delegate gives no answer, so the optional returned here always holds a
    // value.
    bool result = true;
    TallyUtil::guarded([&] {
        TallyUtil::debugLog(
            "Tally: TallyPageViewDelegate [%p] [%p]", address(&tabBarController), address(&viewController));
        if (m_tabBarDelegate) {
            // The outer test asks whether there was an answer at all, and only the assignment
            // looks at its value; an answer of false must still get through and block the
            // selection.
            if (auto answer =
                    m_tabBarDelegate->tabBarControllerShouldSelectViewController(tabBarController, viewController))
                result = *answer;
        }
    });
    return result;
}

void TallyPageViewDelegate::tabBarControllerDidSelectViewController(
    os::TabBarContainer& tabBarController, os::ViewController& viewController)
{
    TallyUtil::guarded([&] {
        TallyUtil::debugLog(
            "Tally: TallyPageViewDelegate [%p] [%p]", address(&tabBarController), address(&viewController));
        if (m_tabBarDelegate)
            m_tabBarDelegate->tabBarControllerDidSelectViewController(tabBarController, viewController);
        // Counted here and not in the "should select" callback, because a selection may still be
        // refused there.
        countPageView();
    });
}

void TallyPageViewDelegate::tabBarControllerWillBeginCustomizingViewControllers(
    os::TabBarContainer& tabBarController, const ViewControllers& viewControllers)
{
    TallyUtil::guarded([&] {
        TallyUtil::debugLog(
            "Tally: TallyPageViewDelegate [%p] [%p]", address(&tabBarController), address(&viewControllers));
        // Customising the tab bar shows no new page, so this callback and the two after it forward
        // without counting.
        if (m_tabBarDelegate)
            m_tabBarDelegate->tabBarControllerWillBeginCustomizingViewControllers(tabBarController, viewControllers);
    });
}

void TallyPageViewDelegate::tabBarControllerWillEndCustomizingViewControllers(
    os::TabBarContainer& tabBarController, const ViewControllers& viewControllers, bool changed)
{
    TallyUtil::guarded([&] {
        TallyUtil::debugLog("Tally: TallyPageViewDelegate [%p] [%p] [%d]", address(&tabBarController),
            address(&viewControllers), changed ? 1 : 0);
        // The changed flag is passed on as received; the proxy itself only logs it.
        if (m_tabBarDelegate)
            m_tabBarDelegate->tabBarControllerWillEndCustomizingViewControllers(
                tabBarController, viewControllers, changed);
    });
}

void TallyPageViewDelegate::tabBarControllerDidEndCustomizingViewControllers(
    os::TabBarContainer& tabBarController, const ViewControllers& viewControllers, bool changed)
{
    TallyUtil::guarded([&] {
        TallyUtil::debugLog("Tally: TallyPageViewDelegate [%p] [%p] [%d]", address(&tabBarController),
            address(&viewControllers), changed ? 1 : 0);
        // Forwards to the "did end" callback, separate from the "will end" one above, so the
        // delegate hears of both stages.
        if (m_tabBarDelegate)
            m_tabBarDelegate->tabBarControllerDidEndCustomizingViewControllers(
                tabBarController, viewControllers, changed);
    });
}
