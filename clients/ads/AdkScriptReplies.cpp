/*
 * Pairs each request sent to the script with the ad object that waits for it. An entry goes into
 * the map with a one-shot timer and leaves it by an answer, by being forgotten, by a collective
 * take or by the time-out. Waiters are weak references, locked only when needed, so waiting does
 * not keep an ad object alive.
 */
#include "clients/ads/AdkScriptReplies.h"

#include "clients/ads/AdkJavaScriptController.h"

AdkScriptReplies::~AdkScriptReplies()
{
    for (auto& [id, entry] : m_waiting)
        entry.timeout->invalidate();
}

std::string AdkScriptReplies::add(const Waiter& waiter)
{
    std::string requestId = std::to_string(m_nextId++);
    // The callback captures its own copy of the id, because the local string is gone when the
    // timer fires.
    auto timeout = os::Timer::scheduled(ReplyTimeout, false, [this, requestId](os::Timer&) { timedOut(requestId); });
    m_waiting[requestId] = {waiter, timeout};
    // The entry is stored before the waiter hears its id, so the id can already be looked up from
    // within that call.
    if (auto delegate = waiter.lock())
        delegate->setRequestId(requestId);
    return requestId;
}

void AdkScriptReplies::forget(const std::string& requestId)
{
    m_waiting.erase(requestId);
}

std::shared_ptr<AdkJavaScriptControllerDelegate> AdkScriptReplies::take(const std::string& requestId)
{
    auto entry = m_waiting.find(requestId);
    if (entry == m_waiting.end())
        return nullptr;
    auto delegate = entry->second.waiter.lock();
    entry->second.timeout->invalidate();
    m_waiting.erase(entry);
    return delegate;
}

std::vector<AdkScriptReplies::Waiter> AdkScriptReplies::takeAll()
{
    std::vector<Waiter> waiters;
    // The keys are strings and sort as text: "10" comes before "9".
    for (auto& [id, entry] : m_waiting) {
        entry.timeout->invalidate();
        waiters.push_back(entry.waiter);
    }
    m_waiting.clear();
    return waiters;
}

void AdkScriptReplies::timedOut(const std::string& requestId)
{
    auto entry = m_waiting.find(requestId);
    if (entry == m_waiting.end())
        return;
    auto delegate = entry->second.waiter.lock();
    // The entry is erased before the waiter is told, so the waiter no longer counts as waiting
    // during its callback.
    m_waiting.erase(entry);
    if (delegate)
        delegate->javaScriptDidNotAnswer();
}
