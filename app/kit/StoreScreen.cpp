/*
 * Runs a store screen's purchases and restores against the shared store object and builds its
 * rows. beginStoreWork() locks the buttons, shows the spinner and takes the delegation before the
 * request goes out; endStoreWork() undoes the first two but keeps the delegation, which goes only
 * through resignStoreDelegate(). The spinner pointer doubles as the "work is running" state that
 * showProduct() reads. The list of unsold buttons is written by showProduct() and consulted
 * whenever buttons are enabled, so the two can run in either order.
 */
#include "app/kit/StoreScreen.h"

#include "app/kit/screen_style.h"
#include "app/state/shared_state.h"

#include "os/data/Localization.h"

#include <algorithm>

namespace app {

StoreScreen::~StoreScreen()
{
    // The store object outlives the screen, so its delegate must not be left pointing here.
    resignStoreDelegate();
}

void StoreScreen::setCommonParts(ZuTCommonParts* commonParts)
{
    // Must come before the assignment, since it reaches the old store object through the member.
    resignStoreDelegate();
    m_commonParts = commonParts;
}

void StoreScreen::resignStoreDelegate()
{
    if (m_commonParts)
        m_commonParts->store().resignDelegate(this);
}

void StoreScreen::setButtonsEnabled(bool enabled)
{
    for (const auto& button : m_buttons) {
        // The unsold list is searched by address only; its pointers are not followed. With
        // `enabled` true, a button on the list still ends up disabled.
        bool unsold = std::find(m_unsold.begin(), m_unsold.end(), button.get()) != m_unsold.end();
        button->setEnabled(enabled && !unsold);
    }
}

void StoreScreen::beginStoreWork(const std::function<void(app::StoreSide&)>& start)
{
    // Without a store object nothing changes: no spinner appears and `start` is not called.
    if (!m_commonParts)
        return;
    setButtonsEnabled(false);
    // A second start during running work keeps the spinner already there, so one endStoreWork() is
    // enough to remove it.
    if (!m_purchaseIndicator) {
        m_purchaseIndicator = std::make_shared<os::ActivityIndicatorView>(os::ActivityIndicatorStyle::WhiteLarge);
        // Centred on a 320-point width: 136 + 48 / 2 = 160.
        m_purchaseIndicator->setFrame({136, screenHeight / 2 - 24, 48, 48});
        view()->addSubview(m_purchaseIndicator);
        m_purchaseIndicator->startAnimating();
    }
    // The delegation is taken before the request, so that an answer given during `start` already
    // finds this screen.
    m_commonParts->store().setDelegate(this);
    start(m_commonParts->store());
}

void StoreScreen::endStoreWork()
{
    // May be called with no work running; then only the buttons are refreshed.
    if (m_purchaseIndicator) {
        m_purchaseIndicator->stopAnimating();
        m_purchaseIndicator->removeFromSuperview();
        m_purchaseIndicator.reset();
    }
    setButtonsEnabled(true);
}

void StoreScreen::showProduct(const char* productName, os::Label& title, os::Button& buyButton)
{
    // A product counts as sold here when the store returned a record for it; otherwise the price
    // text is left empty.
    bool sold = app::StoreSide::skProductMetWithId(productName) != nullptr;
    title.setText(app::StoreSide::storeItemLocalizedTitleWithId(productName).value_or(""));
    buyButton.setTitle(sold ? app::StoreSide::storeItemLocalizedPriceStringWithId(productName) : std::string());
    // Erasing first keeps a button from being listed twice when its product is shown again, and
    // takes it off the list once the store has the product.
    std::erase(m_unsold, &buyButton);
    if (!sold)
        m_unsold.push_back(&buyButton);
    // Product data arriving during a purchase must not unlock the button; endStoreWork() enables
    // it later if it is in m_buttons.
    buyButton.setEnabled(sold && (!m_purchaseIndicator));
}

os::LayoutItem StoreScreen::balanceRow(double y, const std::string& icon, const std::string& caption,
    std::shared_ptr<os::Label>& amount, os::Color amountColor)
{
    // Same arrangement as app::balanceRow() in screen_layout.cpp; the two look alike only if
    // changed together.
    return os::layoutItem<os::ImageView>({10.5, y, 299, 37})
        .image("bg_row.png")
        .userInteraction(false)
        .children({
            os::layoutItem<os::ImageView>({12, 8.5, 20, 20}).image(icon),
            os::layoutItem<os::Label>({42, 0, 150, 37})
                .text(caption)
                .font(os::Font::systemFont(15))
                .textColor(style::kOldBone)
                .shrinkToFit(11),
            os::layoutItem(amount, {190, 0, 97, 37})
                .font(os::Font::boldSystemFont(20))
                .textColor(amountColor)
                .alignment(os::TextAlignment::Right)
                .shrinkToFit(12),
        });
}

os::LayoutItem StoreScreen::packRow(double y, std::shared_ptr<os::View>& base, const std::string& picture,
    std::shared_ptr<os::Label>& title, std::shared_ptr<os::Button>& buyButton, std::function<void()> buy)
{
    // Same arrangement as StorePack::row(), with the three views passed in by reference instead of
    // held in a struct.
    return os::layoutItem(base, {10, y, 300, 76})
        .backgroundPattern("bg_pack.png")
        .children({
            os::layoutItem<os::ImageView>({6, 6, 64, 64}).image(picture),
            os::layoutItem(title, {80, 6, 126, 64})
                .font(os::Font::boldSystemFont(17))
                .textColor(style::kBone)
                .lines(2)
                .shrinkToFit(12),
            os::layoutItem(buyButton, {210, 20, 82, 36})
                .backgroundImage("bt_normal_red.png")
                .font(os::Font::boldSystemFont(16))
                .titleColor(style::kBone)
                .action(std::move(buy)),
        });
}

}
