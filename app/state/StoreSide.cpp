// The store side: products, purchases, restores, and crediting them.

#include "app/state/StoreSide.h"
#include "app/state/Wallet.h"
#include "app/state/ZuTFileUtils.h"
#include "app/state/shared_state.h"
#include "app/state/storage_failure.h"
#include "app/state/store_dialogs.h"
#include "app/state/store_products.h"

#include "os/core/log.h"
#include "os/data/Localization.h"
#include "os/data/sandbox.h"
#include "os/ui/Application.h"

#include <algorithm>

namespace {

// One presenter for all instances. While it is empty, alertWithMessage() writes to the log.
app::StoreSide::AlertPresenter s_alertPresenter;

// creditAndFinish() reverses this by taking the text after the last dot, so a product name must
// not contain a dot itself.
std::string productIdentifier(std::string_view name)
{
    return std::string(kStoreProductPrefix) + std::string(name);
}

// Without a product the result is the currency symbol alone, and an empty string as long as no
// products response has set the symbol.
std::string priceString(const os::Product* product)
{
    return storeCurrencySymbol + (product ? product->price.toString() : std::string());
}

// Null means that there is no fixed text for the code; failedTransaction() then shows the error's
// own description.
const char* failureMessage(int64_t code)
{
    switch (code) {
    case os::StoreErrorUnknown:
        return "unknown error";
    case os::StoreErrorClientInvalid:
        return "Invalid client";
    case os::StoreErrorPaymentInvalid:
        return "Invalid payment";
    case os::StoreErrorPaymentNotAllowed:
        return "Purchase not allowed";
    default:
        return nullptr;
    }
}

}

// Resets shared variables only. A request already running and the observation of the payment queue
// belong to an instance and go on.
void app::StoreSide::forgetStoreState()
{
    storeProductIds.clear();
    storeProducts.clear();
    storeCurrencySymbol.clear();
    iapEnabled = false;
    productsResponseReceived = false;
    productsAvailable = false;
}

app::StoreSide::StoreSide()
{
    // These flags are shared variables, not members, so constructing an instance resets them for
    // every reader. The product list is left alone.
    iapEnabled = false;
    productsResponseReceived = false;
}

app::StoreSide::~StoreSide()
{
    // The request and the queue were both given this object to call back, so each has to let go of
    // it before it is destroyed.
    if (m_productsRequest)
        m_productsRequest->cancel();
    if (m_observing)
        os::PaymentQueue::defaultQueue().removeTransactionObserver(this);
}

void app::StoreSide::setAlertPresenter(AlertPresenter presenter)
{
    s_alertPresenter = std::move(presenter);
}

void app::StoreSide::alertWithMessage(const std::string& message)
{
    if (s_alertPresenter)
        s_alertPresenter("", message, "OK");
    else
        os::log("alert: %s", message.c_str());
}

void app::StoreSide::initIAP()
{
    if (os::Application::current())
        installStoreDialogs();
    // The balances are loaded before the products are requested: the products response starts the
    // observation of the queue, and deliveries are then checked against coinBalance and
    // spiritBalance.
    Wallet::checkPurchasedItems();
    Wallet::checkPurchasedSomething();
    if (checkIAPEnabled())
        initStoreItems();
}

bool app::StoreSide::checkIAPEnabled()
{
    iapEnabled = os::PaymentQueue::canMakePayments();
    return iapEnabled;
}

void app::StoreSide::initStoreItems()
{
    // productsRequest() appends to this list, so without the clearing a second call would list the
    // products twice. Pointers handed out by skProductMetWithId() and skProductMetWithTitle()
    // become invalid here.
    storeProducts.clear();
    // The spirit products too, so the spirits store shows their titles and
    // prices like the coin store does.
    storeProductIds.clear();
    for (const StoreProductCredit& product : kStoreProducts)
        storeProductIds.push_back(productIdentifier(product.name));
    // productsRequest() does not look at which request answered, so an older one still running
    // could add its products to the new list.
    if (m_productsRequest)
        m_productsRequest->cancel();
    m_productsRequest = os::ProductsRequest::create(storeProductIds);
    // Set before the start, so that the answer finds its receiver.
    m_productsRequest->setDelegate(this);
    m_productsRequest->start();
}

