#pragma once

#include "os/core/Value.h"

#include <string>

// Extras an application hands to one ad network with a request; a request
// keeps one per extras class, under extrasClassName().
class AdkNetworkExtras {
public:
    virtual ~AdkNetworkExtras() = default;
    virtual std::string extrasClassName() const = 0;
};

// The ad server's own extras: parameters added to the ad request.
class AdkAdHubExtras : public AdkNetworkExtras {
public:
    static constexpr const char* ClassName = "AdkAdHubExtras";

    explicit AdkAdHubExtras(os::Dictionary additionalParameters = {})
        : m_additionalParameters(std::move(additionalParameters))
    {
    }
    std::string extrasClassName() const override { return ClassName; }
    const os::Dictionary& additionalParameters() const { return m_additionalParameters; }
    void setAdditionalParameters(os::Dictionary parameters) { m_additionalParameters = std::move(parameters); }

private:
    os::Dictionary m_additionalParameters;
};

// The full-size variant's extras; preferred over AdkAdHubExtras.
class PubAdExtras : public AdkAdHubExtras {
public:
    static constexpr const char* ClassName = "PubAdExtras";

    using AdkAdHubExtras::AdkAdHubExtras;
    std::string extrasClassName() const override { return ClassName; }
};
