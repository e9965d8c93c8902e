// The saved-state files of Documents that documents_state_fuzz reads, in
// the order its first input byte picks them; the seed writer names its
// seeds after the same order.
#pragma once

#include <array>

namespace fuzz {

inline constexpr std::array<const char*, 12> documentsStateFiles = {
    "PurchasedItemsPreference.plist",
    "ModelDataTable.plist",
    "InstallationState.plist",
    "installationBonus.plist",
    "ItemsStatusListPreferece.plist",
    "sample_face_nv120917.plist",
    "coinLastTime.plist",
    "spiritsLastTime.plist",
    "timeBonusMain.plist",
    "timeBonusSub0.plist",
    "unlockedItems.plist",
    "PurchasedSomethingPreference.plist",
};

}
