#pragma once

#include "clients/ads/AdkAdType.h"

#include "os/core/Error.h"
#include "os/core/Value.h"

#include <optional>
#include <string>

namespace os {
class ViewController;
}

// What an ad object asks of mediation: the ad networks of a mediation
// response asked in turn for an ad of a type. The glue reports the outcome
// later through the ad object it was made for: state 6 and didReceiveAd for
// a delivered ad, state 7 and a failure otherwise. Main thread.
class AdkMediationGlue {
public:
    // The configuration's error when it is unusable (nothing is asked),
    // else the configuration's reload interval in seconds (0: no reload).
    struct Start {
        std::optional<os::Error> error;
        double refreshInterval = 0;
    };

    virtual ~AdkMediationGlue() = default;

    // Reads `config` (the response's JSON object) for `adUnitID` and asks
    // its networks for an ad of `type`.
    virtual Start requestAd(const AdkAdType& type, const std::string& adUnitID, const os::Dictionary& config) = 0;
    // True when the mediated ad takes the new type itself.
    virtual bool changeAdTypeTo(const AdkAdType& type) = 0;
    // Presents the mediated interstitial that was delivered over
    // `controller` (the network shows its own screen).
    virtual void presentInterstitialFromRootViewController(os::ViewController* controller) = 0;
    // Stops asking; nothing more is reported.
    virtual void cancel() = 0;
};
