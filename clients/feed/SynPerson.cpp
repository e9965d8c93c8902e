/*
 * Defines the Atom person and generator classes and fills new objects of them. A person keeps
 * name, e-mail and URI in child elements, while a generator keeps its name as text and the rest as
 * attributes. The factories create the object first and then hand the optionals to its setters
 * unchanged.
 */
#include "clients/feed/SynPerson.h"

#include "clients/feed/SynNamespaces.h"

SYN_DEFINE_CLASS(SynPersonName, SynValueElementConstruct, {.ns = SynNamespaces::Atom, .localName = "name"})
SYN_DEFINE_CLASS(SynPersonEmail, SynValueElementConstruct, {.ns = SynNamespaces::Atom, .localName = "email"})
SYN_DEFINE_CLASS(SynPersonURI, SynValueElementConstruct, {.ns = SynNamespaces::Atom, .localName = "uri"})
SYN_DEFINE_CLASS(SynPerson, SynObject,
    {.ns = SynNamespaces::Atom,
        .localName = "author",
        .attributes = {"xml:lang"},
        .children = {synChild<SynPersonName>(), synChild<SynPersonEmail>(), synChild<SynPersonURI>()}})
SYN_DEFINE_CLASS(SynGenerator, SynObject,
    {.ns = SynNamespaces::Atom, .localName = "generator", .attributes = {"version", "uri"}, .content = true})

std::shared_ptr<SynPerson> SynPerson::personOf(
    const SynClass& cls, const std::optional<std::string>& name, const std::optional<std::string>& email)
{
    // The cast is unchecked, so cls must be SynPerson or a class derived from it.
    auto person = std::static_pointer_cast<SynPerson>(objectOfClass(cls));
    person->setName(name);
    person->setEmail(email);
    return person;
}

std::shared_ptr<SynGenerator> SynGenerator::generatorWithName(const std::optional<std::string>& name,
    const std::optional<std::string>& version, const std::optional<std::string>& uri)
{
    auto generator = object();
    generator->setName(name);
    generator->setVersion(version);
    generator->setURI(uri);
    return generator;
}
