#pragma once

#include "clients/feed/SynACLElements.h"
#include "clients/feed/SynFeedBase.h"

// An access rule: an entry of kind "#accessRule" (of the access-control
// namespace) granting a role to a scope.
class SynEntryACL : public SynEntryBase {
    SYN_ENTRY_CLASS(SynEntryACL)
public:
    // "gAcl" and the base namespaces.
    static SynStringDictionary ACLNamespaces();
    // A new rule with the ACL namespaces, the scope and the role.
    static std::shared_ptr<SynEntryACL> ACLEntryWithScope(
        std::shared_ptr<SynACLScope> scope, std::shared_ptr<SynACLRole> role);

    SYN_CHILD(SynACLScope, scope, setScope)
    SYN_CHILD(SynACLRole, role, setRole)
    SYN_CHILD(SynACLKeyedRole, keyedRole, setKeyedRole)
    SYN_CHILD_LIST(SynACLAdditionalRole, additionalRoles, setAdditionalRoles, addAdditionalRole)
    // The link to the object the rule controls.
    std::shared_ptr<SynLink> controlledObjectLink() const;
};

// An access-control list: a feed of access rules.
class SynFeedACL : public SynFeedBase {
    SYN_FEED_CLASS(SynFeedACL)
public:
    // A new empty list with the ACL namespaces.
    static std::shared_ptr<SynFeedACL> ACLFeed();
    const SynClass* classForEntries() const override { return &SynEntryACL::staticClass(); }
};
