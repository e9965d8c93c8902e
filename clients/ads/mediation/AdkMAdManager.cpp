/*
 * Asks ad networks one after another until one delivers or the list is used up. mediateForAdType
 * fills the queue; makeAdRequest takes one network from it, arms the time-out and asks, and a
 * failed or timed-out attempt leads back to makeAdRequest for the next. Answers first pass
 * shouldProcessResponseFromConnector, which admits only the connector asked last and closes its
 * attempt. Exit codes and durations gather in the shared statistics until an impression or no-fill
 * ping carries them off and resets them.
 */
#include "clients/ads/mediation/AdkMAdManager.h"

#include "clients/ads/AdkClickTrackerCollection.h"
#include "clients/ads/AdkMSharedContext.h"
#include "clients/ads/AdkRequestError.h"
#include "clients/ads/AdkStatistics.h"
#include "clients/ads/mediation/AdkMAdNetworkConnectorBanner.h"
#include "clients/ads/mediation/AdkMAdNetworkConnectorInterstitial.h"
#include "clients/ads/mediation/AdkMDelegate.h"

#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/core/Thread.h"

namespace {

// The statistics' list parameter, or none while it is empty (no attempt
// recorded), so that its placeholder stays in the ping.
std::optional<std::string> listParameter(std::string list)
{
    if (list.empty())
        return std::nullopt;
    return list;
}

// The values an impression or click ping of the connector's network carries.
AdkMPingValues networkPingValues(const AdkMAdNetworkConnectorImpl& connector, bool isRefresh)
{
    const AdkMAdNetworkConfig& network = *connector.networkConfig();
    const AdkMConfig& config = *connector.adkmConfig();
    // The exit codes and durations stay unset here: the impression ping adds them afterwards, a
    // click ping goes without.
    AdkMPingValues values;
    values.appKey = config.appKey();
    values.refresh = isRefresh;
    values.allocationId = network.allocationId();
    values.networkId = network.nid();
    values.qdata = config.qdata();
    return values;
}

}

void AdkMAdManager::pingMediationUrls(
    const std::optional<os::Array>& urls, const std::optional<std::string>& defaultUrl, const AdkMPingValues& values)
{
    os::Array templates;
    if (urls)
        templates = *urls;
    else if (defaultUrl)
        templates.emplace_back(*defaultUrl);
    if (templates.empty())
        return;

    AdkMSharedContext& context = AdkMSharedContext::sharedInstance();
    std::string sessionId = std::to_string(context.sessionId());
    for (const os::Value& urlTemplate : templates) {
        if (!urlTemplate.isString())
            continue;
        // Taken before the URL is built, so a template that makes no URL still uses up its number:
        // if that was 4, the next ping carries 5.
        std::string sequenceNum = context.getSeqNumAndIncrement();
        if (std::optional<os::Url> url =
                AdkMUtilities::mediationUrlFrom(urlTemplate.asString(), values, sessionId, sequenceNum))
            AdkClickTrackerCollection::sharedInstance().trackURL(*url, false);
    }
}

AdkMAdManager::AdkMAdManager() = default;

AdkMAdManager::~AdkMAdManager()
{
    // The timer's callback holds a plain pointer to this manager, so it must not fire once the
    // manager is gone.
    invalidateTimer();
    m_requesting = false;
    // m_connectors detaches both connectors as it goes.
}

void AdkMAdManager::setDelegate(AdkMDelegate* delegate)
{
    m_delegate = delegate;
    m_connectors.setDelegate(delegate);
}

void AdkMAdManager::mediateForAdType(const AdkAdType& adType, std::shared_ptr<const AdkMConfig> config)
{
    m_adType = adType;
    m_config = std::move(config);
    // A run under way keeps its own queue of networks, but its next connectors are built with the
    // configuration just stored and get that one's time-out.
    if (m_requesting || !m_config)
        return;
    m_prioritizedAdNetCfgs.assign(m_config->adNetworkConfigs().begin(), m_config->adNetworkConfigs().end());
    // Empties the lists of exit codes and durations, or attempts of an earlier run would show up
    // in this run's ping.
    AdkStatistics::sharedStatistics().resetTimingAdapters();
    makeAdRequest();
}

