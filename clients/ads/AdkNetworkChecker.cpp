/*
 * Turns reachability reports for one configured host into a small network type. Enabling schedules
 * a reachability target on the main run loop, and its callback hands the flags to
 * setNetworkTypeFromFlags; disabling detaches the target and forgets the type. The target pointer
 * doubles as the enabled flag.
 */
#include "clients/ads/AdkNetworkChecker.h"

#include "os/core/RunLoop.h"

AdkNetworkChecker& AdkNetworkChecker::sharedChecker()
{
    // Never destroyed: reports may still be queued on the main loop at exit.
    static AdkNetworkChecker* checker = [] {
        auto* made = new AdkNetworkChecker;
        made->setEnabled(true);
        return made;
    }();
    return *checker;
}

AdkNetworkChecker::~AdkNetworkChecker()
{
    stopNetworkChecking();
}

std::optional<std::string> AdkNetworkChecker::networkTypeString() const
{
    switch (m_networkType) {
    case WiFi:
        return "wi";
    case Cellular:
        return "ed";
    default:
        return std::nullopt;
    }
}

void AdkNetworkChecker::setEnabled(bool enabled)
{
    if (enabled == isEnabled())
        return;
    if (enabled)
        startNetworkChecking();
    else
        stopNetworkChecking();
}

void AdkNetworkChecker::startNetworkChecking()
{
    // Watching already: the type it knows stays, since the target reports
    // only changes from now on.
    if (m_reachability)
        return;
    m_networkType = Unknown;
    auto reachability = os::NetworkReachability::withName(os::serviceSettingString(HostSetting, DefaultHost));
    // The callback holds a bare `this`, so stopNetworkChecking, which the destructor calls too,
    // must clear it before the checker goes away.
    reachability->setCallback([this](os::NetworkReachability&, uint32_t flags) { setNetworkTypeFromFlags(flags); });
    if (!reachability->scheduleWithRunLoop(os::RunLoop::main(), std::string(os::RunLoop::CommonModes)))
        return;
    // Stored only once scheduling has worked, so that isEnabled() stays false after a failure.
    m_reachability = std::move(reachability);
}

void AdkNetworkChecker::stopNetworkChecking()
{
    if (!m_reachability)
        return;
    m_reachability->setCallback(nullptr);
    m_reachability->unscheduleFromRunLoop();
    m_reachability.reset();
    m_networkType = Unknown;
}

void AdkNetworkChecker::setNetworkTypeFromFlags(uint32_t flags)
{
    ++m_changeCount;
    // Tested before the cellular bit: flags with that bit but not the reachable one give type 1,
    // not 3.
    if (!(flags & os::ReachabilityReachable)) {
        m_networkType = NotReachable;
        return;
    }
    m_networkType = (flags & os::ReachabilityIsWWAN) ? Cellular : WiFi;
}
