/*
 * Creates the process-wide context on demand under a mutex and hands out its sequence numbers; the
 * session id is passed through from the ad statistics.
 */
#include "clients/ads/AdkMSharedContext.h"

#include "clients/ads/AdkStatistics.h"

#include <memory>

namespace {

std::mutex sharedMutex;
std::unique_ptr<AdkMSharedContext> shared;

}

AdkMSharedContext& AdkMSharedContext::sharedInstance()
{
    std::lock_guard lock(sharedMutex);
    if (!shared)
        shared = std::make_unique<AdkMSharedContext>();
    return *shared;
}

void AdkMSharedContext::releaseSharedInstance()
{
    // References obtained earlier from sharedInstance() dangle after this.
    std::lock_guard lock(sharedMutex);
    shared.reset();
}

uint64_t AdkMSharedContext::sessionId() const
{
    return AdkStatistics::sharedStatistics().sessionId();
}

std::string AdkMSharedContext::getSeqNumAndIncrement()
{
    std::lock_guard lock(m_mutex);
    // Reading and advancing under one lock keeps two threads from taking the same number.
    return std::to_string(m_seqNum++);
}
