/*
 * Holds the targeting of one ad request and flattens it into the parameter map for the ad URL.
 * Setters store values as given; the string helpers turn them into their wire form, or into
 * nothing when a value is unset or cannot be expressed, and parameters() then leaves the key out.
 * Keywords and network extras sit behind shared pointers, so a copied request sees later additions
 * made through the other. Building the map also uses up the shared statistics, so it should be
 * done once per load.
 */
#include "clients/ads/AdkRequest.h"

#include "clients/ads/AdkIdentifierUtilities.h"
#include "clients/ads/AdkMacros.h"
#include "clients/ads/AdkNetworkChecker.h"
#include "clients/ads/AdkStatistics.h"

#include "os/core/Calendar.h"
#include "os/core/string_format.h"

#include <algorithm>

namespace {

// Wraps the strings as the array value that both the parameter map and the description need.
os::Array stringArray(const std::vector<std::string>& texts)
{
    return os::Array(texts.begin(), texts.end());
}

}

const std::string& AdkRequest::sdkVersion()
{
    static const std::string version = os::formatString("adk-sdk-i-v%d.%d.%d", 6, 1, 5);
    return version;
}

bool AdkRequest::deviceAtLeastMinimumOSMajorVersion(long major, long minor)
{
    long deviceMajor = 0, deviceMinor = 0;
    AdkIdentifierUtilities::getOSMajor(&deviceMajor, &deviceMinor, nullptr);
    // With device version 7.0, asking for 6.1 is true because 7 > 6; with 6.0 it is false, as the
    // majors match and 0 < 1.
    return deviceMajor > major || (deviceMajor == major && deviceMinor >= minor);
}

int AdkRequest::requestTypeFromString(std::string_view text)
{
    // The match is exact, including letter case: "AdHub" gives 0.
    if (text == "adhub")
        return 2;
    if (text == "xfp")
        return 3;
    if (text == "adsense")
        return 1;
    return 0;
}

AdkRequest::AdkRequest()
    : m_keywords(std::make_shared<std::vector<std::string>>())
    , m_networkExtras(std::make_shared<ExtrasMap>())
{
}

std::shared_ptr<AdkRequest> AdkRequest::copy() const
{
    // Everything by value but the two shared containers.
    return std::make_shared<AdkRequest>(*this);
}

void AdkRequest::setBirthdayWithMonth(int month, int day, int year)
{
    m_birthday = os::Calendar::local().date({.year = year, .month = month, .day = day});
}

void AdkRequest::setKeywords(std::vector<std::string> keywords)
{
    // Points to a new list instead of changing the old one, so copies made earlier keep their
    // keywords and sharing ends here. addKeyword, by contrast, changes the shared list in place.
    m_keywords = std::make_shared<std::vector<std::string>>(std::move(keywords));
}

void AdkRequest::addKeyword(std::string keyword)
{
    if (!keyword.empty())
        m_keywords->push_back(std::move(keyword));
}

void AdkRequest::setLocationWithLatitude(float latitude, float longitude, float accuracy)
{
    // Coordinates and description share one field, so whichever was set last wins.
    m_location = AdkLocation::withLatitude(latitude, longitude, accuracy);
}

void AdkRequest::setLocationWithDescription(std::string description)
{
    m_location = AdkLocation::withDescription(std::move(description));
}

void AdkRequest::registerAdNetworkExtras(std::shared_ptr<AdkNetworkExtras> extras)
{
    if (!extras) {
        AdkMacros::pubLog("Must specify extras for registerAdNetworkExtras:.");
        return;
    }
    std::string name = extras->extrasClassName();
    // The map is shared with copies of this request, so they see the new extras too.
    m_networkExtras->insert_or_assign(std::move(name), std::move(extras));
}

std::shared_ptr<AdkNetworkExtras> AdkRequest::adNetworkExtrasFor(std::string_view className) const
{
    auto found = m_networkExtras->find(className);
    return found == m_networkExtras->end() ? nullptr : found->second;
}

void AdkRequest::removeAdNetworkExtrasFor(std::string_view className)
{
    // Erasing through the iterator lets the string_view be used as it is; erasing by key would
    // need a std::string before C++23.
    if (auto found = m_networkExtras->find(className); found != m_networkExtras->end())
        m_networkExtras->erase(found);
}

void AdkRequest::setAdditionalParameters(os::Dictionary parameters)
{
    registerAdNetworkExtras(std::make_shared<AdkAdHubExtras>(std::move(parameters)));
}

