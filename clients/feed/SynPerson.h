/*
 * Represents the people and the generator of an Atom feed as objects whose accessors work on child
 * elements, attributes or text. SynPerson holds the shared part, and SYN_PERSON_CLASS produces
 * derived classes from it. Their factories pass their own class to personOf, which builds and
 * fills the object.
 */
#pragma once

#include "clients/feed/SynValueConstruct.h"

// The children of an Atom person: name, e-mail address and URI.
SYN_VALUE_ELEMENT_CLASS(SynPersonName)
SYN_VALUE_ELEMENT_CLASS(SynPersonEmail)
SYN_VALUE_ELEMENT_CLASS(SynPersonURI)

// An Atom person (atom:author; its author and contributor classes name
// their own elements).
class SynPerson : public SynObject {
    SYN_CLASS(SynPerson)
public:
    // These strings live in child objects, so the three classes must also be listed as children in
    // the definition of SynPerson. nameLang is an attribute of the person element itself.
    SYN_CHILD_STRING(SynPersonName, name, setName)
    SYN_CHILD_STRING(SynPersonEmail, email, setEmail)
    SYN_CHILD_STRING(SynPersonURI, URI, setURI)
    SYN_STRING_ATTRIBUTE(nameLang, setNameLang, "xml:lang")

    static std::shared_ptr<SynPerson> personOf(
        const SynClass& cls, const std::optional<std::string>& name, const std::optional<std::string>& email);
};

// The downcast holds because personOf creates an object of the class it is given, here Name. The
// element name is not set here and needs a SYN_DEFINE_CLASS for Name.
#define SYN_PERSON_CLASS(Name)                                                                                         \
    class Name : public SynPerson {                                                                                    \
        SYN_CLASS(Name)                                                                                                \
    public:                                                                                                            \
        static std::shared_ptr<Name> personWithName(                                                                   \
            const std::optional<std::string>& name, const std::optional<std::string>& email)                           \
        {                                                                                                              \
            return std::static_pointer_cast<Name>(personOf(staticClass(), name, email));                               \
        }                                                                                                              \
    };

// The Atom generator: its name as text, "version" and "uri".
class SynGenerator : public SynObject {
    SYN_CLASS(SynGenerator)
public:
    // Kept as element text, which needs .content in the class definition.
    SYN_CONTENT_VALUE(name, setName)
    SYN_STRING_ATTRIBUTE(version, setVersion, "version")
    SYN_STRING_ATTRIBUTE(URI, setURI, "uri")

    static std::shared_ptr<SynGenerator> generatorWithName(const std::optional<std::string>& name,
        const std::optional<std::string>& version, const std::optional<std::string>& uri);
};
