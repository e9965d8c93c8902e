/*
 * Moves connectors between the two slots and parks those let go in m_released until a run-loop
 * task frees them. After receiveRequesting one connector sits in both slots, which is why
 * dropRequesting compares them before detaching.
 */
#include "clients/ads/mediation/AdkMConnectorSlots.h"

#include "clients/ads/mediation/AdkMAdNetworkConnectorImpl.h"

#include "os/core/RunLoop.h"

AdkMConnectorSlots::AdkMConnectorSlots() = default;

AdkMConnectorSlots::~AdkMConnectorSlots()
{
    for (Pointer* connector : {&m_requesting, &m_received}) {
        if (*connector) {
            (*connector)->detach();
            m_released.push_back(std::move(*connector));
        }
    }
    if (m_released.empty())
        return;
    // The task owns the list, as this object is gone when it runs.
    os::RunLoop::current()->perform([connectors = std::move(m_released)] { (void)connectors; });
}

void AdkMConnectorSlots::setRequesting(Pointer connector)
{
    release(m_requesting);
    m_requesting = std::move(connector);
}

void AdkMConnectorSlots::receiveRequesting()
{
    if (m_received) {
        m_received->detach();
        release(m_received);
    }
    m_received = m_requesting;
}

void AdkMConnectorSlots::dropRequesting(bool detach)
{
    if (detach && m_requesting != m_received)
        m_requesting->detach();
    release(m_requesting);
}

void AdkMConnectorSlots::setDelegate(AdkMDelegate* delegate)
{
    if (m_requesting)
        m_requesting->setAdkmDelegate(delegate);
    if (m_received)
        m_received->setAdkmDelegate(delegate);
}

void AdkMConnectorSlots::stopBoth()
{
    for (const Pointer& connector : {m_requesting, m_received}) {
        if (!connector)
            continue;
        connector->askAdapterToStopBeingDelegate();
        connector->detach();
    }
}

bool AdkMConnectorSlots::takeClick()
{
    // An expired m_clicked locks to null and would equal an empty slot, so m_received is checked
    // first.
    if (!m_received || m_clicked.lock() == m_received)
        return false;
    m_clicked = m_received;
    return true;
}

void AdkMConnectorSlots::release(Pointer& connector)
{
    if (!connector)
        return;
    m_released.push_back(std::move(connector));
    connector.reset();
    // With more than one connector parked, a task is already pending and will free them all.
    if (m_released.size() > 1)
        return;
    std::weak_ptr<char> alive = m_alive;
    os::RunLoop::current()->perform([this, alive] {
        if (alive.lock())
            m_released.clear();
    });
}
