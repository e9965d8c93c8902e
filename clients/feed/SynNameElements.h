/*
 * Models names as elements with one child object for each part. SynName and SynOrganization
 * declare no fields for the parts here: their accessors look a part up among the extensions, by
 * its class, on each call. The setters of a person's name and of most organisation parts store a
 * new object, so a part fetched before a set no longer belongs to the name afterwards; gd:orgName
 * is changed in place instead. The macros write out classes and accessors that differ only in type
 * and name.
 */
#pragma once

// Names of people and organisations in the common namespace.
#include "clients/feed/SynEventElements.h"

// A part of a name with its reading ("yomi"); the base of four name parts.
class SynNameElement : public SynObject {
    SYN_CLASS(SynNameElement)
public:
    SYN_CONTENT_VALUE(stringValue, setStringValue)
    std::optional<std::string> yomi() const { return stringValueForAttribute("yomi"); }
    // An empty reading removes the attribute.
    void setYomi(const std::optional<std::string>& yomi);

    // Null for a missing or empty string.
    static std::shared_ptr<SynNameElement> nameElementOf(const SynClass& cls, const std::optional<std::string>& text);
    // A new element of `cls` with the text and reading of `element`.
    static std::shared_ptr<SynNameElement> nameElementCopyOf(const SynClass& cls, const SynNameElement& element);
};

// Adds two factories that return the part's own type. The static casts hold because nameElementOf
// and nameElementCopyOf make an object of the class they are given, here staticClass() of that
// same type. A null from nameElementOf passes through as null.
#define SYN_NAME_ELEMENT_CLASS(Name)                                                                                   \
    class Name : public SynNameElement {                                                                               \
        SYN_CLASS(Name)                                                                                                \
    public:                                                                                                            \
        static std::shared_ptr<Name> nameElementWithString(const std::optional<std::string>& text)                     \
        {                                                                                                              \
            return std::static_pointer_cast<Name>(nameElementOf(staticClass(), text));                                 \
        }                                                                                                              \
        static std::shared_ptr<Name> nameElementWithNameElement(const SynNameElement& element)                         \
        {                                                                                                              \
            return std::static_pointer_cast<Name>(nameElementCopyOf(staticClass(), element));                          \
        }                                                                                                              \
    };

// Prefix and suffix come from another macro because they derive from SynValueElementConstruct and
// not from SynNameElement. They have no reading here, and SynName hands them out as strings and
// not as objects.
SYN_NAME_ELEMENT_CLASS(SynNameAdditional)
SYN_NAME_ELEMENT_CLASS(SynNameFamily)
SYN_NAME_ELEMENT_CLASS(SynNameFull)
SYN_NAME_ELEMENT_CLASS(SynNameGiven)
SYN_VALUE_ELEMENT_CLASS(SynNamePrefix)
SYN_VALUE_ELEMENT_CLASS(SynNameSuffix)

// gd:name in parts.
class SynName : public SynObject {
    SYN_CLASS(SynName)
public:
// The accessors of one part. The setter stores a new element with the text and reading of its
// argument, so later changes to the argument do not reach this name, and the argument may be of
// another part's class. The string setter needs no test of its own: nameElementWithString gives
// null for empty text, and null removes the part.
#define SYN_NAME_PART(Type, getter, setter, stringSetter)                                                              \
    std::shared_ptr<Type> getter() const                                                                               \
    {                                                                                                                  \
        return objectForExtension<Type>();                                                                             \
    }                                                                                                                  \
    void setter(const SynNameElement* element)                                                                         \
    {                                                                                                                  \
        setObjectForExtensionClass(                                                                                    \
            element ? Type::nameElementWithNameElement(*element) : nullptr, Type::staticClass());                      \
    }                                                                                                                  \
    void stringSetter(const std::optional<std::string>& text)                                                          \
    {                                                                                                                  \
        setObjectForExtensionClass(Type::nameElementWithString(text), Type::staticClass());                            \
    }
    // For example, setGivenNameWithString("A") followed by setGivenNameWithString("") leaves no
    // gd:givenName.
    SYN_NAME_PART(SynNameAdditional, additionalName, setAdditionalName, setAdditionalNameWithString)
    SYN_NAME_PART(SynNameFamily, familyName, setFamilyName, setFamilyNameWithString)
    SYN_NAME_PART(SynNameFull, fullName, setFullName, setFullNameWithString)
    SYN_NAME_PART(SynNameGiven, givenName, setGivenName, setGivenNameWithString)
#undef SYN_NAME_PART
    std::optional<std::string> namePrefix() const;
    std::optional<std::string> nameSuffix() const;
    // An empty or missing string removes the part.
    void setNamePrefix(const std::optional<std::string>& prefix);
    // Only a string of length zero counts as empty, so one of spaces is stored.
    void setNameSuffix(const std::optional<std::string>& suffix);

