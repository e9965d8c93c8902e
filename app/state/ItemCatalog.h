#pragma once

// The item catalog: how many items of each kind the bundle holds, their
// prices and which the user has (the item status list in Documents), the
// free-item indexes, the item menu's lists, and the face-part selection
// saved for each face. The catalog is built on the start-up thread while
// the main thread may read it: the status list is guarded by a mutex.
// ZuTCommonParts is its facade.

#include "app/state/shared_state.h"
#include "os/core/Error.h"
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

namespace app {

class ItemCatalog {
public:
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

    // Tests: forgets the catalog, the counts and the free-item indexes.
    static void forgetCatalogState();
};

}
