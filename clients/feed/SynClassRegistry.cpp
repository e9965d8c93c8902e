/*
 * Keeps feed classes by name and in two category maps, and holds the pointer that selects the
 * active registry. addClasses records the names first, then files the classes with registersKind
 * through registerKindClass and registerClass; classForCategory reads them back with the same key
 * format. The maps hold plain pointers, so a registered descriptor must outlive its registry.
 */
#include "clients/feed/SynClassRegistry.h"

#include "clients/feed/SynNamespaces.h"

#include "os/core/assertion.h"

#include <atomic>

namespace {

std::atomic<SynClassRegistry*>& activeRegistry()
{
    static std::atomic<SynClassRegistry*> active{&SynClassRegistry::shared()};
    return active;
}

std::string schemeAndTermKey(std::string_view scheme, std::optional<std::string_view> term)
{
    // Scheme s with term t gives {"s":"t"}; no term gives {"s":""}, the same key as an empty term.
    return "{\"" + std::string(scheme) + "\":\"" + std::string(term.value_or("")) + "\"}";
}

}

SynClassRegistry& SynClassRegistry::shared()
{
    static SynClassRegistry registry;
    return registry;
}

SynClassRegistry& SynClassRegistry::active()
{
    return *activeRegistry().load();
}

void SynClassRegistry::addClass(const SynClass& cls)
{
    // emplace keeps the first class under a name: adding the same descriptor again changes
    // nothing, and a different one is reported but not stored.
    auto [found, added] = m_byName.emplace(cls.name(), &cls);
    if (!added) {
        if (found->second != &cls)
            os::assertionFailed((cls.name() + " registration conflicts with " + found->second->name()).c_str(),
                __func__, __FILE__, __LINE__);
        return;
    }
    m_classes.push_back(&cls);
}

const SynClass* SynClassRegistry::classNamed(std::string_view name) const
{
    auto found = m_byName.find(name);
    return found == m_byName.end() ? nullptr : found->second;
}

SynClassRegistry::ClassMap& SynClassRegistry::mapOf(Map map)
{
    return map == Map::Entry ? m_entryMap : m_feedMap;
}

const SynClassRegistry::ClassMap& SynClassRegistry::mapOf(Map map) const
{
    return map == Map::Entry ? m_entryMap : m_feedMap;
}

void SynClassRegistry::registerClass(
    const SynClass& cls, Map map, const std::optional<std::string>& scheme, const std::optional<std::string>& term)
{
    // The check uses the full lookup, fallbacks included: once scheme s is registered without a
    // term, adding s with term t finds that class and is reported.
    if (const SynClass* existing = classForCategory(scheme, term, map))
        os::assertionFailed(
            (cls.name() + " registration conflicts with " + existing->name()).c_str(), __func__, __FILE__, __LINE__);
    bool byTerm = !scheme || *scheme == SynNamespaces::KindScheme;
    std::string key = byTerm ? term.value_or("") : schemeAndTermKey(*scheme, term);
    mapOf(map)[key] = &cls;
}

const SynClass* SynClassRegistry::classForCategory(
    std::optional<std::string_view> scheme, std::optional<std::string_view> term, Map map) const
{
    const auto& classes = mapOf(map);
    auto lookUp = [&](std::string_view key) -> const SynClass* {
        auto found = classes.find(key);
        return found == classes.end() ? nullptr : found->second;
    };
    if (term) {
        if (const SynClass* found = lookUp(*term))
            return found;
    }
    if (!scheme)
        return nullptr;
    if (const SynClass* found = lookUp(schemeAndTermKey(*scheme, term)))
        return found;
    return lookUp(schemeAndTermKey(*scheme, std::nullopt));
}

void SynClassRegistry::registerKindClass(const SynClass& cls, Map map)
{
    if (auto kind = cls.standardKind())
        registerClass(cls, map, SynNamespaces::KindScheme, kind);
    if (auto value = cls.standardKindAttributeValue())
        registerClass(cls, map, std::nullopt, value);
}

void SynClassRegistry::addClasses(const std::vector<const SynClass*>& classes)
{
    for (const SynClass* cls : classes)
        addClass(*cls);
    for (const SynClass* cls : classes) {
        if (!cls->spec().registersKind)
            continue;
        // The feed base must be set before this runs; while it is null, feed classes go to the
        // entry map too.
        bool isFeed = m_feedBase && cls->isSubclassOf(*m_feedBase);
        registerKindClass(*cls, isFeed ? Map::Feed : Map::Entry);
    }
}

// exchange installs the new registry and hands back the old one in a single atomic step. The
// registry is borrowed and must outlive the scope. Nested scopes must end in reverse order, since
// each one restores what it replaced.
SynClassRegistryScope::SynClassRegistryScope(SynClassRegistry& registry)
    : m_previous(activeRegistry().exchange(&registry))
{
}

SynClassRegistryScope::~SynClassRegistryScope()
{
    activeRegistry().store(m_previous);
}
