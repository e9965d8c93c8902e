/*
 * Guards host and thread with one mutex; the getters return copies made under the lock, so a
 * caller's value is unaffected by a later setter.
 */
#include "clients/fetch/HtkFetcherServiceBinding.h"

std::string HtkFetcherServiceBinding::host() const
{
    std::lock_guard lock(m_mutex);
    return m_host;
}

void HtkFetcherServiceBinding::setHost(std::string host)
{
    std::lock_guard lock(m_mutex);
    m_host = std::move(host);
}

std::shared_ptr<os::Thread> HtkFetcherServiceBinding::thread() const
{
    std::lock_guard lock(m_mutex);
    return m_thread;
}

void HtkFetcherServiceBinding::setThread(std::shared_ptr<os::Thread> thread)
{
    std::lock_guard lock(m_mutex);
    m_thread = std::move(thread);
}