// One step of a run: ends it when the queue is empty, otherwise asks the first network that has an
// adapter. Off the main thread it only schedules itself there.
void AdkMAdManager::makeAdRequest()
{
    if (m_prioritizedAdNetCfgs.empty()) {
        endRunWithNoFill();
        return;
    }
    if (!os::isMainThread()) {
        std::weak_ptr<uint64_t> generation = m_generation;
        uint64_t scheduled = *m_generation;
        os::RunLoop::main()->perform([this, generation, scheduled] {
            // The manager is touched only after this check. With generation 0 at scheduling and 1
            // now, cancelPendingActions ran in between and the request is dropped.
            std::shared_ptr<uint64_t> current = generation.lock();
            if (current && *current == scheduled)
                makeAdRequest();
        });
        return;
    }

    m_requesting = true;
    // Started before a network is picked, because nextNetworkCfgByPriority ends a timing for each
    // network it skips.
    AdkStatistics::sharedStatistics().startTimingAdapter();
    std::shared_ptr<const AdkMAdNetworkConfig> network = nextNetworkCfgByPriority();
    if (!network) {
        // Every network left was skipped: the run is over, so the next one
        // may start.
        resetRequestingState();
        endRunWithNoFill();
        return;
    }

    ConnectorPointer connector;
    if (m_adType->isInterstitial())
        connector = std::make_shared<AdkMAdNetworkConnectorInterstitial>(m_config, network);
    else
        connector = std::make_shared<AdkMAdNetworkConnectorBanner>(m_config, network);
    connector->setAdkmDelegate(m_delegate);
    connector->setAdManager(this);
    // Must be in the slot before the adapter is asked, or an answer given inside that call would
    // be turned away as coming from another connector.
    m_connectors.setRequesting(connector);
    // nextNetworkCfgByPriority leaves its result at the front; without this step a failure would
    // ask the same network again.
    m_prioritizedAdNetCfgs.pop_front();
    m_lastRequestTime = os::now();

    invalidateTimer();
    // Held weakly, so the timer does not keep a replaced connector alive; if it is gone, the
    // time-out does nothing.
    std::weak_ptr<AdkMAdNetworkConnectorImpl> asked = connector;
    m_adNetworkTimeoutTimer = os::Timer::create(m_config->adNetworkTimeout(), false, [this, asked](os::Timer&) {
        if (ConnectorPointer timedOut = asked.lock())
            adNetworkTimeoutHandler(timedOut);
    });
    // Armed before the adapter is asked, so an immediate answer finds the timer and stops it.
    os::RunLoop::main()->addTimer(m_adNetworkTimeoutTimer);

    // Has to come last: the adapter may answer inside this call, and a failure then enters
    // makeAdRequest again and replaces the connector and the timer.
    connector->getAdFromAdapterWithType(*m_adType);
}

// Returns the first network with an adapter but leaves it in the queue; those before it are
// dropped with exit code 4. With a, b and c queued and an adapter for b alone, a goes and b is
// then at the front.
std::shared_ptr<const AdkMAdNetworkConfig> AdkMAdManager::nextNetworkCfgByPriority()
{
    while (!m_prioritizedAdNetCfgs.empty()) {
        std::shared_ptr<const AdkMAdNetworkConfig> network = m_prioritizedAdNetCfgs.front();
        if (network->adapterClass())
            return network;
        AdkStatistics::sharedStatistics().endTimingAdapterWithExitCode(NoAdapter);
        m_prioritizedAdNetCfgs.pop_front();
    }
    return nullptr;
}

