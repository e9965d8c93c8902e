#pragma once

// Process-wide variables of the application's shared state. They live for
// the process; ZuTCommonParts fills and saves them, the screens read them.
// Unless a comment says otherwise, they are used on the main thread.

#include "os/services/settings.h"
#include "os/services/store_catalogue.h"

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace os {
class AudioPlayer;
}

// The item category of the whole item API. 0-4 are also the display's
// picker wheels; kind 0 addresses the "sp" items, then the "ssp" items.
enum ItemKind : int {
    kItemKindSpecial = 0,
    kItemKindExpression = 1,
    kItemKindEyes = 2,
    kItemKindTeeth = 3,
    kItemKindSkin = 4,
    kItemKindSpecialFirst = 5,  // "sp" only
    kItemKindSpecialSecond = 6, // "ssp" only
    kItemKindEyesFree = 7,      // eyes, as the free-item lists name them
};

// Price values of the item status list besides coin amounts.
inline constexpr int kPriceLockedRuskwell = 9999995;
inline constexpr int kPriceLockedTolvaric = 9999997;
inline constexpr int kPriceLockedQuorvane = 9999998;

// The items chosen for one face, in ItemKind order 0-4: special (-1 none),
// expression, eyes, teeth, skin.
using FacePartsSelection = std::array<int, 5>;
inline constexpr FacePartsSelection kDefaultPartsSelection = {-1, 0, 0, 0, 0};

// ---- Edition and screen ----

// The edition switch: set in this edition and never changed. While it is
// set, no daily spirit is granted, the start button skips its spirit check
// and the screens are laid out without a banner.
inline constexpr bool isFullEdition = true;
// Height of the screen in points (the phone's portrait screen).
inline constexpr double screenHeight = 480;
// Set at launch when the first preferred language is exactly "ja" (a
// regional form such as "ja-JP" leaves it clear): the few screens with an
// image or text in a Japanese and an English variant pick the Japanese one.
// Written once by the application delegate's launch, before any screen.
inline bool isJapanese = false;

// ---- Item catalog ----

struct FaceItemCounts {
    int sp = 0;
    int ssp = 0;
    int special = 0; // sp + ssp
    int eyes = 0;
    int skin = 0;
    int expression = 0;
    int teeth = 0;
};
inline FaceItemCounts faceItemCounts;

// The items the picker's wheel of `kind` (0-4) offers, without its "none"
// row; 0 for another kind.
inline int itemCountOfKind(const FaceItemCounts& counts, int kind)
{
    switch (kind) {
    case kItemKindSpecial:
        return counts.special;
    case kItemKindExpression:
        return counts.expression;
    case kItemKindEyes:
        return counts.eyes;
    case kItemKindTeeth:
        return counts.teeth;
    case kItemKindSkin:
        return counts.skin;
    default:
        return 0;
    }
}

// The indexes whose price is 0, per list: "sp", "ssp", expression, eyes,
// teeth, skin. Rebuilt by ZuTCommonParts::getFreeItemsArray.
enum FreeItemList : int {
    kFreeItemsSp,
    kFreeItemsSsp,
    kFreeItemsExpression,
    kFreeItemsEyes,
    kFreeItemsTeeth,
    kFreeItemsSkin,
    kFreeItemListCount
};
inline std::array<std::vector<int>, kFreeItemListCount> freeItemIndices;

// The selection of the face on screen, and that face's Documents path
// without extension (the sample face at launch).
inline FacePartsSelection currentPartsSelection = kDefaultPartsSelection;
inline std::string currentFacePath;

// ---- Coins, spirits, bonuses ----

inline int coinBalance = 500;
inline int spiritBalance = 0;
// `balance` plus a present of `amount` (0 or more), held at the largest
// count an int holds rather than passing it.
constexpr int balancePlusPresent(int balance, int amount)
{
    return amount > INT_MAX - balance ? INT_MAX : balance + amount;
}
inline int infiniteSpirits = 1; // nonzero: spirits unlimited
inline bool adsEnabled = false;
// A developer's switch (off unless set): shows the banner ad, setting
// adsEnabled after the start has cleared it.
inline constexpr os::ServiceSetting kShowBannerAdsSetting{"showBannerAds", "VESPERINE_SHOW_BANNER_ADS"};

struct PendingBonus {
    int hourly = 0; // 1 = a bonus waits to be collected
    int daily = 0;
};
inline PendingBonus timeBonusMain;
inline PendingBonus timeBonusSub0;
inline PendingBonus timeBonusSub1;

// ---- Sibling applications ----

enum SiblingApp : int {
    kSiblingRuskwell = 0,
    kSiblingRuskwellLite = 1,
    kSiblingQuorvane = 2,
    kSiblingTolvaric = 3,
};
// 1 when the sibling answers its URL scheme.
inline std::array<uint8_t, 4> siblingAppInstalled{};
// Ruskwell (full or Lite), Quorvane, Tolvaric as last recorded in
// InstallationState.plist (checkOnceInstalled).
inline std::array<uint8_t, 3> siblingOnceInstalled{};

// ---- Store ----

inline std::vector<std::string> storeProductIds;
inline std::vector<os::Product> storeProducts;
inline std::string storeCurrencySymbol;
inline bool iapEnabled = false;
inline bool productsResponseReceived = false;
inline bool productsAvailable = false;

// ---- Helpers ----

// Sound ids 0-18 name the display's sounds (base names, no extension).
inline std::array<std::string, 32> voiceNames;
// The display's players, one per voiceNames slot.
inline std::array<std::shared_ptr<os::AudioPlayer>, 32> voicePlayers;
inline std::string systemVersion;
inline bool systemVersionAbove4 = false;
