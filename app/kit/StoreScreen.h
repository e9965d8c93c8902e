#pragma once

#include "app/kit/SlidingScreen.h"
#include "app/state/ZuTCommonParts.h"

#include "os/ui/ActivityIndicatorView.h"
#include "os/ui/AlertView.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/Layout.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace app {

// What the coin store and the spirits store share: the shared store object
// they buy through (not owned: it lives for the process), the spinner shown
// while the store works, the buttons that are disabled meanwhile, and the
// pieces of their layout. A store screen is the store object's delegate
// only from the start of a purchase or restore until it closes or goes.
class StoreScreen : public SlidingScreen, public ZuTCommonPartsDelegate, public os::AlertViewDelegate {
public:
    explicit StoreScreen(ZuTCommonParts* commonParts)
        : m_commonParts(commonParts)
    {
    }
    ~StoreScreen() override;

    ZuTCommonParts* commonParts() const { return m_commonParts; }
    void setCommonParts(ZuTCommonParts* commonParts);

    // The spinner while a purchase or restore runs, else null.
    os::ActivityIndicatorView* purchaseIndicator() const { return m_purchaseIndicator.get(); }

protected:
    // Disables the screen's buttons, makes the screen the store object's
    // delegate and shows the spinner; then `start` asks the store.
    void beginStoreWork(const std::function<void(app::StoreSide&)>& start);
    // Removes the spinner and enables the buttons again.
    void endStoreWork();
    // No store message reaches the screen after this.
    void resignStoreDelegate();
    void setButtonsEnabled(bool enabled);

    // The buttons disabled while the store works.
    std::vector<std::shared_ptr<os::Button>> m_buttons;

    // Layout pieces.
    // A row showing what the user owns: icon, caption and the amount.
    static os::LayoutItem balanceRow(double y, const std::string& icon, const std::string& caption,
        std::shared_ptr<os::Label>& amount, os::Color amountColor);
    // One pack for sale: its picture, the store's title and the buy button
    // showing the price.
    static os::LayoutItem packRow(double y, std::shared_ptr<os::View>& base, const std::string& picture,
        std::shared_ptr<os::Label>& title, std::shared_ptr<os::Button>& buyButton, std::function<void()> buy);
    // The store's title and price text of a product on its row's label and
    // button; a product the store did not list leaves its button disabled.
    void showProduct(const char* productName, os::Label& title, os::Button& buyButton);

private:
    ZuTCommonParts* m_commonParts;
    std::shared_ptr<os::ActivityIndicatorView> m_purchaseIndicator;
    // Buy buttons of products the store did not list: they stay disabled.
    std::vector<const os::Button*> m_unsold;
};

}
