#pragma once

#include "clients/ads/AdkAdSize.h"

#include <string>

// What an ad object asks for: a banner of a size, or an interstitial (whose
// size is kAdkAdSizeInvalid).
class AdkAdType {
public:
    static AdkAdType bannerAdTypeForSize(const AdkAdSize& size) { return AdkAdType(false, size); }
    static AdkAdType interstitialAdType() { return AdkAdType(true, kAdkAdSizeInvalid); }

    bool isInterstitial() const { return m_isInterstitial; }
    const AdkAdSize& adSize() const { return m_adSize; }
    void setAdSize(const AdkAdSize& size) { m_adSize = size; }

    // Two interstitial types are equal; otherwise their sizes decide (so an
    // interstitial equals a banner of the invalid size, either way round).
    bool operator==(const AdkAdType& other) const
    {
        return (m_isInterstitial && other.m_isInterstitial) || adSizesEqual(m_adSize, other.m_adSize);
    }

    // "AdkAdType is an interstitial type." or
    // "AdkAdType is banner with size: kAdkAdSizeBanner".
    std::string description() const
    {
        if (m_isInterstitial)
            return "AdkAdType is an interstitial type.";
        return "AdkAdType is banner with size: " + adSizeDescription(m_adSize);
    }

private:
    AdkAdType(bool isInterstitial, const AdkAdSize& size)
        : m_isInterstitial(isInterstitial)
        , m_adSize(size)
    {
    }

    bool m_isInterstitial;
    AdkAdSize m_adSize;
};