// Only queues the payment; the outcome arrives later through paymentQueueUpdatedTransactions(). A
// name that storeProductNamed() does not find skips the balance check and goes to the queue as it
// is.
void app::StoreSide::startPurchaseWithIdentifier(std::string_view productName)
{
    // A balance that cannot take the product is refused before the user
    // pays: the saved balance would turn negative.
    if (const StoreProductCredit* product = storeProductNamed(productName);
        product && !creditFits(*product, coinBalance, spiritBalance)) {
        os::log("%.*s refused: the balance cannot hold it", int(productName.size()), productName.data());
        alertWithMessage(os::localizedString("balance full"));
        if (m_delegate)
            m_delegate->ZuTCommonPartsPaymentTransactionResult(2, nullptr);
        return;
    }
    os::PaymentQueue::defaultQueue().addPayment({productIdentifier(productName)});
}

// Restored purchases come back as transactions in the Restored state, and the end of the whole run
// through restoreFinished() or restoreFailed().
void app::StoreSide::restorePurchase()
{
    os::PaymentQueue::defaultQueue().restoreCompletedTransactions();
}

// The pointer leads into storeProducts and holds only until that list is cleared or extended. Null
// means that the product is not loaded.
const os::Product* app::StoreSide::skProductMetWithId(std::string_view productName)
{
    std::string identifier = productIdentifier(productName);
    auto found = std::find_if(storeProducts.begin(), storeProducts.end(),
        [&](const os::Product& product) { return product.productIdentifier == identifier; });
    return found == storeProducts.end() ? nullptr : &*found;
}

// Empty while the product is not loaded, which callers can tell apart from a product with an empty
// title.
std::optional<std::string> app::StoreSide::storeItemLocalizedTitleWithId(std::string_view productName)
{
    const os::Product* product = skProductMetWithId(productName);
    return product ? std::optional(product->localizedTitle) : std::nullopt;
}

std::string app::StoreSide::storeItemLocalizedPriceStringWithId(std::string_view productName)
{
    return priceString(skProductMetWithId(productName));
}

// Compares the localized title, which need not be unique: the first match wins. The pointer has
// the same short life as that of skProductMetWithId().
const os::Product* app::StoreSide::skProductMetWithTitle(std::string_view title)
{
    auto found = std::find_if(storeProducts.begin(), storeProducts.end(),
        [&](const os::Product& product) { return product.localizedTitle == title; });
    return found == storeProducts.end() ? nullptr : &*found;
}

std::string app::StoreSide::storeItemLocalizedPriceStringWithTitle(std::string_view title)
{
    return priceString(skProductMetWithTitle(title));
}

void app::StoreSide::productsReceived(os::ProductsRequest& request, const os::ProductsResponse& response)
{
    productsRequest(request, response);
}

void app::StoreSide::requestFailed(os::ProductsRequest& request, const os::Error& error)
{
    // Answered as a response without products, so the screens learn that
    // the store cannot sell now and may ask again.
    os::log("products request failed: %s", error.localizedDescription().c_str());
    // The empty response adds nothing to storeProducts and makes productsRequest() report false.
    productsRequest(request, {});
}

void app::StoreSide::productsRequest(os::ProductsRequest&, const os::ProductsResponse& response)
{
    storeProducts.insert(storeProducts.end(), response.products.begin(), response.products.end());
    // Judged by this response alone, not by the products already in the list.
    bool available = !response.products.empty();
    if (available) {
        const os::Product& first = storeProducts.front();
        os::logDebug("priceLocale : %s", first.priceLocale.identifier.c_str());
        os::logDebug("price : %s", first.price.toString().c_str());
        // The first product's currency symbol serves for the prices of all of them. front() has an
        // element here because a response that was not empty has just been appended.
        storeCurrencySymbol = first.priceLocale.currencySymbol;
        for (const os::Product& product : storeProducts)
            os::logDebug("%s - %s", product.localizedTitle.c_str(), product.price.toString().c_str());
        // Observation begins with the first response that brings products. The flag keeps a later
        // response from registering this object again and tells the destructor whether there is
        // anything to remove.
        if (!m_observing) {
            m_observing = true;
            os::PaymentQueue::defaultQueue().addTransactionObserver(this);
        }
    }
    // The delegate gets the result as an argument; the shared flags below change only after its
    // call returns.
    if (m_delegate)
        m_delegate->ZuTCommonPartsProductInitializationResult(available);
    productsAvailable = available;
    productsResponseReceived = true;
}

