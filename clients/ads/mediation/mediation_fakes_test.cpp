/*
 * Plays the ad networks for the mediation tests. The publisher id in the connector selects the
 * behaviour: an adapter delivers or fails inside the request, or stays silent until a test makes
 * it answer. The request log and the list of living adapters are static and so shared by all tests
 * of the process.
 */
#include "clients/ads/mediation/mediation_fakes_test.h"

#include "clients/ads/AdkRequestError.h"
#include "clients/ads/mediation/AdkMAdapterRegistry.h"

#include "os/ui/View.h"

#include <algorithm>

namespace mediation_test {

FakeAdapter::FakeAdapter(AdkMAdNetworkConnector& connector)
    : connector(connector)
    , pubId(connector.publisherId().value_or(""))
{
    live().push_back(this);
}

FakeAdapter::~FakeAdapter()
{
    // The list holds raw pointers, so an adapter must take itself out before it is gone.
    std::erase(live(), this);
}

std::vector<FakeAdapter*>& FakeAdapter::live()
{
    static std::vector<FakeAdapter*> adapters;
    return adapters;
}

std::vector<std::string>& FakeAdapter::requests()
{
    static std::vector<std::string> made;
    return made;
}

FakeAdapter* FakeAdapter::forPublisher(const std::string& pubId)
{
    // Searches from the newest adapter back, so a cancelled one that still lives does not hide its
    // successor. Null when there is none.
    auto found = std::find_if(
        live().rbegin(), live().rend(), [&](const FakeAdapter* adapter) { return adapter->pubId == pubId; });
    return found == live().rend() ? nullptr : *found;
}

void FakeAdapter::registerFake()
{
    // The log outlives a test, so it is emptied here before the next one starts.
    requests().clear();
    AdkMAdapterRegistry::sharedRegistry().registerAdapter({"Fake", "1.0", std::nullopt,
        [](AdkMAdNetworkConnector& connector) { return std::make_unique<FakeAdapter>(connector); }});
}

void FakeAdapter::unregisterFake()
{
    AdkMAdapterRegistry::sharedRegistry().unregisterAdapter("Fake");
}

void FakeAdapter::getBannerWithSize(const AdkAdSize&)
{
    // Logged before answering: a failure can make the manager ask the next network inside this
    // call, and the log must still show this one first.
    requests().push_back("banner " + pubId);
    if (pubId == "deliver")
        deliverBanner();
    else if (pubId == "fail1")
        fail(AdkRequestError::errorWithCode(AdkRequestError::NoFill));
    else if (pubId == "fail")
        fail(os::Error("other.domain", 1));
}

void FakeAdapter::getInterstitial()
{
    // Set before any answer, because fail() uses it to choose the callback.
    interstitial = true;
    requests().push_back("interstitial " + pubId);
    if (pubId == "deliver")
        deliverInterstitial();
    else if (pubId == "fail")
        fail(os::Error("other.domain", 1));
}

void FakeAdapter::stopBeingDelegate()
{
    requests().push_back("stop " + pubId);
}

bool FakeAdapter::isBannerAnimationOK(int32_t)
{
    return true;
}

void FakeAdapter::presentInterstitialFromRootViewController(os::ViewController*)
{
    requests().push_back("present " + pubId);
}

bool FakeAdapter::changeAdSizeTo(const AdkAdSize& size)
{
    requests().push_back("resize " + adSizeDescription(size));
    return true;
}

void FakeAdapter::deliverBanner()
{
    // A new view each time, so tests can tell successive ads apart by address.
    connector.adapterDidReceiveAdView(this, std::make_shared<os::View>());
}

void FakeAdapter::deliverInterstitial()
{
    connector.adapterDidReceiveInterstitial(this, std::make_shared<int>(7));
}

void FakeAdapter::fail(const os::Error& error)
{
    if (interstitial)
        connector.adapterDidFailInterstitial(this, error);
    else
        connector.adapterDidFailAd(this, error);
}

}