void AdkMAdManager::adNetworkTimeoutHandler(const ConnectorPointer& connector)
{
    AdkStatistics::sharedStatistics().endTimingAdapterWithExitCode(TimedOut);
    resetRequestingState();
    connector->askAdapterToStopBeingDelegate();
    // After the last network nothing replaces this connector in the requesting slot, so
    // shouldProcessResponseFromConnector alone would not turn away a late answer. The network on
    // show must stay attached and is left out.
    if (connector != m_connectors.received())
        connector->detach();
    requestNextAdNetwork();
}

// The gate for all three kinds of answer. A true result has already stopped the time-out and ended
// the attempt, so the caller must carry the run on or finish it.
bool AdkMAdManager::shouldProcessResponseFromConnector(const AdkMAdNetworkConnectorImpl* connector)
{
    // Only the connector asked last answers the run: the network on show
    // loading an ad by itself while another network is asked leaves that
    // attempt and its time-out alone.
    if (!connector || connector != m_connectors.requesting().get())
        return false;
    resetRequestingState();
    return true;
}

void AdkMAdManager::resetRequestingState()
{
    invalidateTimer();
    m_requesting = false;
}

void AdkMAdManager::adRequestReturnsFromConnectorWithView(
    AdkMAdNetworkConnectorImpl* connector, const std::shared_ptr<os::View>& view)
{
    if (!shouldProcessResponseFromConnector(connector))
        return;
    AdkStatistics::sharedStatistics().endTimingAdapterWithExitCode(Delivered);
    // An ad the network on show loads by itself comes from a connector already in both slots, so
    // there is nothing to move.
    if (m_connectors.received() != m_connectors.requesting())
        m_connectors.receiveRequesting();
    // Kept as the requesting connector too, so the network's own later ads
    // are taken.
    if (m_delegate)
        m_delegate->adkmDidReceiveAd(view);
}

void AdkMAdManager::adRequestReturnsFromConnectorWithInterstitial(
    AdkMAdNetworkConnectorImpl* connector, const AdkMInterstitialObject& interstitial)
{
    if (!shouldProcessResponseFromConnector(connector))
        return;
    if (m_connectors.received() != m_connectors.requesting()) {
        AdkStatistics::sharedStatistics().endTimingAdapterWithExitCode(Delivered);
        m_connectors.receiveRequesting();
    }
    // A banner stays in the requesting slot for its later ads; an interstitial leaves it, so a
    // second answer is turned away.
    m_connectors.dropRequesting(false);
    if (m_delegate)
        m_delegate->adkmDidReceiveInterstitial(interstitial);
}

void AdkMAdManager::adRequestFailedFromConnector(AdkMAdNetworkConnectorImpl* connector, const os::Error& error)
{
    if (!shouldProcessResponseFromConnector(connector))
        return;
    // A copy: the error may belong to the adapter, which goes with its connector.
    const os::Error failure = error;
    // Asked before the slot is emptied, as the connector may be destroyed with it.
    bool refresh = connector->didNetworkRefresh();
    m_connectors.dropRequesting(true);
    // A banner network on show whose own reload failed keeps its ad on show.
    if (m_adType->isInterstitial() || !refresh) {
        updateAdapterTimingsForError(failure);
        requestNextAdNetwork();
    }
}

void AdkMAdManager::updateAdapterTimingsForError(const os::Error& error)
{
    // The domain is compared as well, since an adapter's own error domain may use the same number
    // for something else.
    bool noFill = error.domain == AdkRequestError::ErrorDomain && error.code == AdkRequestError::NoFill;
    AdkStatistics::sharedStatistics().endTimingAdapterWithExitCode(noFill ? NoFill : Failed);
}

void AdkMAdManager::endRunWithNoFill()
{
    invalidateTimer();
    // The ping goes out before the delegate hears of the failure: the delegate may start a new run
    // at once, which clears the statistics the ping reads.
    reportNoFill();
    notifyDelegateOfFailureToReceiveWithError(AdkRequestError::errorWithCode(AdkRequestError::MediationNoFill));
}

