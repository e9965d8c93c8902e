// How the class of a parsed "feed", "entry" or "service" element is chosen.
#include "clients/feed/SynClassRegistry.h"
#include "clients/feed/SynNamespaces.h"
#include "clients/feed/SynObject.h"

namespace {

using Map = SynClassRegistry::Map;

// The class a gd:kind attribute or a category of the element names.
const SynClass* classForKindOrCategory(const SynClassRegistry& registry, const SynXMLElement& element, Map map)
{
    std::string commonURI(SynNamespaces::Common.uri);
    std::string atomURI(SynNamespaces::Atom.uri);
    if (auto kind = element.attributeForLocalNameURI("kind", commonURI)) {
        if (auto value = kind->stringValue(); value && !value->empty()) {
            if (const SynClass* found = registry.classForCategory(std::nullopt, value, map))
                return found;
        }
    }
    auto categories = element.elementsForLocalNameURI("category", atomURI);
    if (categories.empty()) {
        auto prefix = element.resolvePrefixForNamespaceURI(atomURI);
        if (!prefix || prefix->empty())
            categories = element.elementsForName("category");
    }
    for (const auto& category : categories) {
        auto scheme = category->attributeForName("scheme");
        auto term = category->attributeForName("term");
        std::optional<std::string> schemeText = scheme ? scheme->stringValue() : std::nullopt;
        std::optional<std::string> termText = term ? term->stringValue() : std::nullopt;
        if (!schemeText && !termText)
            continue;
        if (const SynClass* found = registry.classForCategory(schemeText, termText, map))
            return found;
    }
    return nullptr;
}

}

const SynClass* SynObject::objectClassForXMLElement(const SynClass& receiver, const SynXMLElement& element)
{
    const SynClassRegistry& registry = SynClassRegistry::active();
    std::string localName = element.localName();
    if (localName == "feed") {
        if (const SynClass* found = classForKindOrCategory(registry, element, Map::Feed))
            return found;
        return registry.feedBaseClass();
    }
    if (localName == "entry") {
        if (const SynClass* found = classForKindOrCategory(registry, element, Map::Entry))
            return found;
        const SynClass* feedBase = registry.feedBaseClass();
        if (feedBase && receiver.isSubclassOf(*feedBase)) {
            if (const SynClass* entries = receiver.defaultClassForEntries())
                return entries;
        }
        return registry.entryBaseClass();
    }
    if (localName == "service")
        return registry.serviceDocumentClass();
    return nullptr;
}
