#pragma once

#include "clients/ads/AdkAdType.h"
#include "clients/ads/mediation/AdkMAdNetworkAdapter.h"
#include "clients/ads/mediation/AdkMConfig.h"
#include "clients/ads/mediation/AdkMConnectorSlots.h"
#include "clients/ads/mediation/AdkMUtilities.h"

#include "os/core/Date.h"
#include "os/core/Error.h"
#include "os/core/Timer.h"
#include "os/core/Value.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

class AdkMAdNetworkConnectorImpl;
class AdkMDelegate;

namespace os {
class View;
class ViewController;
}

// Runs mediation for one ad object: asks the networks of a configuration
// one at a time, in order, each through a new connector and with the
// configuration's time-out, until one delivers; records each attempt's
// exit code and duration in the ad statistics; sends the impression, click
// and no-fill pings; reports the result to its delegate. The network that
// delivered last (the received connector) stays attached, so a banner
// network's own later ads are taken too. Main thread.
class AdkMAdManager {
public:
    // Adapter exit codes of one network attempt.
    enum ExitCode : int32_t {
        Delivered = 0,
        NoFill = 1,
        Failed = 2,
        TimedOut = 3,
        NoAdapter = 4,
    };

    AdkMAdManager();
    // Detaches both connectors; they are let go on a later run-loop turn,
    // as one of them may be reporting right now.
    ~AdkMAdManager();
    AdkMAdManager(const AdkMAdManager&) = delete;
    AdkMAdManager& operator=(const AdkMAdManager&) = delete;

    // Sends one ping per template: `urls` when given (items that are no
    // string are skipped without taking a sequence number; an empty list
    // sends nothing), else `defaultUrl`. Each template takes a new sequence
    // number from AdkMSharedContext, is filled (AdkMUtilities; an empty
    // qdata when there is none) and, when it makes a URL, is fetched once
    // through the click trackers without click counting.
    static void pingMediationUrls(const std::optional<os::Array>& urls, const std::optional<std::string>& defaultUrl,
        const AdkMPingValues& values);

    // Starts a run over the configuration's networks. While a network is
    // being asked it only stores the type and configuration, which the run
    // under way then uses.
    void mediateForAdType(const AdkAdType& adType, std::shared_ptr<const AdkMConfig> config);
    // Asks the network on show to show banners of the type's size; false
    // when its adapter takes no size changes or there is none.
    bool changeAdTypeTo(const AdkAdType& adType);
    void presentInterstitialFromRootViewController(os::ViewController* controller);
    // Stops the run under way: no further network is asked, and neither
    // the network asked nor the one on show reaches anyone any more. A
    // later mediateForAdType starts a new run.
    void cancel();
    // Drops a scheduled request and the time-out.
    void cancelPendingActions();

    AdkMDelegate* delegate() const { return m_delegate; }
    // Not owned; also given to both connectors.
    void setDelegate(AdkMDelegate* delegate);

    // From the connectors, each with itself as first argument. Answers of
    // any but the connector asked last are dropped.
    void adRequestReturnsFromConnectorWithView(
        AdkMAdNetworkConnectorImpl* connector, const std::shared_ptr<os::View>& view);
    void adRequestReturnsFromConnectorWithInterstitial(
        AdkMAdNetworkConnectorImpl* connector, const AdkMInterstitialObject& interstitial);
    void adRequestFailedFromConnector(AdkMAdNetworkConnectorImpl* connector, const os::Error& error);
    // Pings for the network on show only; at most one click per delivered ad.
    void reportImpressionFromConnector(AdkMAdNetworkConnectorImpl* connector, bool isRefresh);
    void reportClickFromConnector(AdkMAdNetworkConnectorImpl* connector, bool isRefresh);

    bool isRequesting() const { return m_requesting; }
    const std::shared_ptr<const AdkMConfig>& config() const { return m_config; }
    const std::optional<AdkAdType>& adType() const { return m_adType; }
    AdkMAdNetworkConnectorImpl* requestingConnector() const { return m_connectors.requesting().get(); }
    AdkMAdNetworkConnectorImpl* receivedConnector() const { return m_connectors.received().get(); }
    const std::optional<os::Date>& lastRequestTime() const { return m_lastRequestTime; }

private:
    using ConnectorPointer = std::shared_ptr<AdkMAdNetworkConnectorImpl>;

    void makeAdRequest();
    void requestNextAdNetwork() { makeAdRequest(); }
    std::shared_ptr<const AdkMAdNetworkConfig> nextNetworkCfgByPriority();
    void adNetworkTimeoutHandler(const ConnectorPointer& connector);
    bool shouldProcessResponseFromConnector(const AdkMAdNetworkConnectorImpl* connector);
    void resetRequestingState();
    void updateAdapterTimingsForError(const os::Error& error);
    void notifyDelegateOfFailureToReceiveWithError(const os::Error& error);
    void endRunWithNoFill();
    void reportNoFill();
    void invalidateTimer();

    bool m_requesting = false;
    std::shared_ptr<os::Timer> m_adNetworkTimeoutTimer;
    AdkMDelegate* m_delegate = nullptr;
    std::shared_ptr<const AdkMConfig> m_config;
    std::optional<AdkAdType> m_adType;
    std::deque<std::shared_ptr<const AdkMAdNetworkConfig>> m_prioritizedAdNetCfgs;
    // The requesting and the received connector, and the click sent.
    AdkMConnectorSlots m_connectors;
    std::optional<os::Date> m_lastRequestTime;

    // Scheduled work checks it: gone with the manager, or a newer
    // generation after cancelPendingActions.
    std::shared_ptr<uint64_t> m_generation = std::make_shared<uint64_t>(0);
};
