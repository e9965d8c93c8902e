#pragma once

#include "app/kit/StoreScreen.h"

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
class ZuTGetCoinViewController : public app::StoreScreen {
public:
    explicit ZuTGetCoinViewController(ZuTCommonParts* commonParts = nullptr)
        : StoreScreen(commonParts)
    {
    }

    ZuTGetCoinViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTGetCoinViewControllerDelegate* delegate) { m_delegate = delegate; }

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

    void ZuTCommonPartsPaymentTransactionResult(
        int result, const std::shared_ptr<os::PaymentTransaction>& transaction) override;

    // The product and pack of the last purchase started.
    const std::string& coinItemID() const { return m_coinItemID; }
    const std::string& coinItemTitle() const { return m_coinItemTitle; }
    os::Label* coinslabel() const { return m_coinslabel.get(); }

private:
    void buy(const char* productName, const char* packLabel);

    ZuTGetCoinViewControllerDelegate* m_delegate = nullptr;
    std::shared_ptr<os::View> m_topBar;
    std::shared_ptr<os::Label> m_topbarTitle;
    std::shared_ptr<os::View> m_coinBase2400, m_coinBase5500, m_coinBase12000, m_coinBase32000;
    std::shared_ptr<os::Label> m_coinslabel;
    std::shared_ptr<os::Button> m_closeButton;
    std::shared_ptr<os::Button> m_buyButton2400, m_buyButton5500, m_buyButton12000, m_buyButton32000;
    std::shared_ptr<os::Label> m_coinTitle2400, m_coinTitle5500, m_coinTitle12000, m_coinTitle32000;
    std::string m_coinItemTitle;
    std::string m_coinItemID;
};