    static std::shared_ptr<SynName> name()
    {
        return object();
    }
    // The text becomes one gd:fullName; it is not split into given and family names.
    static std::shared_ptr<SynName> nameWithFullNameString(const std::optional<std::string>& fullName);
    // Sets the five separate parts and no gd:fullName, so fullName() is null on the result.
    static std::shared_ptr<SynName> nameWithPrefix(const std::optional<std::string>& prefix,
        const std::optional<std::string>& given, const std::optional<std::string>& additional,
        const std::optional<std::string>& family, const std::optional<std::string>& suffix);
};

// gd:orgName: the organisation's name and its reading.
class SynOrganizationName : public SynObject {
    // Stands beside SynNameElement and not under it, so SynName's setters, which take a
    // SynNameElement, do not accept it.
    SYN_CLASS(SynOrganizationName)
public:
    SYN_CONTENT_VALUE(stringValue, setStringValue)
    SYN_STRING_ATTRIBUTE(yomi, setYomi, "yomi")
    static std::shared_ptr<SynOrganizationName> organizationNameWithString(const std::optional<std::string>& name);
};

// The organisation's setters replace these objects as a whole and do not edit them.
SYN_VALUE_ELEMENT_CLASS(SynOrgDepartment)
SYN_VALUE_ELEMENT_CLASS(SynOrgJobDescription)
SYN_VALUE_ELEMENT_CLASS(SynOrgSymbol)
SYN_VALUE_ELEMENT_CLASS(SynOrgTitle)

// gd:organization. Strings of white space and line breaks only clear parts.
class SynOrganization : public SynObject {
    SYN_CLASS(SynOrganization)
public:
    SYN_STRING_ATTRIBUTE(label, setLabel, "label")
    SYN_STRING_ATTRIBUTE(rel, setRel, "rel")
    SYN_BOOL_ATTRIBUTE(isPrimary, setIsPrimary, "primary", false)
    SYN_CHILD(SynWhere, where, setWhere)
    std::optional<std::string> orgTitle() const;
    std::optional<std::string> orgSymbol() const;
    std::optional<std::string> orgJobDescription() const;
    std::optional<std::string> orgDepartment() const;
    // Blank text drops the part: after setOrgTitle("  ") orgTitle() gives nullopt.
    void setOrgTitle(const std::optional<std::string>& text);
    void setOrgSymbol(const std::optional<std::string>& text);
    void setOrgJobDescription(const std::optional<std::string>& text);
    void setOrgDepartment(const std::optional<std::string>& text);
    // Also nullopt when gd:orgName is there but holds only a reading.
    std::optional<std::string> orgName() const;
    std::optional<std::string> orgNameYomi() const;
    // Creates the gd:orgName part when there is none and a name is given;
    // a blank name leaves the part without text.
    void setOrgName(const std::optional<std::string>& name);
    // Follows the same rule for creating the part, so a reading can exist without a name; nullopt
    // creates nothing.
    void setOrgNameYomi(const std::optional<std::string>& yomi);

    // The rules of setOrgName for missing and blank text apply.
    static std::shared_ptr<SynOrganization> organizationWithName(const std::optional<std::string>& name);

private:
    // The stored gd:orgName part, or a new one, already stored, when `value` is present; null when
    // there is neither. Both setters go through it so that name and reading end up in one part.
    std::shared_ptr<SynOrganizationName> orgNamePartFor(const std::optional<std::string>& value);
};
