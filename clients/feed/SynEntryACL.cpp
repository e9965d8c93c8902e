/*
 * Defines the access rule entry and the feed that lists such rules, both under one kind string.
 * The factories start from object() and set ACLNamespaces() themselves, since that dictionary
 * already holds the base namespaces that entry() would set. Links to the controlled object are
 * found by a rel built from the same namespace URI.
 */
#include "clients/feed/SynEntryACL.h"

#include "clients/feed/SynNamespaces.h"

namespace {

const std::string AccessRule = std::string(SynNamespaces::AccessControl.uri) + "#accessRule";

}

SYN_DEFINE_CLASS(SynEntryACL, SynEntryBase,
    {.children = {synChild<SynACLRole>(), synChild<SynACLScope>(), synChild<SynACLKeyedRole>(),
         synChild<SynACLAdditionalRole>()},
        .standardKind = AccessRule,
        .registersKind = true})
SYN_DEFINE_CLASS(SynFeedACL, SynFeedBase, {.standardKind = AccessRule, .registersKind = true})

SynStringDictionary SynEntryACL::ACLNamespaces()
{
    SynStringDictionary namespaces{
        {std::string(SynNamespaces::AccessControl.prefix), std::string(SynNamespaces::AccessControl.uri)}};
    // Adds the base prefixes to the access-control one, so a rule can also write Atom, common and
    // AtomPub children.
    for (const auto& [prefix, uri] : baseSynNamespaces())
        namespaces.set(prefix, uri);
    return namespaces;
}

std::shared_ptr<SynEntryACL> SynEntryACL::ACLEntryWithScope(
    std::shared_ptr<SynACLScope> scope, std::shared_ptr<SynACLRole> role)
{
    auto entry = object();
    entry->setNamespaces(ACLNamespaces());
    entry->setScope(std::move(scope));
    entry->setRole(std::move(role));
    return entry;
}

std::shared_ptr<SynLink> SynEntryACL::controlledObjectLink() const
{
    return linkWithRelAttributeValue(std::string(SynNamespaces::AccessControl.uri) + "#controlledObject");
}

std::shared_ptr<SynFeedACL> SynFeedACL::ACLFeed()
{
    auto feed = object();
    feed->setNamespaces(SynEntryACL::ACLNamespaces());
    return feed;
}
