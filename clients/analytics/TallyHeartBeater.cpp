/*
 * Keeps one shared beater behind a mutex and lets its repeating timer post the heartbeat
 * notification. A direct call to heartBeat posts the same notification at once and leaves the
 * timer's schedule alone.
 */
#include "clients/analytics/TallyHeartBeater.h"

#include "os/core/NotificationCenter.h"

#include <mutex>

namespace {

std::mutex beaterMutex;
std::shared_ptr<TallyHeartBeater> sharedBeater;

void postHeartBeat()
{
    os::NotificationCenter::defaultCenter().post(std::string(TallyHeartBeater::HeartBeatNotification));
}

}

std::shared_ptr<TallyHeartBeater> TallyHeartBeater::createAndStartInstance(double interval)
{
    std::lock_guard lock(beaterMutex);
    if (!sharedBeater) {
        sharedBeater = std::make_shared<TallyHeartBeater>();
        sharedBeater->start(interval);
    }
    return sharedBeater;
}

std::shared_ptr<TallyHeartBeater> TallyHeartBeater::instance()
{
    std::lock_guard lock(beaterMutex);
    return sharedBeater;
}

void TallyHeartBeater::resetInstance()
{
    std::lock_guard lock(beaterMutex);
    sharedBeater.reset();
}

TallyHeartBeater::~TallyHeartBeater()
{
    // Runs when the last shared pointer goes, so a caller still holding one after resetInstance
    // keeps the timer ticking.
    if (m_timer)
        m_timer->invalidate();
}

void TallyHeartBeater::start(double interval)
{
    if (m_timer)
        m_timer->invalidate();
    // The timer holds no reference to the beater, so dropping the instance
    // stops it.
    m_timer = os::Timer::scheduled(interval, true, [](os::Timer&) { postHeartBeat(); });
}

void TallyHeartBeater::heartBeat()
{
    postHeartBeat();
}
