#pragma once

#include "os/services/NetworkReachability.h"
#include "os/services/settings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Follows whether the network is reachable, so that ad requests can tell
// without asking the network themselves. The type is 0 until the first
// report of the watched host's reachability (which comes on the main run
// loop), then 1 not reachable, 2 reachable or 3 reachable over a cellular
// network (which this platform never reports). Main thread only.
class AdkNetworkChecker {
public:
    enum NetworkType : int32_t { Unknown = 0, NotReachable = 1, WiFi = 2, Cellular = 3 };

    // The host whose reachability stands for the network's: the setting
    // "adReachabilityHost" (VESPERINE_AD_REACHABILITY_HOST), else DefaultHost.
    static constexpr os::ServiceSetting HostSetting{"adReachabilityHost", "VESPERINE_AD_REACHABILITY_HOST"};
    static constexpr std::string_view DefaultHost = "example.com";

    // The shared checker, made and enabled on first use; it lives to the end
    // of the process.
    static AdkNetworkChecker& sharedChecker();

    AdkNetworkChecker() = default;
    ~AdkNetworkChecker();
    AdkNetworkChecker(const AdkNetworkChecker&) = delete;
    AdkNetworkChecker& operator=(const AdkNetworkChecker&) = delete;

    int32_t networkType() const { return m_networkType; }
    // "wi" for 2, "ed" for 3, none otherwise.
    std::optional<std::string> networkTypeString() const;
    // Reports received so far.
    uint32_t changeCount() const { return m_changeCount; }

    bool isEnabled() const { return m_reachability != nullptr; }
    // Starts or stops watching; the current state again changes nothing.
    void setEnabled(bool enabled);
    // Watches the host on the main run loop in the common modes, starting
    // over with type 0; already watching, nothing changes. Stays disabled
    // when the host cannot be watched.
    void startNetworkChecking();
    // Stops watching; the type goes back to 0.
    void stopNetworkChecking();

    // One report: counts it and sets the type from the reachability flags.
    void setNetworkTypeFromFlags(uint32_t flags);

private:
    std::shared_ptr<os::NetworkReachability> m_reachability;
    int32_t m_networkType = Unknown;
    uint32_t m_changeCount = 0;
};
