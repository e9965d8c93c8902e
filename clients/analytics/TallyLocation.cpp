/*
 * Holds a position whose precision is cut when it is set; the constructor stores its arguments as
 * given.
 */
#include "clients/analytics/TallyLocation.h"

#include "clients/analytics/TallyUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

TallyLocation::TallyLocation(double latitude, double longitude, float accuracy)
    : m_latitude(latitude)
    , m_longitude(longitude)
    , m_accuracy(accuracy)
{
}

void TallyLocation::set(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy)
{
    m_latitude = reduceLocationPrecision(latitude);
    m_longitude = reduceLocationPrecision(longitude);
    // Absolute values stop a negative accuracy from cancelling the other: 10 and -5 give 7.5.
    double mean =
        (std::abs(static_cast<double>(horizontalAccuracy)) + std::abs(static_cast<double>(verticalAccuracy))) / 2;
    m_accuracy = static_cast<float>(reduceLocationPrecision(mean));
    TallyUtil::debugLog("TallyAnalytics: New location set with lat[%f] long[%f] accuracy[%f]", m_latitude, m_longitude,
        static_cast<double>(m_accuracy));
}

double TallyLocation::reduceLocationPrecision(double value)
{
    // 52.37689 becomes 52376 and then 52.376; -0.0019 becomes -0.001, as truncation goes toward
    // zero.
    double scaled = std::trunc(value * 1000);
    // Must precede the clamp, which lets NaN through to an integer conversion that is undefined
    // for it.
    if (std::isnan(scaled))
        return 0;
    // Truncated to 32 bits as an integer conversion would; out-of-range values saturate.
    scaled = std::clamp(scaled, -2147483648.0, 2147483647.0);
    return static_cast<int32_t>(scaled) / 1000.0;
}
