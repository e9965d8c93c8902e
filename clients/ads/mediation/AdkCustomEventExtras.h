#pragma once

#include "clients/ads/AdkNetworkExtras.h"

#include "os/core/Value.h"

#include <map>
#include <optional>
#include <string>

// The application's extras for its custom events: one dictionary per
// custom event label, handed to the custom event the network's "label"
// credential names.
class AdkCustomEventExtras : public AdkNetworkExtras {
public:
    static constexpr const char* ClassName = "AdkCustomEventExtras";
    static constexpr std::string_view MissingLabelLog = "Must specify a label for extras.";

    std::string extrasClassName() const override { return ClassName; }

    // Stores `extras` under `label`; none removes the label's entry. Without
    // a label nothing is stored and the public log says MissingLabelLog.
    void setExtras(std::optional<os::Dictionary> extras, const std::optional<std::string>& label);
    std::optional<os::Dictionary> extrasForLabel(const std::optional<std::string>& label) const;
    void removeAllExtras() { m_extras.clear(); }
    const std::map<std::string, os::Dictionary>& allExtras() const { return m_extras; }

private:
    std::map<std::string, os::Dictionary> m_extras;
};
