/*
 * Caches qualified names under the node's namespace and name pointers, compared as addresses; a
 * null or non-element node gets a fresh, uncached string.
 */
#include "clients/feed/SynElementNames.h"

#include "clients/feed/SynXMLElement.h"

std::shared_ptr<const std::string> SynElementNames::nameOf(const SynXMLElement& element)
{
    const xmlNodePtr node = element.XMLNode();
    if (!node || node->type != XML_ELEMENT_NODE)
        return std::make_shared<const std::string>(element.name());
    auto& name = m_names[{node->ns, node->name}];
    if (!name)
        name = std::make_shared<const std::string>(element.name());
    return name;
}
