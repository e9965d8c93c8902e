#pragma once

// The application's shared state: its types and constants, and its
// process-wide variables in namespace app::shared, each with the threads
// that may use it. They live for the process; the parts of ZuTCommonParts
// fill and save them, the screens read them. The screens name them without
// the namespace (the using-declarations at the end).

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
// set, no daily spirit is granted and the start button skips its spirit
// check. (The screens make room for a banner only while the ads flag shows
// one: screenAreaHeight below.)
inline constexpr bool isFullEdition = true;
// Height of the screen in points (the phone's portrait screen).
inline constexpr double screenHeight = 480;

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
// teeth, skin. Rebuilt by app::ItemCatalog::getFreeItemsArray.
enum FreeItemList : int {
    kFreeItemsSp,
    kFreeItemsSsp,
    kFreeItemsExpression,
    kFreeItemsEyes,
    kFreeItemsTeeth,
    kFreeItemsSkin,
    kFreeItemListCount
};

// ---- Coins, spirits, bonuses ----

// `balance` plus a present of `amount` (0 or more), held at the largest
// count an int holds rather than passing it.
constexpr int balancePlusPresent(int balance, int amount)
{
    return amount > INT_MAX - balance ? INT_MAX : balance + amount;
}
// A developer's switch (off unless set): shows the banner ad, setting
// adsEnabled after the start has cleared it.
inline constexpr os::ServiceSetting kShowBannerAdsSetting{"showBannerAds", "VESPERINE_SHOW_BANNER_ADS"};

struct PendingBonus {
    int hourly = 0; // 1 = a bonus waits to be collected
    int daily = 0;
};

// ---- Sibling applications ----

enum SiblingApp : int {
    kSiblingRuskwell = 0,
    kSiblingRuskwellLite = 1,
    kSiblingQuorvane = 2,
    kSiblingTolvaric = 3,
};

// ---- Store ----

// ---- The process-wide variables ----

namespace app::shared {

// Set at launch when the first preferred language is exactly "ja" (a
// regional form such as "ja-JP" leaves it clear): the few screens with an
// image or text in a Japanese and an English variant pick the Japanese one.
// Written once by the application delegate's launch, before any screen;
// read on the main thread.
inline bool isJapanese = false;

// The catalog's item counts: written under the catalog's mutex by its
// loading (the start-up thread, at launch), read on the main thread once
// the start-up work is done.
inline FaceItemCounts faceItemCounts;
// The free items: cleared by the catalog's loading, rebuilt on the main
// thread by app::ItemCatalog::getFreeItemsArray; read on the main thread.
inline std::array<std::vector<int>, kFreeItemListCount> freeItemIndices;

// The selection of the face on screen. Main thread.
inline FacePartsSelection currentPartsSelection = kDefaultPartsSelection;

// The wallet's balances, flags and pending bonuses (app::Wallet). Main
// thread, but for the synthesis worker taking a spirit for the new face it
// stores, before it hands the face to the main thread.
inline int coinBalance = 500;
inline int spiritBalance = 0;
inline int infiniteSpirits = 1; // nonzero: spirits unlimited
inline bool adsEnabled = false;
inline PendingBonus timeBonusMain;
inline PendingBonus timeBonusSub0;
inline PendingBonus timeBonusSub1;

// The siblings (app::SiblingApps): 1 when the sibling answers its URL
// scheme. Written by the detection, on the start-up thread at launch and on
// the main thread afterwards (first face settings, waking, the home and
// info screens); read on the main thread.
inline std::array<uint8_t, 4> siblingAppInstalled{};
// Ruskwell (full or Lite), Quorvane, Tolvaric as last recorded in
// InstallationState.plist (checkOnceInstalled). Main thread only.
inline std::array<uint8_t, 3> siblingOnceInstalled{};

// The store side's products and flags (app::StoreSide), set by its products
// request and its set-up. Main thread only.
inline std::vector<std::string> storeProductIds;
inline std::vector<os::Product> storeProducts;
inline std::string storeCurrencySymbol;
inline bool iapEnabled = false;
inline bool productsResponseReceived = false;
inline bool productsAvailable = false;

// Sound ids 0-18 name the display's sounds (base names, no extension).
// Filled by ZuTCommonParts::initVoices on the start-up thread at launch;
// read on the main thread afterwards.
inline std::array<std::string, 32> voiceNames;
// The display's players, one per voiceNames slot. Main thread only.
inline std::array<std::shared_ptr<os::AudioPlayer>, 32> voicePlayers;
// The system version and whether its major number is above 4, read when the
// root view loads. Main thread only.
inline std::string systemVersion;
inline bool systemVersionAbove4 = false;

}

using app::shared::adsEnabled;
using app::shared::coinBalance;
using app::shared::currentPartsSelection;
using app::shared::faceItemCounts;
using app::shared::freeItemIndices;
using app::shared::iapEnabled;
using app::shared::infiniteSpirits;
using app::shared::isJapanese;
using app::shared::productsAvailable;
using app::shared::productsResponseReceived;
using app::shared::siblingAppInstalled;
using app::shared::siblingOnceInstalled;
using app::shared::spiritBalance;
using app::shared::storeCurrencySymbol;
using app::shared::storeProductIds;
using app::shared::storeProducts;
using app::shared::systemVersion;
using app::shared::systemVersionAbove4;
using app::shared::timeBonusMain;
using app::shared::timeBonusSub0;
using app::shared::timeBonusSub1;
using app::shared::voiceNames;
using app::shared::voicePlayers;

// The banner's height at the bottom of the screen, while the ads flag shows
// one.
inline constexpr double kBannerHeight = 50;
// The banner's own space at the bottom of the screen: its height while the
// ads flag shows one, else none.
inline double bannerSpace()
{
    return adsEnabled ? kBannerHeight : 0;
}
// The height the screens under the banner keep their controls in.
inline double screenAreaHeight()
{
    return screenHeight - bannerSpace();
}
