/*
 * Reads facts about the device and the application bundle and lays them out as request parameters.
 * parameters() draws on most of the other methods and writes their results under the request's
 * keys. The store metadata, SDK name, submodel and language are worked out on first use and kept
 * in members, while the rest is asked of the system at each call. The version tests stand apart:
 * they parse the system's version text afresh each time.
 */
#include "clients/ads/AdkIdentifierUtilities.h"

#include "clients/ads/AdkNumberUtilities.h"

#include "os/data/Bundle.h"
#include "os/data/property_list.h"
#include "os/data/sandbox.h"
#include "os/services/device_info.h"
#include "os/services/url_opening.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

constexpr std::string_view BooksURL = "itms-books://";
constexpr std::string_view KindleURL = "kindle://home";

std::string lowercased(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which a plain char of non-ASCII text can give.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// An entry that is present but not a string counts as missing, so callers have one case to handle.
std::optional<std::string> bundleString(std::string_view key)
{
    std::optional<os::Value> value = os::Bundle::main().infoDictionaryValue(key);
    if (!value || !value->isString())
        return std::nullopt;
    return value->asString();
}

}

AdkIdentifierUtilities& AdkIdentifierUtilities::sharedInstance()
{
    // The instance is never deleted, so references returned by methods such as locale() stay good
    // even while other statics are destroyed at exit.
    static AdkIdentifierUtilities* instance = new AdkIdentifierUtilities;
    return *instance;
}

AdkIdentifierUtilities::AdkIdentifierUtilities()
    : m_isPhoneIdiom(os::deviceUserInterfaceIdiom() == os::UserInterfaceIdiom::Phone)
{
}

AdkIdentifierUtilities::OSVersion AdkIdentifierUtilities::osVersionNumbers(std::string_view version)
{
    long numbers[3] = {0, 0, 0};
    size_t start = 0;
    for (long& number : numbers) {
        // After the last part, start is one past the size, so missing parts keep their 0. For
        // "4.3" start goes 0, 2, 4, and 4 > 3 ends the loop with 4, 3, 0.
        if (start > version.size())
            break;
        // find gives npos when no dot is left, the largest size_t, so the minimum makes the last
        // part run to the end of the text.
        size_t end = std::min(version.find('.', start), version.size());
        // The bound stops a part at nine digits: 99999999 may still grow to 999999999, which fits
        // a 32-bit long, and further digits are dropped.
        for (size_t i = start; i < end && std::isdigit(static_cast<unsigned char>(version[i])) && number < 100000000;
             ++i)
            number = number * 10 + (version[i] - '0');
        start = end + 1;
    }
    return {numbers[0], numbers[1], numbers[2]};
}

void AdkIdentifierUtilities::getOSMajor(long* major, long* minor, long* bugFix)
{
    OSVersion version = osVersionNumbers(os::deviceSystemVersion());
    if (major)
        *major = version.major;
    if (minor)
        *minor = version.minor;
    if (bugFix)
        *bugFix = version.bugFix;
}

// The first number that differs decides alone: 5.0.0 passes a test for 4.3.1 although its minor
// number is smaller. Equal versions pass.
bool AdkIdentifierUtilities::isOSAtLeastMajor(long major, long minor, long bug)
{
    OSVersion version = osVersionNumbers(os::deviceSystemVersion());
    if (version.major != major)
        return version.major > major;
    if (version.minor != minor)
        return version.minor > minor;
    return version.bugFix >= bug;
}

std::string AdkIdentifierUtilities::osVersion() const
{
    return os::deviceSystemVersion();
}

std::string AdkIdentifierUtilities::deviceIdentifier() const
{
    return os::deviceUniqueIdentifier();
}

std::string AdkIdentifierUtilities::deviceModel() const
{
    return os::deviceModelName();
}

const std::string& AdkIdentifierUtilities::deviceSubmodel()
{
    if (!m_deviceSubmodel)
        m_deviceSubmodel = os::deviceMachineName();
    return *m_deviceSubmodel;
}

const std::string& AdkIdentifierUtilities::locale()
{
    if (!m_locale)
        m_locale = lowercased(os::devicePreferredLanguage());
    return *m_locale;
}

