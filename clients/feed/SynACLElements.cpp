/*
 * Describes the access-rule element classes by namespace, local name, attributes and children, and
 * builds scopes and keyed roles from optional strings. A keyed role holds its role as a child
 * element and its key as an attribute.
 */
#include "clients/feed/SynACLElements.h"

#include "clients/feed/SynNamespaces.h"

using SynNamespaces::AccessControl;

// SynACLRoleBase has no local name: the two role classes derived from it supply theirs.
SYN_DEFINE_CLASS(
    SynACLScope, SynObject, {.ns = AccessControl, .localName = "scope", .attributes = {"type", "value", "name"}})
SYN_DEFINE_CLASS(SynACLRoleBase, SynValueConstruct, {.ns = AccessControl})
SYN_DEFINE_CLASS(SynACLRole, SynACLRoleBase, {.ns = AccessControl, .localName = "role"})
SYN_DEFINE_CLASS(SynACLAdditionalRole, SynACLRoleBase, {.ns = AccessControl, .localName = "additionalRole"})
SYN_DEFINE_CLASS(SynACLKeyedRole, SynObject,
    {.ns = AccessControl,
        .localName = "withKey",
        .attributes = {"key"},
        .children = {synChild<SynACLRole>(), synChild<SynACLAdditionalRole>()}})

std::shared_ptr<SynACLScope> SynACLScope::scopeWithType(
    const std::optional<std::string>& type, const std::optional<std::string>& value)
{
    auto scope = object();
    scope->setType(type);
    scope->setValue(value);
    return scope;
}

std::shared_ptr<SynACLKeyedRole> SynACLKeyedRole::keyedRoleWithKey(
    const std::optional<std::string>& key, const std::optional<std::string>& value)
{
    auto keyed = object();
    keyed->setKey(key);
    // Even without a value a role object is made, so the keyed role is given a child either way.
    keyed->setRole(SynACLRole::roleWithValue(value));
    return keyed;
}
