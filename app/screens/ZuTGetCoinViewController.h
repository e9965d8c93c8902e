#pragma once

#include "app/kit/SlidingScreen.h"
#include "app/kit/StorePack.h"
#include "app/kit/StoreWork.h"

#include "os/ui/Layout.h"

#include <memory>
#include <string>

class ZuTGetCoinViewControllerDelegate {
public:
    virtual ~ZuTGetCoinViewControllerDelegate() = default;
    // The back button: the owner removes the screen.
    virtual void ZuTGetCoinViewControllerClose() = 0;
};

// The coin store: four coin packs with the store's titles and prices, the
// coin balance and a back button. Buying goes through the shared store
// object; a spinner shows and every button is disabled until the store
// reports the transaction's result. The store object shows the failure
// alerts.
class ZuTGetCoinViewController : public app::SlidingScreen {
public:
    explicit ZuTGetCoinViewController(ZuTCommonParts* commonParts = nullptr);

    ZuTGetCoinViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTGetCoinViewControllerDelegate* delegate) { m_delegate = delegate; }
    // The shared store object (not owned: it lives for the process).
    ZuTCommonParts* commonParts() const { return m_store.commonParts(); }
    void setCommonParts(ZuTCommonParts* commonParts) { m_store.setCommonParts(commonParts); }

    os::Layout layout() override;
    void viewDidLoad() override;

    // Titles and prices from the store.
    void reloadNumbers();
    // The coin balance.
    void updateCoinsLabel();

    void buyButtonPressed2400() { buy("2400coins", "2400 coins"); }
    void buyButtonPressed5500() { buy("5500coins", "5500 coins"); }
    void buyButtonPressed12000() { buy("12000coins", "12000 coins"); }
    void buyButtonPressed32000() { buy("32000coins", "32000 coins"); }
    void closeButtonPressed();

    // The product and pack of the last purchase started.
    const std::string& coinItemID() const { return m_coinItemID; }
    const std::string& coinItemTitle() const { return m_coinItemTitle; }
    os::Label* coinslabel() const { return m_coinslabel.get(); }
    // The screen's work with the store object, for tests.
    app::StoreWork& storeWork() { return m_store; }

private:
    void buy(const char* productName, const char* packLabel);

    ZuTGetCoinViewControllerDelegate* m_delegate = nullptr;
    app::StoreWork m_store;
    std::shared_ptr<os::View> m_topBar;
    std::shared_ptr<os::Label> m_topbarTitle;
    std::shared_ptr<os::Label> m_coinslabel;
    std::shared_ptr<os::Button> m_closeButton;
    app::StorePack m_pack2400, m_pack5500, m_pack12000, m_pack32000;
    std::string m_coinItemTitle;
    std::string m_coinItemID;
};
