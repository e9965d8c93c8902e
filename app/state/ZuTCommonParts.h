#pragma once

// The application's shared state, held for the life of the process: the
// item catalog with its prices and the face-part selections, the saved-face
// table and the sample face, coins, spirits, bonus clocks and one-time
// flags, the sibling applications, the store side (one instance, the payment
// queue's observer) and a few helpers the screens share. State lives in
// process-wide variables (app/state/shared_state.h) and in property-list files in
// Documents; the class methods are its interface.
//
// Files, by topic: ZuTCommonParts_catalog.cpp, _faces.cpp, _coins.cpp,
// _siblings.cpp, _store.cpp; this class's own .cpp holds the helpers.

#include "app/state/shared_state.h"
#include "os/graphics/Geometry.h"
#include "os/graphics/Image.h"
#include "os/services/PaymentQueue.h"
#include "os/services/ProductsRequest.h"
#include "os/ui/View.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ZuTCommonParts;

// One item of the item menu's catalogue: which item (its absolute number
// across the catalogue), what it is ("eyes", "upperteeth", "lowerteeth",
// ...), the folder of its pictures (in the bundle, or under Documents when
// it lies on storage), and whether the user has it.
struct ItemEntry {
    int absIndex = 0;
    std::string contentKind;
    std::string contentPath;
    bool onStorage = false;
    bool have = false;
    int price = 0;
};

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

class ZuTCommonParts : public os::ProductsRequestDelegate, public os::PaymentTransactionObserver {
public:
    // ---- Item catalog, prices and face-part selections ----

    // Counts the item folders of the bundle, works out every item's price
    // and merges the prices into the item status list in Documents
    // ("ItemsStatusListPreferece.plist"), where a bought item keeps 0. A
    // list that cannot be read is set aside and rebuilt from the catalogue.
    static void initFacePartsItems();
    // word + number with leading zeros to five digits ("sp", 3 -> "sp00003").
    static std::string addNumberToString(std::string_view word, int number);
    // The item's bundle folder ("hgitem_dll/sp00003"), or nullopt for a
    // negative index or an unknown kind. Kind 0 past the "sp" items
    // addresses the "ssp" items.
    static std::optional<std::string> getItemDirPath(int kind, int index);
    // The price value (0 owned or free, coins, or a gate code); 0 for an
    // unknown kind or item.
    static int getFacePartsItemPrice(int kind, int index);
    // Stores the price (0 for a bought item) and writes the list.
    static void updateFacePartsItem(int kind, int index, int price);
    // Buys the priced items of `picked` for `price` coins: the coins taken
    // and the items recorded as bought in one write of the purchases file,
    // then the items marked owned in the status list. A purchase that cannot
    // be recorded changes nothing and answers false with the error. The
    // purchases file's record makes the items owned at every load of the
    // catalog, so no end of the application between the two files loses a
    // part that was paid for.
    static bool buyFacePartsItems(const FacePartsSelection& picked, int price, os::Error* error = nullptr);
    // Rebuilds freeItemIndices from the prices.
    static void getFreeItemsArray();
    static int getGridIndexOfKind(int kind, int index, bool clamp);
    static int getArrayIndexOfKind(int kind, int index, bool clamp);
    static void itemChanged() { }
    static void tmpItemChanged() { }
    // A face's selection lives in <face path>_nv120917.plist. Reading
    // creates or completes the file with the defaults -1, 0, 0, 0, 0; a file
    // that cannot be read is set aside and written afresh. Saving writes
    // only what changed.
    static void updateItemsForFaceNamePath(const std::string& facePath, const FacePartsSelection& selection);
    static void checkItemsForFaceNamePath(const std::string& facePath, FacePartsSelection& selection);
    static void updateItemsForFaceName(const std::string& faceName, const FacePartsSelection& selection);
    static void checkItemsForFaceName(const std::string& faceName, FacePartsSelection& selection);
    static void updateItemsForFaceIndex(int faceIndex, const FacePartsSelection& selection);
    static void checkItemsForFaceIndex(int faceIndex, FacePartsSelection& selection);

    // The item menu's catalogue: the bundle's property lists "FreeItems" and
    // "PricedItems" (type "plist"), each a dictionary from a group key
    // ("eyes.items.key", ...) to an array of items, every item a dictionary
    // with "index" (integer), "kind", "path" (strings), and optionally
    // "onstorage" (boolean) and "price" (integer). A list that is missing or
    // cannot be read is empty, and an entry that is no dictionary is no
    // item. Free items are had by everyone.
    static int freeItemArrayLength(std::string_view groupKey);
    static std::optional<ItemEntry> freeItemOf(std::string_view groupKey, int index);
    static int pricedItemArrayLength(std::string_view groupKey);
    static std::optional<ItemEntry> pricedItemOf(std::string_view groupKey, int index);
    // The numbers of the unlocked items, as strings, from
    // "unlockedItems.plist" in Documents; a missing list is created holding
    // "-1", a damaged one set aside and created afresh.
    static std::vector<std::string> unlockedItems();

    // ---- Saved faces and the sample face ----

