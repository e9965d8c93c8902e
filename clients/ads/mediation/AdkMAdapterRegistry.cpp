/*
 * Keeps the program's adapter classes in one map for the whole process, guarded by a mutex.
 * Entries are constant and handed out as shared pointers, so a caller can go on using a class that
 * has since been replaced or unregistered.
 */
#include "clients/ads/mediation/AdkMAdapterRegistry.h"

AdkMAdapterRegistry& AdkMAdapterRegistry::sharedRegistry()
{
    static AdkMAdapterRegistry registry;
    return registry;
}

void AdkMAdapterRegistry::registerAdapter(AdkMAdapterClass adapterClass)
{
    if (adapterClass.name.empty() || !adapterClass.create)
        return;
    // Copied before the move below, which leaves the original string with no dependable content.
    std::string name = adapterClass.name;
    auto shared = std::make_shared<const AdkMAdapterClass>(std::move(adapterClass));
    std::lock_guard lock(m_mutex);
    m_classes.insert_or_assign(std::move(name), std::move(shared));
}

void AdkMAdapterRegistry::unregisterAdapter(std::string_view name)
{
    std::lock_guard lock(m_mutex);
    // An unknown name is ignored.
    if (auto found = m_classes.find(name); found != m_classes.end())
        m_classes.erase(found);
}

std::shared_ptr<const AdkMAdapterClass> AdkMAdapterRegistry::adapterClassNamed(std::string_view name) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_classes.find(name);
    return found == m_classes.end() ? nullptr : found->second;
}
