#pragma once

#include "clients/feed/SynClass.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The feed classes by name and the two kind maps that choose the class of a
// parsed "entry" or "feed" element: entry and feed classes register for
// their kind term (of the kind scheme, or with no scheme) or for a category
// of another scheme, and a lookup tries the bare term first, then the
// scheme and term, then the scheme alone.
//
// One registry is filled at start-up (registerFeedClasses) and only read
// afterwards, from any thread, without a lock. Tests may install another
// one for a scope (SynClassRegistryScope).
class SynClassRegistry {
public:
    enum class Map { Entry, Feed };

    // The registry that parsing consults.
    static SynClassRegistry& active();
    // The process's registry, the active one unless a scope replaced it.
    static SynClassRegistry& shared();

    // Adds a class by name; a second class of the same name is a
    // programming error reported through the assertion handler.
    void addClass(const SynClass& cls);
    const SynClass* classNamed(std::string_view name) const;
    // Every class added, in the order added.
    const std::vector<const SynClass*>& classes() const { return m_classes; }

    // The classes that stand in the registry's roles: the entry base, the
    // feed base and the service document.
    void setEntryBaseClass(const SynClass& cls) { m_entryBase = &cls; }
    void setFeedBaseClass(const SynClass& cls) { m_feedBase = &cls; }
    void setServiceDocumentClass(const SynClass& cls) { m_serviceDocument = &cls; }
    const SynClass* entryBaseClass() const { return m_entryBase; }
    const SynClass* feedBaseClass() const { return m_feedBase; }
    const SynClass* serviceDocumentClass() const { return m_serviceDocument; }

    // A class for a term of a scheme (the kind scheme or none: the bare
    // term). A registration that a lookup already answers is reported
    // "<class> registration conflicts with <class>" through the assertion
    // handler; it is stored all the same when the handler lets the program
    // go on.
    void registerClass(
        const SynClass& cls, Map map, const std::optional<std::string>& scheme, const std::optional<std::string>& term);
    const SynClass* classForCategory(
        std::optional<std::string_view> scheme, std::optional<std::string_view> term, Map map) const;
    // Registers an entry or feed class for its kind term (of the kind
    // scheme) and its kind attribute value (no scheme).
    void registerKindClass(const SynClass& cls, Map map);
    // Adds each class by name, and those that register a kind
    // (spec().registersKind) to the feed map when they derive from the
    // feed base, else to the entry map.
    void addClasses(const std::vector<const SynClass*>& classes);

private:
    // Found by a string view, with no key string made (every parsed entry
    // asks by the terms of its categories).
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    using ClassMap = std::unordered_map<std::string, const SynClass*, KeyHash, std::equal_to<>>;

    ClassMap& mapOf(Map map);
    const ClassMap& mapOf(Map map) const;

    std::vector<const SynClass*> m_classes;
    ClassMap m_byName;
    ClassMap m_entryMap;
    ClassMap m_feedMap;
    const SynClass* m_entryBase = nullptr;
    const SynClass* m_feedBase = nullptr;
    const SynClass* m_serviceDocument = nullptr;
};

// Makes `registry` the active one for its lifetime (tests; not while
// parses run on other threads).
class SynClassRegistryScope {
public:
    explicit SynClassRegistryScope(SynClassRegistry& registry);
    ~SynClassRegistryScope();
    SynClassRegistryScope(const SynClassRegistryScope&) = delete;
    SynClassRegistryScope& operator=(const SynClassRegistryScope&) = delete;

private:
    SynClassRegistry* m_previous;
};

// Fills the shared registry with every class of the feed client, once; the
// application calls it at start-up, before any parse (later calls do
// nothing). Parsing works only for the classes registered.
void registerFeedClasses();