    static std::string tableFilePath();
    // Loads the saved-face table ("ModelDataTable.plist"), or creates it as
    // ["1", "sample_face"]. A table that cannot be read is set aside and
    // rebuilt from the face packages found in Documents.
    static void checkModelDataTable();
    static int getModelNum();
    // The table's names; index 0 is the sample face.
    static std::vector<std::string> savedFaceTable();
    // Empty for an index outside the table.
    static std::string getModelNameAtIndex(int index);
    // Documents + "/" + name; empty for an index outside the table.
    static std::string getModelPathAtIndex(int index);
    static void addToModelDataTable(const std::string& name);
    // Deletes the face's package, thumbnail, selection file and plate
    // caches and removes it from the table. The sample face (index 0) and
    // indexes outside the table are refused.
    static void deleteFaceAtIndex(int index);
    // Launch: unpacks the sample face and its thumbnail (once), loads the
    // table, reads the sample face's selection into currentPartsSelection,
    // sets currentFacePath and detects the siblings.
    static void initFaceSettings();
    // The 64 x 64 masked thumbnail of face `index` of `table`; a thumbnail
    // that is not yet 64 x 64 is cut out and stored (PNG bytes in its ".jpg"
    // file). A face whose thumbnail cannot be loaded gets the sample face's
    // picture, which is not written into that face's file.
    static std::shared_ptr<os::Image> getThumbImageUpdated(int index, const std::vector<std::string>& table);
    static void updateModelDataTable();

    // ---- Coins, spirits, bonuses and one-time flags ----

    // Loads "PurchasedItemsPreference.plist" into the balances (500, 0, 1 by
    // default, missing keys completed); a file that cannot be read is set
    // aside and written afresh.
    static void checkPurchasedItems();
    static int getCoinsAmount();
    static int getSpiritsAmount();
    static int getInfiniteSpiritsAmount();
    // Writes the three balances (and the purchases file's records, see
    // creditTransaction and buyFacePartsItems); false, with the error, when
    // the file could not be written.
    static bool updatePurchasedItems(os::Error* error = nullptr);
    static void markPurchasedSomething();
    static void checkPurchasedSomething();
    static void markCoinInstructionDisplayed();
    static bool checkCoinInstructionDisplayed();
    static void markSpiritsInstructionDisplayed();
    static bool checkSpiritsInstructionDisplayed();
    static void markCoinConsumeConfirmed();
    static bool checkCoinConsumeConfirmed();
    // YES once an hour has passed since the clock started; the first check
    // starts it.
    static bool checkTimeForHourlyBonus();
    static void updateTimeForHourlyBonus();
    // YES once the day changed since the clock started.
    static bool checkTimeForDailyBonus();
    static void updateTimeForDailyBonus();
    static void checkTimeBonusMain();
    static void updateTimeBonusMain();
    static void checkTimeBonusSub0();
    static void updateTimeBonusSub0();
    static void checkTimeBonusSub1();
    static void updateTimeBonusSub1();

    // ---- Sibling applications ----

    static bool appInstalled(std::string_view url);
    static void openURL(std::string_view url);
    // Refreshes siblingAppInstalled and rewrites "InstallationState.plist"
    // when it is missing, incomplete or misses a newly installed sibling.
    static void checkAppInstallation();
    static void updateAppInstallation();
    static void checkOnceInstalled();
    static void checkAppInstallationBonus(std::array<int, 3>& bonus);
    static void putAppInstallationBonus(int sibling);
    static void removeAppInstallationBonus(int sibling);

    // ---- Store ----

    // Clears iapEnabled and productsResponseReceived.
    ZuTCommonParts();
    ~ZuTCommonParts() override;
    ZuTCommonParts(const ZuTCommonParts&) = delete;
    ZuTCommonParts& operator=(const ZuTCommonParts&) = delete;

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

    // ---- Shared helpers ----

    static void initVoices();
    // The screens' common background: the tiled bundle image "bg.jpg".
    static void setViewBackground(os::View& view);
    static void checkSystemVersion();
    static bool SystemIsOver5();
    static std::optional<std::string> resourcePathOfOfExtension(std::string_view name, std::string_view extension);
    static std::optional<std::string> resourcePathOfOfExtensionInDirectory(
        std::string_view name, std::string_view extension, std::string_view directory);
    static std::string stringWithInt(int value);
    static int intWithString(std::string_view text);
    static std::string stringWithBOOL(int value);
    static bool BOOLWithString(std::string_view text);
    // Gesture geometry; touch positions at the previous event first.
    static void moveValueAtMoveS(os::Point before, os::Point after, float move[2]);
    static void moveValueAtMoveD(
        os::Point before1, os::Point before2, os::Point after1, os::Point after2, float move[2]);
    static float zoomValueAtMove(os::Point before1, os::Point before2, os::Point after1, os::Point after2);
    static float angleBetweenLinesInRadians(
        os::Point lineAStart, os::Point lineAEnd, os::Point lineBStart, os::Point lineBEnd);

    // Tests: forgets every process-wide value and cache of the shared state,
    // as at the start of a process (the files stay).
    static void forgetSharedState();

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
