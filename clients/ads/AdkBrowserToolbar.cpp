/*
 * Makes the browser's toolbar items once and rearranges them as the page's state changes. The
 * constructor leaves the bar empty, with the arrows and the Safari item disabled; the first
 * refresh() fills it. Taps reach the owner through lambdas that capture this object and call the
 * stored callbacks unchecked, so each callback has to be set.
 */
#include "clients/ads/AdkBrowserToolbar.h"

#include "clients/ads/AdkIntrinsicImages.h"

#include "os/ui/ActivityIndicatorView.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Button.h"
#include "os/ui/Toolbar.h"

AdkBrowserToolbar::AdkBrowserToolbar(os::Rect frame, Actions actions)
    : m_actions(std::move(actions))
    , m_bar(std::make_shared<os::Toolbar>(frame))
{
    m_bar->setTintColor(os::Color{0, 0, 0, 1});
    // One spacer object for each of the four gaps, so that no item appears twice in the list given
    // to setItems().
    for (auto& space : m_flexibleSpace)
        space = std::make_shared<os::BarButtonItem>(os::BarButtonSystemItem::FlexibleSpace);
    auto& images = AdkIntrinsicImages::sharedInstance();
    m_backButton = arrowButton(images.browserBackButton(), [this] { m_actions.back(); });
    m_backItem = std::make_shared<os::BarButtonItem>(m_backButton);
    m_forwardButton = arrowButton(images.browserForwardButton(), [this] { m_actions.forward(); });
    m_forwardItem = std::make_shared<os::BarButtonItem>(m_forwardButton);

    m_spinner = std::make_shared<os::ActivityIndicatorView>(os::ActivityIndicatorStyle::White);
    m_spinner->setFrame({0, 0, SpinnerSize, SpinnerSize});
    m_spinnerItem = std::make_shared<os::BarButtonItem>(m_spinner);
    m_spinnerItem->setWidth(SpinnerSize);

    m_reloadItem =
        std::make_shared<os::BarButtonItem>(os::BarButtonSystemItem::Refresh, [this] { m_actions.reload(); });
    m_safariItem =
        std::make_shared<os::BarButtonItem>(os::BarButtonSystemItem::Action, [this] { m_actions.openInSafari(); });
    // No page has loaded yet, so there is nothing to hand over until refresh() reports the end of
    // a load.
    m_safariItem->setEnabled(false);
    m_doneItem = std::make_shared<os::BarButtonItem>(os::BarButtonSystemItem::Done, [this] { m_actions.done(); });
    m_doneItem->setStyle(os::BarButtonItemStyle::Done);
}

// ArrowWidth serves as width and height, a 27 by 27 square. The button starts disabled because a
// new browser has no history to move through.
std::shared_ptr<os::Button> AdkBrowserToolbar::arrowButton(
    const std::shared_ptr<os::Image>& image, std::function<void()> action)
{
    auto button = std::make_shared<os::Button>(os::Rect{0, 0, ArrowWidth, ArrowWidth}, os::ButtonType::Custom);
    button->setImage(image);
    button->setEnabled(false);
    button->addAction(std::move(action));
    return button;
}

void AdkBrowserToolbar::refresh(bool canGoBack, bool canGoForward, bool loading)
{
    m_backButton->setEnabled(canGoBack);
    m_forwardButton->setEnabled(canGoForward);
    if (loading)
        m_spinner->startAnimating();
    else
        m_spinner->stopAnimating();
    m_safariItem->setEnabled(!loading);
    // The whole list is set anew in a fixed order. Only the fifth place varies: the spinner while
    // loading, the reload item otherwise.
    m_bar->setItems({m_backItem, m_flexibleSpace[0], m_forwardItem, m_flexibleSpace[1],
        loading ? m_spinnerItem : m_reloadItem, m_flexibleSpace[2], m_safariItem, m_flexibleSpace[3], m_doneItem});
}