void AdkMAdManager::notifyDelegateOfFailureToReceiveWithError(const os::Error& error)
{
    if (m_delegate)
        m_delegate->adkmDidFailToReceiveAdWithError(error);
}

void AdkMAdManager::reportImpressionFromConnector(AdkMAdNetworkConnectorImpl* connector, bool isRefresh)
{
    if (!connector || connector != m_connectors.received().get())
        return;
    AdkStatistics& statistics = AdkStatistics::sharedStatistics();
    const AdkMAdNetworkConfig& network = *connector->networkConfig();
    const AdkMConfig& config = *connector->adkmConfig();
    AdkMPingValues values = networkPingValues(*connector, isRefresh);
    // The first impression reports the whole run, for instance codes 1,3,0 with durations 0,2500,0
    // for a no-fill, a time-out after 2500 ms and a delivery. The reset comes after the reading
    // and keeps later pings from repeating them.
    values.exitCodes = listParameter(statistics.adapterExitCodesParameter());
    values.durations = listParameter(statistics.adapterDurationsParameter());
    statistics.resetTimingAdapters();
    // The network's own list wins even when it is empty, and then nothing is sent. The
    // configuration's list comes next, the built-in template last.
    const std::optional<os::Array>& templates =
        network.impressionURLs() ? network.impressionURLs() : config.impressionUrls();
    pingMediationUrls(templates, AdkMUtilities::impressionTemplate(), values);
}

void AdkMAdManager::reportClickFromConnector(AdkMAdNetworkConnectorImpl* connector, bool isRefresh)
{
    (void)connector;
    // Of two clicks on the same delivered ad, only the first gets past this point.
    if (!m_connectors.takeClick())
        return;
    const AdkMAdNetworkConnectorImpl& received = *m_connectors.received();
    pingMediationUrls(
        received.adkmConfig()->clickUrls(), AdkMUtilities::clickTemplate(), networkPingValues(received, isRefresh));
}

void AdkMAdManager::reportNoFill()
{
    AdkStatistics& statistics = AdkStatistics::sharedStatistics();
    // No allocation or network id is filled in, as no network delivered.
    AdkMPingValues values;
    values.appKey = m_config->appKey();
    values.qdata = m_config->qdata();
    values.exitCodes = listParameter(statistics.adapterExitCodesParameter());
    values.durations = listParameter(statistics.adapterDurationsParameter());
    statistics.resetTimingAdapters();
    pingMediationUrls(m_config->noFillUrls(), AdkMUtilities::noFillTemplate(), values);
}

bool AdkMAdManager::changeAdTypeTo(const AdkAdType& adType)
{
    // Kept even when the result is false: a run under way uses it for the next network it asks.
    m_adType = adType;
    AdkMAdNetworkAdapter* adapter = m_connectors.received() ? m_connectors.received()->adapter() : nullptr;
    return adapter && adapter->changeAdSizeTo(adType.adSize());
}

void AdkMAdManager::presentInterstitialFromRootViewController(os::ViewController* controller)
{
    if (AdkMAdNetworkAdapter* adapter = m_connectors.received() ? m_connectors.received()->adapter() : nullptr)
        adapter->presentInterstitialFromRootViewController(controller);
}

void AdkMAdManager::cancelPendingActions()
{
    ++*m_generation;
    invalidateTimer();
}

void AdkMAdManager::cancel()
{
    // The networks still queued are not removed; the next mediateForAdType overwrites them.
    cancelPendingActions();
    // The attempt under way is over: a later run starts afresh.
    m_requesting = false;
    m_connectors.stopBoth();
}

void AdkMAdManager::invalidateTimer()
{
    // Letting go of the pointer alone may not stop the timer, because the run loop was given it
    // too.
    if (m_adNetworkTimeoutTimer)
        m_adNetworkTimeoutTimer->invalidate();
    m_adNetworkTimeoutTimer.reset();
}