std::optional<os::Dictionary> AdkRequest::additionalParameters() const
{
    // The order decides: registered PubAdExtras hide whatever setAdditionalParameters stored.
    // Absent extras, or extras of an unrelated type under either name, fail the cast and the
    // search goes on.
    for (const char* name : {PubAdExtras::ClassName, AdkAdHubExtras::ClassName}) {
        if (auto extras = std::dynamic_pointer_cast<AdkAdHubExtras>(adNetworkExtrasFor(name)))
            return extras->additionalParameters();
    }
    return std::nullopt;
}

std::optional<std::string> AdkRequest::genderString() const
{
    if (m_gender == GenderMale)
        return "1";
    if (m_gender == GenderFemale)
        return "2";
    return std::nullopt;
}

std::optional<std::string> AdkRequest::birthdayString() const
{
    if (!m_birthday)
        return std::nullopt;
    // Uses the same local calendar as setBirthdayWithMonth, so the day comes back unchanged while
    // the time zone stays the same.
    os::DateComponents day = os::Calendar::local().components(*m_birthday);
    // Keeps the year within four digits, so the result is always eight characters: 7 March 1990
    // gives "19900307".
    if (day.year < 1 || day.year > 9999)
        return std::nullopt;
    return os::formatString("%04d%02d%02d", day.year, day.month, day.day);
}

bool AdkRequest::isATestDevice() const
{
    // Returns before the deprecation message, so applications that list no devices never see it.
    if (m_testDevices.empty())
        return false;
    AdkMacros::pubLog("The platform is deprecating deviceIds. So using \"testDevices\" property is not "
                      "recommended.  Use \"testing\" instead.");
    std::string device = AdkIdentifierUtilities::sharedInstance().deviceIdentifier();
    return std::find(m_testDevices.begin(), m_testDevices.end(), device) != m_testDevices.end();
}

os::Dictionary AdkRequest::parameters() const
{
    // The device's facts form the base; a key set further down replaces one of the same name.
    os::Dictionary map = AdkIdentifierUtilities::sharedInstance().parameters();
    map.set("js", sdkVersion());
    if (std::optional<std::string> network = AdkNetworkChecker::sharedChecker().networkTypeString())
        map.set("net", *network);
    // With testing on, the device list is not consulted and its deprecation message is not logged.
    if (m_testing || isATestDevice())
        map.set("adtest", "on");
    // The extras stay together as a nested dictionary under one key and cannot overwrite the
    // request's own keys.
    if (std::optional<os::Dictionary> extras = additionalParameters())
        map.set("extras", std::move(*extras));
    if (m_mediationExtras)
        map.set("mediation_extras", *m_mediationExtras);
    if (std::optional<std::string> gender = genderString())
        map.set("cust_gender", *gender);
    if (std::optional<std::string> age = birthdayString())
        map.set("cust_age", *age);
    if (!m_keywords->empty())
        map.set("kw", stringArray(*m_keywords));
    if (m_location) {
        if (std::optional<std::string> uule = m_location->oolongRepresentation())
            map.set("uule", *uule);
    }
    // Reading the statistics clears them, so a second call to parameters() would not report the
    // same ones again, even though the method is const.
    for (auto& [key, value] : AdkStatistics::sharedStatistics().parameters())
        map.set(key, value);
    // Set after the statistics, so none of their keys can replace the request number.
    map.set("preqs", m_counter);
    for (auto& [key, value] : spamSignals())
        map.set(key, value);
    return map;
}

std::string AdkRequest::description() const
{
    // The %p conversion requires a void pointer, hence the cast.
    std::string text = os::formatString("AdkRequest<%p>: ", static_cast<const void*>(this));
    if (m_gender == GenderMale)
        text += "\ngender:Male";
    else if (m_gender == GenderFemale)
        text += "\ngender:Female";
    if (m_birthday)
        text += "\nbirthday:" + m_birthday->description();
    if (m_location)
        text += "\nlocation:" + m_location->description();
    if (!m_keywords->empty())
        text += "\nkeywords:" + os::Value(stringArray(*m_keywords)).description();
    // Reads only the request itself. Unlike parameters(), describing a request leaves the
    // statistics untouched, so it can be logged at any time.
    if (std::optional<os::Dictionary> extras = additionalParameters())
        text += "\nadditionalParameters:" + os::Value(*extras).description();
    return text;
}
