#pragma once

#include "app/kit/StorePack.h"
#include "app/kit/StoreWork.h"
#include "app/kit/TopBar.h"

#include "os/ui/Layout.h"
#include "os/ui/ViewController.h"

#include <array>
#include <cstddef>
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
class ZuTGetCoinViewController : public os::ViewController {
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

    void buyButtonPressed2400() { buy(0); }
    void buyButtonPressed5500() { buy(1); }
    void buyButtonPressed12000() { buy(2); }
    void buyButtonPressed32000() { buy(3); }
    void closeButtonPressed();

    // The product and pack of the last purchase started.
    const std::string& coinItemID() const { return m_store.product(); }
    const std::string& coinItemTitle() const { return m_coinItemTitle; }
    os::Label* coinslabel() const { return m_coinslabel.get(); }
    // The screen's work with the store object, for tests.
    app::StoreWork& storeWork() { return m_store; }

private:
    // Starts the purchase of pack `pack` (0 to 3, as the rows).
    void buy(size_t pack);

    ZuTGetCoinViewControllerDelegate* m_delegate = nullptr;
    app::StoreWork m_store;
    app::TopBar m_topBar;
    std::shared_ptr<os::Label> m_coinslabel;
    // The packs of 2400, 5500, 12000 and 32000 coins.
    std::array<app::StorePack, 4> m_packs;
    std::string m_coinItemTitle;
};
