#pragma once

// The store side: the one instance that requests the products, observes the
// payment queue, starts purchases and restores, credits what the store
// delivers (through the wallet) and tells the screen that is its delegate.
// Main thread only. ZuTCommonParts is its facade.

#include "os/services/PaymentQueue.h"
#include "os/services/ProductsRequest.h"
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the store side tells the screen that made itself the delegate last.
// Every message is optional.
class ZuTCommonPartsDelegate {
public:
    virtual ~ZuTCommonPartsDelegate() = default;
    virtual void ZuTCommonPartsProductInitializationResult(bool /*productsAvailable*/) { }
    virtual void ZuTCommonPartsRestoreFinished() { }
    // result: 0 purchased, 2 failed, 3 restored. `transaction` is null for a
    // purchase refused before it reached the store.
    virtual void ZuTCommonPartsPaymentTransactionResult(
        int /*result*/, const std::shared_ptr<os::PaymentTransaction>& /*transaction*/)
    {
    }
    virtual void ZuTCommonPartsPurchaseBegins() { }
};

namespace app {

class StoreSide : public os::ProductsRequestDelegate, public os::PaymentTransactionObserver {
public:
    // Clears iapEnabled and productsResponseReceived.
    StoreSide();
    ~StoreSide() override;
    StoreSide(const StoreSide&) = delete;
    StoreSide& operator=(const StoreSide&) = delete;

    ZuTCommonPartsDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTCommonPartsDelegate* delegate) { m_delegate = delegate; }
    // A screen that goes calls this, so that no late products response or
    // transaction update reaches it: forgets `delegate` if it is the current
    // one and leaves another screen's delegation alone.
    void resignDelegate(const ZuTCommonPartsDelegate* delegate)
    {
        if (m_delegate == delegate)
            m_delegate = nullptr;
    }

    // Balances, purchase marker, then (when payments are allowed) the
    // products request. With an application on screen, purchases are
    // confirmed and errors shown in its alerts (store_dialogs.h).
    void initIAP();
    static bool checkIAPEnabled();
    void initStoreItems();
    void startPurchaseWithIdentifier(std::string_view productName);
    void restorePurchase();
    static std::optional<std::string> storeItemLocalizedTitleWithId(std::string_view productName);
    static const os::Product* skProductMetWithId(std::string_view productName);
    static std::string storeItemLocalizedPriceStringWithId(std::string_view productName);
    static const os::Product* skProductMetWithTitle(std::string_view title);
    static std::string storeItemLocalizedPriceStringWithTitle(std::string_view title);
    // An alert with an empty title, `message` and "OK".
    void alertWithMessage(const std::string& message);

    void productsRequest(os::ProductsRequest& request, const os::ProductsResponse& response);
    void paymentQueueUpdatedTransactions(
        os::PaymentQueue& queue, const std::vector<std::shared_ptr<os::PaymentTransaction>>& transactions);
    void paymentQueueRemovedTransactions(
        os::PaymentQueue& queue, const std::vector<std::shared_ptr<os::PaymentTransaction>>& transactions);
    void paymentQueueRestoreCompletedTransactionsFinished(os::PaymentQueue& queue);
    void paymentQueueRestoreCompletedTransactionsFailedWithError(os::PaymentQueue& queue, const os::Error& error);
    void completeTransaction(const std::shared_ptr<os::PaymentTransaction>& transaction);
    void restoreTransaction(const std::shared_ptr<os::PaymentTransaction>& transaction);
    void failedTransaction(const std::shared_ptr<os::PaymentTransaction>& transaction);

    // Where alerts of the store side go: the user interface sets a
    // presenter; without one the alert is logged.
    using AlertPresenter =
        std::function<void(const std::string& title, const std::string& message, const std::string& cancelButton)>;
    static void setAlertPresenter(AlertPresenter presenter);

    // Tests: forgets the products and the store flags.
    static void forgetStoreState();

private:
    // os/services callbacks, forwarded to the methods above.
    void productsReceived(os::ProductsRequest& request, const os::ProductsResponse& response) override;
    void requestFailed(os::ProductsRequest& request, const os::Error& error) override;
    void transactionsUpdated(
        os::PaymentQueue& queue, const std::vector<std::shared_ptr<os::PaymentTransaction>>& transactions) override;
    void transactionsRemoved(
        os::PaymentQueue& queue, const std::vector<std::shared_ptr<os::PaymentTransaction>>& transactions) override;
    void restoreFinished(os::PaymentQueue& queue) override;
    void restoreFailed(os::PaymentQueue& queue, const os::Error& error) override;

    void creditAndFinish(const std::shared_ptr<os::PaymentTransaction>& transaction, int result);
    // A transaction whose credit is recorded: marker, delegate, finish.
    void finishCredited(const std::shared_ptr<os::PaymentTransaction>& transaction, int result);

    ZuTCommonPartsDelegate* m_delegate = nullptr;
    std::shared_ptr<os::ProductsRequest> m_productsRequest;
    bool m_observing = false;
};

}
