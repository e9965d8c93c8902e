#pragma once

// The sibling applications: which of them answer their URL scheme, what
// "InstallationState.plist" recorded of them, and the installation bonuses.
// ZuTCommonParts is its facade.

#include <array>
#include <string_view>

namespace app {

class SiblingApps {
public:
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

    // Tests: forgets what was detected and recorded.
    static void forgetSiblingState();
};

}
