/*
 * Keeps one dictionary per label: a later store under the same label replaces the whole dictionary
 * instead of merging keys, and a lookup without a label or without an entry yields nullopt.
 */
#include "clients/ads/mediation/AdkCustomEventExtras.h"

#include "clients/ads/AdkMacros.h"

void AdkCustomEventExtras::setExtras(std::optional<os::Dictionary> extras, const std::optional<std::string>& label)
{
    if (!label) {
        AdkMacros::pubLog(MissingLabelLog);
        return;
    }
    if (!extras) {
        m_extras.erase(*label);
        return;
    }
    m_extras.insert_or_assign(*label, std::move(*extras));
}

std::optional<os::Dictionary> AdkCustomEventExtras::extrasForLabel(const std::optional<std::string>& label) const
{
    if (!label)
        return std::nullopt;
    auto found = m_extras.find(*label);
    if (found == m_extras.end())
        return std::nullopt;
    return found->second;
}
