/*
 * Builds links and picks them out of lists by relation and type. rel() turns a missing or empty
 * relation into "alternate", and the lookups and the name list all read through it, so a link
 * written without one is found by asking for "alternate".
 */
#include "clients/feed/SynLink.h"

#include "clients/feed/SynNamespaces.h"
#include "clients/feed/feed_text.h"

SYN_DEFINE_CLASS(SynLink, SynObject,
    {.ns = SynNamespaces::Atom,
        .localName = "link",
        .attributes = {"rel", "type", "href", "hrefLang", "title", "xml:lang", "length"},
        .children = {synChild<SynAtomContent>(), synAttributeChild<SynETagAttribute>()}})

std::string SynLink::rel() const
{
    auto rel = stringValueForAttribute("rel");
    return rel && !rel->empty() ? *rel : "alternate";
}

std::shared_ptr<SynLink> SynLink::linkWithRel(const std::optional<std::string>& rel,
    const std::optional<std::string>& type, const std::optional<std::string>& href)
{
    auto link = object();
    link->setRel(rel);
    link->setType(type);
    link->setHref(href);
    return link;
}

std::shared_ptr<SynLink> SynLink::linkWithRel(const std::optional<std::string>& rel,
    const std::optional<std::string>& type, const std::vector<std::shared_ptr<SynLink>>& links)
{
    for (const auto& link : links) {
        // Null entries are skipped. Types are compared as optionals, so a link without a type
        // fails to match a requested one.
        if (link && (!rel || link->rel() == *rel) && (!type || link->type() == type))
            return link;
    }
    return nullptr;
}

std::shared_ptr<SynLink> SynLink::linkWithRelAttributeSuffix(
    std::string_view suffix, const std::vector<std::shared_ptr<SynLink>>& links)
{
    for (const auto& link : links) {
        // An empty suffix matches the first link that is not null.
        if (link && link->rel().ends_with(suffix))
            return link;
    }
    return nullptr;
}

std::vector<std::string> SynLink::linkNamesFromLinks(const std::vector<std::shared_ptr<SynLink>>& links)
{
    std::vector<std::string> names;
    for (const auto& link : links) {
        std::string rel = link->rel();
        // The search runs from the end, so "a#b#edit" gives "edit"; "next" stays whole, and a link
        // without a relation contributes "alternate". Names keep the order of the links,
        // duplicates included.
        size_t hash = rel.rfind('#');
        names.push_back(hash == std::string::npos ? rel : rel.substr(hash + 1));
    }
    return names;
}
