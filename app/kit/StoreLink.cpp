/*
 * Moves one listener in and out of the shared store's delegate slot, and does nothing while no
 * store object is set.
 */
#include "app/kit/StoreLink.h"

namespace app {

void StoreLink::setCommonParts(ZuTCommonParts* commonParts)
{
    // Runs while the old pointer is still held: after the assignment the old store could no longer
    // be told to drop this listener.
    resign();
    m_commonParts = commonParts;
}

StoreSide* StoreLink::listen()
{
    if (!m_commonParts)
        return nullptr;
    m_commonParts->store().setDelegate(&m_listener);
    return &m_commonParts->store();
}

void StoreLink::resign()
{
    if (m_commonParts)
        m_commonParts->store().resignDelegate(&m_listener);
}

}
