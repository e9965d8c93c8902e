#pragma once

// The elements of access-rule entries (namespace prefix "gAcl"): who a rule
// applies to (scope), the role it grants, extra roles and a role bound to a
// key.
#include "clients/feed/SynValueConstruct.h"
#include "clients/feed/syn_accessors.h"

class SynACLScope : public SynObject {
    SYN_CLASS(SynACLScope)
public:
    SYN_STRING_ATTRIBUTE(type, setType, "type")
    SYN_STRING_ATTRIBUTE(value, setValue, "value")
    SYN_STRING_ATTRIBUTE(name, setName, "name")
    static std::shared_ptr<SynACLScope> scopeWithType(
        const std::optional<std::string>& type, const std::optional<std::string>& value);
};

// A role value kept in the attribute "value"; its subclasses name the
// element.
class SynACLRoleBase : public SynValueConstruct {
    SYN_CLASS(SynACLRoleBase)
public:
    std::optional<std::string> value() const { return stringValue(); }
    void setValue(const std::optional<std::string>& value) { setStringValue(value); }
};

#define SYN_ACL_ROLE_CLASS(Name)                                                                                       \
    class Name : public SynACLRoleBase {                                                                               \
        SYN_CLASS(Name)                                                                                                \
    public:                                                                                                            \
        static std::shared_ptr<Name> roleWithValue(const std::optional<std::string>& value)                            \
        {                                                                                                              \
            auto role = object();                                                                                      \
            role->setValue(value);                                                                                     \
            return role;                                                                                               \
        }                                                                                                              \
    };

SYN_ACL_ROLE_CLASS(SynACLRole)
SYN_ACL_ROLE_CLASS(SynACLAdditionalRole)

// gAcl:withKey: a role granted to whoever holds the key.
class SynACLKeyedRole : public SynObject {
    SYN_CLASS(SynACLKeyedRole)
public:
    SYN_STRING_ATTRIBUTE(key, setKey, "key")
    SYN_CHILD(SynACLRole, role, setRole)
    SYN_CHILD_LIST(SynACLAdditionalRole, additionalRoles, setAdditionalRoles, addAdditionalRole)
    static std::shared_ptr<SynACLKeyedRole> keyedRoleWithKey(
        const std::optional<std::string>& key, const std::optional<std::string>& value);
};
