#pragma once

#include "clients/ads/AdkStatistics.h"

// The statistics' page-load timings of the full-screen screens' pages:
// "plpl" runs from the first load start to the first load finish, then
// "plpd" runs until the screen disappears.
namespace page_load_timings {

inline void loadStarted()
{
    auto& statistics = AdkStatistics::sharedStatistics();
    if (!statistics.timingNamed("plpl"))
        statistics.startTimingNamed("plpl");
}

inline void loadFinished()
{
    auto& statistics = AdkStatistics::sharedStatistics();
    if (statistics.timingNamed("plpd"))
        return;
    statistics.endTimingNamed("plpl");
    statistics.startTimingNamed("plpd");
}

}
