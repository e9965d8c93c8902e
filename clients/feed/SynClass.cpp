/*
 * Works out a descriptor's names once, in the constructor, and answers questions about its place
 * in the hierarchy by following superclass pointers. Single settings come from the nearest class
 * that gives one, while equality exceptions add up along the chain. A separate lookup at the end
 * maps a namespace URI to its prefix.
 */
#include "clients/feed/SynClass.h"

#include "clients/feed/SynNamespaces.h"

#include <algorithm>

SynClass::SynClass(std::string_view name, const SynClass* superclass, Factory factory, SynClassSpec spec)
    : m_name(name)
    , m_superclass(superclass)
    , m_factory(factory)
    , m_spec(std::move(spec))
{
    std::string_view uri = m_spec.ns.uri;
    // Prefix p and local name id give p:id; Atom, an empty URI or an empty prefix gives plain id.
    if (uri.empty() || uri == SynNamespaces::Atom.uri || m_spec.ns.prefix.empty())
        m_qualifiedName = m_spec.localName;
    else
        m_qualifiedName = std::string(m_spec.ns.prefix) + ":" + std::string(m_spec.localName);
    if (!uri.empty())
        m_uri = std::string(uri);
}

bool SynClass::isSubclassOf(const SynClass& other) const
{
    for (const SynClass* cls = this; cls; cls = cls->m_superclass) {
        // Comparing addresses is enough because a class has a single descriptor that cannot be
        // copied.
        if (cls == &other)
            return true;
    }
    return false;
}

std::vector<const SynClass*> SynClass::lineage() const
{
    std::vector<const SynClass*> chain;
    for (const SynClass* cls = this; cls; cls = cls->m_superclass)
        chain.push_back(cls);
    // The walk collects the most derived class first; reversing puts superclass declarations ahead
    // of those that apply after them.
    std::reverse(chain.begin(), chain.end());
    return chain;
}

std::optional<std::string> SynClass::defaultServiceVersion() const
{
    for (const SynClass* cls = this; cls; cls = cls->m_superclass) {
        if (cls->m_spec.defaultServiceVersion)
            return cls->m_spec.defaultServiceVersion;
    }
    return std::nullopt;
}

const SynClass* SynClass::defaultClassForEntries() const
{
    for (const SynClass* cls = this; cls; cls = cls->m_superclass) {
        // Called at lookup, not while the descriptor is built, so classes may refer to each other
        // without re-entering a static still being initialised.
        if (cls->m_spec.defaultClassForEntries)
            return &cls->m_spec.defaultClassForEntries();
    }
    return nullptr;
}

bool SynClass::ignoresForEquality(std::string_view attribute) const
{
    for (const SynClass* cls = this; cls; cls = cls->m_superclass) {
        const auto& ignored = cls->m_spec.ignoredForEquality;
        if (std::find(ignored.begin(), ignored.end(), attribute) != ignored.end())
            return true;
    }
    return false;
}

std::string SynNamespaces::customaryPrefix(std::string_view uri)
{
    for (const SynNamespace& ns :
        {Atom, AtomPub, OpenSearch, Common, Batch, AccessControl, GeoRSS, W3CGeo, GML, MediaRSS, VideoSite}) {
        if (ns.uri == uri)
            return std::string(ns.prefix);
    }
    return {};
}
