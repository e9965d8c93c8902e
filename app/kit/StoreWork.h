#pragma once

#include "app/kit/StoreLink.h"
#include "app/state/ZuTCommonParts.h"

#include "os/ui/ActivityIndicatorView.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace app {

// What a store screen does with the shared store object it buys through
// (not owned: it lives for the process): while a purchase or restore runs,
// a spinner shows over the screen and its buttons are disabled; buy buttons
// of products the store did not list stay disabled. The part is the store
// object's delegate only from the start of a purchase or restore until the
// screen closes or goes. A part the coin store and the spirits store hold.
// Main thread.
class StoreWork : public ZuTCommonPartsDelegate {
public:
    // `host` is the store screen, over whose view the spinner shows.
    StoreWork(os::ViewController& host, ZuTCommonParts* commonParts)
        : m_host(host)
        , m_link(*this, commonParts)
    {
    }
    StoreWork(const StoreWork&) = delete;
    StoreWork& operator=(const StoreWork&) = delete;

    // A transaction's result (0 purchased, 3 restored; the store object
    // shows the failures); the work ends after it.
    std::function<void(int result, const std::shared_ptr<os::PaymentTransaction>& transaction)> onTransactionResult;
    // A restore has ended; unset, the spinner stays until a transaction's
    // result.
    std::function<void()> onRestoreFinished;

    ZuTCommonParts* commonParts() const { return m_link.commonParts(); }
    void setCommonParts(ZuTCommonParts* commonParts) { m_link.setCommonParts(commonParts); }
    // The buttons disabled while the store works.
    void setButtons(std::vector<std::shared_ptr<os::Button>> buttons) { m_buttons = std::move(buttons); }

    // Disables the buttons, makes the part the store object's delegate and
    // shows the spinner; then `start` asks the store.
    void begin(const std::function<void(StoreSide&)>& start);
    // Remembers `productName` and begins its purchase.
    void buy(std::string productName);
    // The product of the last purchase started.
    const std::string& product() const { return m_product; }
    // Removes the spinner and enables the buttons again.
    void end();
    // No store message reaches the part after this.
    void resignStoreDelegate() { m_link.resign(); }
    // The store's title and price text of a product on its row's label and
    // button; a product the store did not list leaves its button disabled.
    void showProduct(const char* productName, os::Label& title, os::Button& buyButton);

    // The spinner while a purchase or restore runs, else null.
    os::ActivityIndicatorView* purchaseIndicator() const { return m_purchaseIndicator.get(); }

    void ZuTCommonPartsPaymentTransactionResult(
        int result, const std::shared_ptr<os::PaymentTransaction>& transaction) override;
    void ZuTCommonPartsRestoreFinished() override;

private:
    void setButtonsEnabled(bool enabled);

    os::ViewController& m_host;
    StoreLink m_link;
    std::shared_ptr<os::ActivityIndicatorView> m_purchaseIndicator;
    std::vector<std::shared_ptr<os::Button>> m_buttons;
    // Buy buttons of products the store did not list: they stay disabled.
    std::vector<const os::Button*> m_unsold;
    std::string m_product;
};

}
