// Mediation configurations as JSON through the configuration reader and the
// ping templates they carry through filling: a configuration read has a
// network for every object among its first networks, each with the id the
// object gave, and every filled template is a web URL within the length
// limit or dropped. The credentials of the client's own networks go through
// their adapters: the ad server's inner request always carries "gw" "1",
// and a custom event is made only from a registered class name.
#include "clients/ads/AdkRequest.h"
#include "clients/ads/Adk_PvJSON.h"
#include "clients/ads/mediation/AdkCustomEventRegistry.h"
#include "clients/ads/mediation/AdkMAdNetworkAdapter.h"
#include "clients/ads/mediation/AdkMAdNetworkConnectorImpl.h"
#include "clients/ads/mediation/AdkMAdapterAdHubAds.h"
#include "clients/ads/mediation/AdkMAdapterCustomEvents.h"
#include "clients/ads/mediation/AdkMConfig.h"
#include "clients/ads/mediation/AdkMUtilities.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Drives one input through the JSON reader, AdkMConfig, the ping templates and the adapters, each
// stage taking only what the one before let through. Text that is no JSON dictionary, or a refused
// configuration, ends the run early. FuzzEvent is the class put in the custom event registry here,
// and its counter shows askOwnAdapters whether an adapter made and asked an event. Registrations
// and counter outlive a single input, so checks on the counter compare differences.
class FuzzEvent : public AdkCustomEventBanner {
public:
    void requestBannerAd(const AdkAdSize&, const std::optional<std::string>&, const std::optional<std::string>&,
        const AdkCustomEventRequest&) override
    {
        ++made;
    }
    static inline int made = 0;
};

void askOwnAdapters(const std::shared_ptr<AdkMConfig>& config)
{
    for (const auto& network : config->adNetworkConfigs()) {
        if (!network->adapterClass())
            continue;
        // A connector is built for each network. A null adapter, which the factory of "Fake"
        // returns, fails both casts below and is passed over.
        AdkMAdNetworkConnectorImpl connector(config, network);
        if (auto* adHub = dynamic_cast<AdkMAdapterAdHubAds*>(connector.adapter())) {
            std::optional<os::Dictionary> parameters = adHub->setupRequest()->additionalParameters();
            // Missing parameters and a missing key both end as a null gw, so the check fails for
            // them as it does for a number 1.
            const os::Value* gw = parameters ? parameters->get("gw") : nullptr;
            fuzz::check(gw && gw->isString() && gw->asString() == "1", "an inner request without gw 1");
        } else if (dynamic_cast<AdkMAdapterCustomEvents*>(connector.adapter())) {
            // The count is read again right after the call, so the event must be asked before
            // getAdFromAdapterWithType returns. A class_name of "FuzzEvent" must raise it by
            // exactly one; another text, a number or no name by zero.
            int before = FuzzEvent::made;
            connector.getAdFromAdapterWithType(AdkAdType::bannerAdTypeForSize(kAdkAdSizeBanner));
            const os::Value* name = connector.credentials().get("class_name");
            bool registered = name && name->isString() && name->asString() == "FuzzEvent";
            fuzz::check(FuzzEvent::made - before == (registered ? 1 : 0), "a custom event of an unregistered class");
        }
    }
}

void checkFilled(const std::optional<os::Array>& templates, const AdkMPingValues& values)
{
    if (!templates)
        return;
    for (const os::Value& item : *templates) {
        if (!item.isString())
            continue;
        std::optional<os::Url> url = AdkMUtilities::mediationUrlFrom(item.asString(), values, "77", "1");
        if (!url)
            continue;
        fuzz::check(url->string().size() <= AdkMUtilities::MaximumUrlLength, "a filled ping is too long");
        // The text is parsed anew because the string form, not just the Url object, has to stand
        // as a URL with a host.
        std::optional<os::Url> again = os::Url::parse(url->string());
        fuzz::check(again && !again->host().empty(), "a filled ping is no URL with a host");
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A static initialiser runs once per process, so later inputs do not register the same
    // adapters and event class again.
    static const bool registered = [] {
        AdkMAdapterRegistry::sharedRegistry().registerAdapter(
            {"Fake", "1", std::nullopt, [](AdkMAdNetworkConnector&) { return nullptr; }});
        AdkMAdapterRegistry::sharedRegistry().registerAdapter(AdkMAdapterAdHubAds::adapterClass());
        AdkMAdapterRegistry::sharedRegistry().registerAdapter(AdkMAdapterCustomEvents::adapterClass());
        AdkCustomEventRegistry::sharedRegistry().registerClass(
            "FuzzEvent", [] { return std::make_unique<FuzzEvent>(); });
        return true;
    }();
    (void)registered;

    std::optional<os::Value> json = Adk_PvJSON().objectWithString(fuzz::text(data, size));
    if (!json || !json->isDictionary())
        return 0;
    os::Error error;
    std::shared_ptr<AdkMConfig> config = AdkMConfig::withAppKey("a19c4e07b2d5f68", json->asDictionary(), &error);
    if (!config) {
        fuzz::check(error.code == 7, "a configuration failed without error 7");
        return 0;
    }

    // Relies on withAppKey having refused a dictionary whose "ad_networks" is missing or no array.
    const os::Array& elements = json->asDictionary().get("ad_networks")->asArray();
    size_t index = 0;
    for (const os::Value& element : elements) {
        if (!element.isDictionary())
            continue;
        // Fewer networks than objects is allowed, since the configuration may keep only the first
        // ones. With {a}, 5, {b} the 5 is skipped and index pairs a with network 0 and b with
        // network 1.
        if (index == config->adNetworkConfigs().size())
            break;
        const AdkMAdNetworkConfig& network = *config->adNetworkConfigs()[index++];
        fuzz::check(AdkMAdNetworkConfig::textOf(element.get("id")) == network.nid(), "a network lost its id");
    }
    // Catches the opposite case: two objects but three networks leave index at 2 and fail.
    fuzz::check(index == config->adNetworkConfigs().size(), "a network came from nowhere");
    fuzz::check(config->adNetworkTimeout() >= AdkMConfig::MinimumAdNetworkTimeout &&
            config->adNetworkTimeout() <= AdkMConfig::MaximumAdNetworkTimeout,
        "the time-out is out of bounds");

    AdkMPingValues values;
    values.appKey = config->appKey();
    values.qdata = config->qdata();
    values.exitCodes = "1,3,0";
    values.durations = "0,2500,0";
    checkFilled(config->impressionUrls(), values);
    checkFilled(config->clickUrls(), values);
    checkFilled(config->noFillUrls(), values);
    // The templates above are filled before any network or allocation id is set; here both are
    // replaced for each network, while the other values stay shared.
    for (const auto& network : config->adNetworkConfigs()) {
        values.networkId = network->nid();
        values.allocationId = network->allocationId();
        checkFilled(network->impressionURLs(), values);
    }
    // The result is dropped; the call only makes the description run over whatever the input
    // produced.
    config->description();
    askOwnAdapters(config);
    return 0;
}
