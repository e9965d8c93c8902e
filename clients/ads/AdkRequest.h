#pragma once

#include "clients/ads/AdkLocation.h"
#include "clients/ads/AdkNetworkExtras.h"

#include "os/core/Date.h"
#include "os/core/Value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the application asks an ad for: test mode, targeting (gender,
// birthday, location, keywords) and extras for the ad networks. The ad
// client turns it, with the device's facts and its own statistics, into one
// flat parameter map (parameters()), the only input of the core script's
// ad URL. Main thread only.
class AdkRequest {
public:
    enum Gender : int32_t { GenderUnknown = 0, GenderMale = 1, GenderFemale = 2 };

    static std::shared_ptr<AdkRequest> request() { return std::make_shared<AdkRequest>(); }
    // "adk-sdk-i-v6.1.5".
    static const std::string& sdkVersion();
    // Device major above `major`, or equal with a minor of at least `minor`.
    static bool deviceAtLeastMinimumOSMajorVersion(long major, long minor);
    // "adhub" 2, "xfp" 3, "adsense" 1, anything else 0.
    static int requestTypeFromString(std::string_view text);

    AdkRequest();
    // A copy that shares this request's network extras and keywords: a
    // keyword added to either shows in both.
    std::shared_ptr<AdkRequest> copy() const;

    bool testing() const { return m_testing; }
    void setTesting(bool testing) { m_testing = testing; }
    const std::vector<std::string>& testDevices() const { return m_testDevices; }
    void setTestDevices(std::vector<std::string> devices) { m_testDevices = std::move(devices); }
    int32_t gender() const { return m_gender; }
    void setGender(int32_t gender) { m_gender = gender; }
    const std::optional<os::Date>& birthday() const { return m_birthday; }
    void setBirthday(std::optional<os::Date> birthday) { m_birthday = birthday; }
    // The date of these Gregorian components at midnight in the local zone.
    void setBirthdayWithMonth(int month, int day, int year);
    const std::vector<std::string>& keywords() const { return *m_keywords; }
    void setKeywords(std::vector<std::string> keywords);
    // An empty keyword is ignored.
    void addKeyword(std::string keyword);
    const std::optional<AdkLocation>& location() const { return m_location; }
    void setLocationWithLatitude(float latitude, float longitude, float accuracy);
    void setLocationWithDescription(std::string description);
    const std::optional<os::Dictionary>& mediationExtras() const { return m_mediationExtras; }
    void setMediationExtras(std::optional<os::Dictionary> extras) { m_mediationExtras = std::move(extras); }
    // The number of this request, set by the ad object before each load.
    int32_t counter() const { return m_counter; }
    void setCounter(int32_t counter) { m_counter = counter; }

    // Keeps `extras` under its class name, replacing earlier extras of that
    // class; null stores nothing and logs "Must specify extras for ...".
    void registerAdNetworkExtras(std::shared_ptr<AdkNetworkExtras> extras);
    std::shared_ptr<AdkNetworkExtras> adNetworkExtrasFor(std::string_view className) const;
    void removeAdNetworkExtrasFor(std::string_view className);
    // Registers new AdkAdHubExtras holding `parameters`.
    void setAdditionalParameters(os::Dictionary parameters);
    // Those of the registered PubAdExtras, else of the AdkAdHubExtras.
    std::optional<os::Dictionary> additionalParameters() const;

    // "1", "2" or none.
    std::optional<std::string> genderString() const;
    // "yyyyMMdd" in the local zone; none without a birthday or for one
    // outside the years 1 to 9999.
    std::optional<std::string> birthdayString() const;
    // Whether the test devices hold this device (logging that they are
    // deprecated whenever there are any).
    bool isATestDevice() const;
    // The request signal of the signal collector, which gathers none here.
    os::Dictionary spamSignals() const { return {}; }

    // The device layer, then the request's own keys, the statistics (which
    // reports and clears them) and "preqs" = counter().
    os::Dictionary parameters() const;

    // "AdkRequest<0x...>: " and the targeting that is set.
    std::string description() const;

private:
    using ExtrasMap = std::map<std::string, std::shared_ptr<AdkNetworkExtras>, std::less<>>;

    std::vector<std::string> m_testDevices;
    bool m_testing = false;
    int32_t m_gender = GenderUnknown;
    std::optional<os::Date> m_birthday;
    std::shared_ptr<std::vector<std::string>> m_keywords;
    int32_t m_counter = 0;
    std::optional<AdkLocation> m_location;
    std::optional<os::Dictionary> m_mediationExtras;
    std::shared_ptr<ExtrasMap> m_networkExtras;
};
