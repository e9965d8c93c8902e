/*
 * Keeps factories by name behind one mutex. Registration and removal change the map under the
 * lock, while creation looks the factory up under the lock and calls it after the lock is
 * released.
 */
#include "clients/ads/mediation/AdkCustomEventRegistry.h"

AdkCustomEventRegistry& AdkCustomEventRegistry::sharedRegistry()
{
    static AdkCustomEventRegistry registry;
    return registry;
}

void AdkCustomEventRegistry::registerClass(std::string name, Factory factory)
{
    if (name.empty() || !factory)
        return;
    std::lock_guard lock(m_mutex);
    m_factories.insert_or_assign(std::move(name), std::move(factory));
}

void AdkCustomEventRegistry::unregisterClass(std::string_view name)
{
    std::lock_guard lock(m_mutex);
    if (auto found = m_factories.find(name); found != m_factories.end())
        m_factories.erase(found);
}

std::unique_ptr<AdkCustomEvent> AdkCustomEventRegistry::create(std::string_view name) const
{
    Factory factory;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_factories.find(name);
        if (found == m_factories.end())
            return nullptr;
        // A copy, so that replacing or removing the class while the factory runs cannot destroy
        // the function being called.
        factory = found->second;
    }
    // Outside the lock: the class may register others as it is made.
    return factory();
}
