// How the class of a parsed "feed", "entry" or "service" element is chosen.
#include "clients/feed/SynClassRegistry.h"
#include "clients/feed/SynNamespaces.h"
#include "clients/feed/SynObject.h"

namespace {

using Map = SynClassRegistry::Map;

// An attribute's value read in place when it is one text node, else
// joined into `joined`; nullopt without an attribute.
std::optional<std::string_view> attributeValue(xmlNodePtr attribute, std::string& joined)
{
    if (auto plain = SynXMLNode::plainValueOfXMLNode(attribute))
        return plain;
    auto value = SynXMLNode::stringValueOfXMLNode(attribute);
    if (!value)
        return std::nullopt;
    joined = std::move(*value);
    return joined;
}

// The class a gd:kind attribute or a category of the element names. Read
// on libxml2's nodes: no wrapper is made for the element's children, and
// no value is copied.
const SynClass* classForKindOrCategory(const SynClassRegistry& registry, const SynXMLElement& element, Map map)
{
    const std::string_view commonURI = SynNamespaces::Common.uri;
    const std::string_view atomURI = SynNamespaces::Atom.uri;
    if (auto kind = SynXMLNode::stringValueOfXMLNode(element.attributeNodeForLocalNameURI("kind", commonURI))) {
        if (!kind->empty()) {
            if (const SynClass* found = registry.classForCategory(std::nullopt, kind, map))
                return found;
        }
    }
    // An entry has a few: its kind and its labels.
    std::vector<xmlNodePtr> categories;
    categories.reserve(4);
    element.elementNodesForLocalNameURI("category", atomURI, categories);
    if (categories.empty()) {
        auto prefix = element.resolvePrefixForNamespaceURI(atomURI);
        if (!prefix || prefix->empty())
            element.elementNodesForName("category", categories);
    }
    std::string joinedScheme;
    std::string joinedTerm;
    for (xmlNodePtr category : categories) {
        auto scheme = attributeValue(SynXMLElement::attributeNodeForName(category, "scheme"), joinedScheme);
        auto term = attributeValue(SynXMLElement::attributeNodeForName(category, "term"), joinedTerm);
        if (!scheme && !term)
            continue;
        if (const SynClass* found = registry.classForCategory(scheme, term, map))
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
