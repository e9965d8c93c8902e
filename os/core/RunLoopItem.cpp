/*
 * Changes an item's state under its own mutex and wakes its loop afterwards, through a weak
 * reference that does not keep the loop alive.
 */
#include "os/core/RunLoopItem.h"

#include "os/core/RunLoop.h"
#include "os/core/assertion.h"

namespace os {

void RunLoopItem::invalidate()
{
    changeAndWake([this] { m_valid = false; });
}

bool RunLoopItem::isValid() const
{
    std::lock_guard lock(m_mutex);
    return m_valid;
}

void RunLoopItem::wakeLoop()
{
    // Declared outside the locked scope so that wakeUp() runs with the item's mutex free.
    std::shared_ptr<RunLoop> loop;
    {
        std::lock_guard lock(m_mutex);
        loop = m_loop.lock();
    }
    if (loop)
        loop->wakeUp();
}

void RunLoopItem::attachTo(const std::shared_ptr<RunLoop>& loop)
{
    std::lock_guard lock(m_mutex);
    auto existing = m_loop.lock();
    OS_ASSERT(!existing || existing == loop);
    m_loop = loop;
}

}