bool AdkIdentifierUtilities::isOrientationLandscape() const
{
    os::DeviceOrientation orientation = os::deviceOrientation();
    return orientation == os::DeviceOrientation::LandscapeLeft || orientation == os::DeviceOrientation::LandscapeRight;
}

os::Size AdkIdentifierUtilities::screenSize() const
{
    return os::mainScreenSize();
}

const os::Dictionary& AdkIdentifierUtilities::iTunesMetadata()
{
    if (m_iTunesMetadata)
        return *m_iTunesMetadata;
    // Set before reading, so a missing or unreadable file is remembered as an empty dictionary and
    // not looked for again.
    m_iTunesMetadata.emplace();
    std::filesystem::path file = (os::documentsDirectory() / ".." / "iTunesMetadata.plist").lexically_normal();
    // With an error code, exists reports a failure as false instead of throwing.
    std::error_code error;
    if (std::filesystem::exists(file, error)) {
        if (std::optional<os::Value> metadata = os::readPropertyList(file); metadata && metadata->isDictionary())
            m_iTunesMetadata = metadata->asDictionary();
    }
    return *m_iTunesMetadata;
}

const std::optional<std::string>& AdkIdentifierUtilities::baseSdkVersion()
{
    // The outer optional says whether the value has been worked out, the inner one whether there
    // is a name. A missing name is therefore remembered too.
    if (m_baseSdkVersion)
        return *m_baseSdkVersion;
    std::optional<std::string> name = bundleString("DTSDKName");
    std::optional<std::string> platform = bundleString("DTPlatformName");
    // An empty platform name must stay out of the loop: it would be found at every position, erase
    // nothing and never end.
    if (name && platform && !platform->empty()) {
        // The search resumes at the same position because the erased text's successor has moved
        // there. "iphoneos4.3" with platform "iphoneos" becomes "4.3".
        for (size_t at = name->find(*platform); at != std::string::npos; at = name->find(*platform, at))
            name->erase(at, platform->size());
    }
    m_baseSdkVersion = name;
    return *m_baseSdkVersion;
}

os::Dictionary AdkIdentifierUtilities::canOpenURLs(const std::vector<std::string>& urls) const
{
    os::Dictionary openable;
    for (const std::string& url : urls)
        openable.set(url, os::canOpenURL(url));
    return openable;
}

os::Dictionary AdkIdentifierUtilities::parameters()
{
    os::Dictionary map;
    if (deviceModel() == "iPad" && m_isPhoneIdiom)
        map.set("ios_ipadc", "1");
    map.set("ios_metadata", iTunesMetadata());
    if (const std::optional<std::string>& sdk = baseSdkVersion())
        map.set("ios_base_sdk", *sdk);
    // Version "1.2" and identifier "com.example.app" give "1.2.iphone.com.example.app". Without a
    // version the text starts at "iphone.".
    std::string appName;
    if (std::optional<std::string> version = bundleString("CFBundleVersion"))
        appName = *version + ".";
    map.set("app_name", appName + "iphone." + bundleString("CFBundleIdentifier").value_or(std::string()));
    map.set("isu", deviceIdentifier());
    map.set("platform", deviceModel());
    map.set("submodel", deviceSubmodel());
    map.set("hl", locale());
    map.set("u_audio", std::to_string(audioRoute()));
    map.set("u_so", isOrientationLandscape() ? "l" : "p");
    map.set("u_sd", AdkNumberUtilities::stringWithFloat(static_cast<float>(screenDensity())));
    os::Size size = screenSize();
    map.set("u_w", AdkNumberUtilities::stringWithFloat(static_cast<float>(size.width)));
    map.set("u_h", AdkNumberUtilities::stringWithFloat(static_cast<float>(size.height)));
    os::Dictionary openable = canOpenURLs({std::string(BooksURL), std::string(KindleURL)});
    // One bit for each application: 1 for the first URL, 2 for the second, 3 for both. The results
    // of get can be dereferenced because canOpenURLs sets an entry for each URL it is given. A sum
    // of 0 is left out of the parameters.
    int capabilities = (openable.get(BooksURL)->asBoolean() ? 1 : 0) + (openable.get(KindleURL)->asBoolean() ? 2 : 0);
    if (capabilities != 0)
        map.set("cap_bs", capabilities);
    return map;
}
