#pragma once

#include "os/core/Value.h"
#include "os/graphics/Geometry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The ad client's facts about the device and the application: the first
// layer of every ad request's parameters, and the system-version tests.
// Values that cannot change while the process runs are read once.
// Main thread only.
class AdkIdentifierUtilities {
public:
    static AdkIdentifierUtilities& sharedInstance();

    // The numbers of `version` split at "." (leading digits of each part, 0
    // when none or missing): "4.3" gives 4, 3, 0.
    struct OSVersion {
        long major = 0;
        long minor = 0;
        long bugFix = 0;
    };
    static OSVersion osVersionNumbers(std::string_view version);
    // Of the system's version (os::deviceSystemVersion).
    static void getOSMajor(long* major, long* minor, long* bugFix);
    static bool isOSAtLeastMajor(long major, long minor, long bug);

    std::string osVersion() const;
    std::string deviceIdentifier() const;
    int deviceIdentifierType() const { return 2; }
    std::string deviceModel() const;
    const std::string& deviceSubmodel();
    const std::string& locale();
    // 1 speaker: there is no audio route to read here.
    int audioRoute() const { return 1; }
    bool isOrientationLandscape() const;
    double screenDensity() const { return 1.0; }
    os::Size screenSize() const;
    bool isPhoneIdiom() const { return m_isPhoneIdiom; }
    // The store's metadata: "iTunesMetadata.plist" beside Documents when it
    // holds a dictionary, else an empty one.
    const os::Dictionary& iTunesMetadata();
    // "DTSDKName" of the bundle's Info.plist without "DTPlatformName"; none
    // when the name is missing.
    const std::optional<std::string>& baseSdkVersion();
    // Each URL text to whether some application opens it.
    os::Dictionary canOpenURLs(const std::vector<std::string>& urls) const;

    // The device layer of the request parameters.
    os::Dictionary parameters();

private:
    AdkIdentifierUtilities();

    bool m_isPhoneIdiom;
    std::optional<os::Dictionary> m_iTunesMetadata;
    std::optional<std::optional<std::string>> m_baseSdkVersion;
    std::optional<std::string> m_deviceSubmodel;
    std::optional<std::string> m_locale;
};