void app::StoreSide::transactionsUpdated(
    os::PaymentQueue& queue, const std::vector<std::shared_ptr<os::PaymentTransaction>>& transactions)
{
    paymentQueueUpdatedTransactions(queue, transactions);
}

void app::StoreSide::transactionsRemoved(
    os::PaymentQueue& queue, const std::vector<std::shared_ptr<os::PaymentTransaction>>& transactions)
{
    paymentQueueRemovedTransactions(queue, transactions);
}

void app::StoreSide::restoreFinished(os::PaymentQueue& queue)
{
    paymentQueueRestoreCompletedTransactionsFinished(queue);
}

void app::StoreSide::restoreFailed(os::PaymentQueue& queue, const os::Error& error)
{
    paymentQueueRestoreCompletedTransactionsFailedWithError(queue, error);
}

void app::StoreSide::paymentQueueUpdatedTransactions(
    os::PaymentQueue&, const std::vector<std::shared_ptr<os::PaymentTransaction>>& transactions)
{
    for (const auto& transaction : transactions) {
        switch (transaction->state()) {
        // Not an end state: nothing is credited or finished, and the transaction stays in the
        // queue until a later update.
        case os::TransactionState::Purchasing:
            os::logDebug("purchasing");
            break;
        case os::TransactionState::Purchased:
            os::log("purchase done");
            completeTransaction(transaction);
            break;
        case os::TransactionState::Failed:
            os::log("purchase failed");
            failedTransaction(transaction);
            break;
        case os::TransactionState::Restored:
            os::log("purchase restored");
            restoreTransaction(transaction);
            break;
        default:
            os::logDebug("purchase unknown");
            break;
        }
    }
}

void app::StoreSide::paymentQueueRemovedTransactions(
    os::PaymentQueue&, const std::vector<std::shared_ptr<os::PaymentTransaction>>&)
{
    os::logDebug("payment transaction removed");
}

void app::StoreSide::paymentQueueRestoreCompletedTransactionsFinished(os::PaymentQueue&)
{
    os::logDebug("payment transaction finished");
    if (m_delegate)
        m_delegate->ZuTCommonPartsRestoreFinished();
}

// A failed restore ends in the same delegate call as a finished one, so the delegate hears that it
// is over but not that it failed.
void app::StoreSide::paymentQueueRestoreCompletedTransactionsFailedWithError(os::PaymentQueue&, const os::Error&)
{
    os::log("payment transaction failed with error");
    if (m_delegate)
        m_delegate->ZuTCommonPartsRestoreFinished();
}

void app::StoreSide::completeTransaction(const std::shared_ptr<os::PaymentTransaction>& transaction)
{
    os::logDebug("complete transaction");
    os::logDebug("product identifier = %s", transaction->payment().productIdentifier.c_str());
    creditAndFinish(transaction, 0);
}

void app::StoreSide::restoreTransaction(const std::shared_ptr<os::PaymentTransaction>& transaction)
{
    // The 3 is more than the result for the delegate: creditAndFinish() also uses it to withhold
    // products that were used up.
    creditAndFinish(transaction, 3);
}

// Passes through a series of checks before the credit is written. A path that returns without
// finishCredited() leaves the transaction in the queue, which is how a purchase that could not be
// credited is kept.
void app::StoreSide::creditAndFinish(const std::shared_ptr<os::PaymentTransaction>& transaction, int result)
{
    const std::string& identifier = transaction->payment().productIdentifier;
    // Cuts off everything up to the last dot, so "a.b.c" gives "c". Without a dot rfind() returns
    // npos, adding 1 wraps it to 0, and the whole identifier is the name.
    const std::string name = identifier.substr(identifier.rfind('.') + 1);
    const std::string& transactionId = transaction->transactionIdentifier();
    os::PaymentQueue& queue = os::PaymentQueue::defaultQueue();
    // Credited, and the application ended before the store heard it was
    // finished: finishing is all that is left.
    if (Wallet::isTransactionCredited(transactionId)) {
        os::log("the purchase of %s (%s) was credited already", name.c_str(), transactionId.c_str());
        // The marker is set and the delegate told once more, but the balances are not touched.
        finishCredited(transaction, result);
        return;
    }
    // Null for an unknown name. Like a restore that is withheld below, it skips the balance check
    // but still goes through creditTransaction(), and once that succeeds the transaction is
    // finished and does not come back.
    const StoreProductCredit* product = storeProductNamed(name);
    // A restore gives back what was bought once and for all; coins and
    // spirit packs were used up and are not credited again.
    if (product && result == 3 && !product->infiniteSpirits) {
        os::log("restored %s is not credited again", name.c_str());
        product = nullptr;
    }
    if (product && !creditFits(*product, coinBalance, spiritBalance)) {
        // Bought while another purchase filled the balance: kept by the
        // store, which delivers it again at the next launch.
        os::log("the purchase of %s does not fit the balance; it stays unfinished", name.c_str());
        if (m_delegate)
            m_delegate->ZuTCommonPartsPaymentTransactionResult(2, transaction);
        return;
    }
    // Collected from the queue and not from the batch being delivered, so open transactions
    // outside this update are included.
    std::vector<std::string> unfinished;
    for (const auto& open : queue.transactions())
        unfinished.push_back(open->transactionIdentifier());
    // The credit and its record are one write of the purchases file. One
    // that cannot be written credits nothing and stays unfinished: the store
    // hands it over again at the next launch.
    os::Error error;
    if (!Wallet::creditTransaction(product, transactionId, unfinished, &error)) {
        os::logWarning("the purchase of %s could not be saved; it stays unfinished", name.c_str());
        alertWithMessage(app::storageFailureMessage("purchase not stored", error, ZuTFileUtils::docDir()));
        if (m_delegate)
            m_delegate->ZuTCommonPartsPaymentTransactionResult(2, transaction);
        return;
    }
    // Reached only after the credit has been saved. Finishing first would lose the purchase if the
    // application ended between the two steps.
    finishCredited(transaction, result);
}

void app::StoreSide::finishCredited(const std::shared_ptr<os::PaymentTransaction>& transaction, int result)
{
    Wallet::markPurchasedSomething();
    if (m_delegate)
        m_delegate->ZuTCommonPartsPaymentTransactionResult(result, transaction);
    // Comes last on purpose: if the application ends before this line, the store delivers the
    // transaction again, and creditAndFinish() finds it recorded and does not credit it twice.
    os::PaymentQueue::defaultQueue().finishTransaction(transaction);
}

void app::StoreSide::failedTransaction(const std::shared_ptr<os::PaymentTransaction>& transaction)
{
    const auto& error = transaction->error();
    // A missing error counts as unknown, for which failureMessage() has a text. The error is
    // therefore dereferenced for its description only when there is one.
    int64_t code = error ? error->code : int64_t{os::StoreErrorUnknown};
    if (error && app::isStorageFailure(*error)) {
        // The store could not record the purchase in the application's
        // folder: the user learns why, not "unknown error".
        alertWithMessage(app::storageFailureMessage("purchase not recorded", *error, os::libraryDirectory()));
    } else if (code != os::StoreErrorPaymentCancelled) {
        const char* message = failureMessage(code);
        alertWithMessage(message ? std::string(message) : error->localizedDescription());
    }
    // A purchase the user cancelled raises no alert but still arrives here, and the delegate gets
    // the same 2 as for other failures.
    if (m_delegate)
        m_delegate->ZuTCommonPartsPaymentTransactionResult(2, transaction);
    // There is nothing to credit, so the transaction is finished at once, unlike a paid one that
    // could not be saved.
    os::PaymentQueue::defaultQueue().finishTransaction(transaction);
}
