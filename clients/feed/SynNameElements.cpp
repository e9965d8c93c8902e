/*
 * Defines the classes for names of people and organisations and fills them from plain strings. The
 * specification in each macro tells SynObject which attributes, text and children the class has;
 * setters then store a part as an extension of its parent, under the part's class. A null part
 * passed to setObjectForExtensionClass removes the stored one, which is how missing text clears a
 * part. Parts of a person's name are dropped only for empty text, parts of an organisation for
 * blank text too, while gd:orgName stays when its text goes, because it also carries a reading.
 */
#include "clients/feed/SynNameElements.h"

#include "clients/feed/SynNamespaces.h"
#include "clients/feed/feed_text.h"

using SynNamespaces::Common;

// The base has no element name. The four classes after it add one and get the yomi attribute and
// the text content from here, since addParseDeclarations walks the whole lineage.
SYN_DEFINE_CLASS(SynNameElement, SynObject, {.attributes = {"yomi"}, .content = true})
SYN_DEFINE_CLASS(SynNameAdditional, SynNameElement, {.ns = Common, .localName = "additionalName"})
SYN_DEFINE_CLASS(SynNameFamily, SynNameElement, {.ns = Common, .localName = "familyName"})
SYN_DEFINE_CLASS(SynNameFull, SynNameElement, {.ns = Common, .localName = "fullName"})
SYN_DEFINE_CLASS(SynNameGiven, SynNameElement, {.ns = Common, .localName = "givenName"})
SYN_DEFINE_CLASS(SynNamePrefix, SynValueElementConstruct, {.ns = Common, .localName = "namePrefix"})
SYN_DEFINE_CLASS(SynNameSuffix, SynValueElementConstruct, {.ns = Common, .localName = "nameSuffix"})
SYN_DEFINE_CLASS(SynName, SynObject,
    {.ns = Common,
        .localName = "name",
        .children = {synChild<SynNameAdditional>(), synChild<SynNameFamily>(), synChild<SynNameFull>(),
            synChild<SynNameGiven>(), synChild<SynNamePrefix>(), synChild<SynNameSuffix>()}})
SYN_DEFINE_CLASS(
    SynOrganizationName, SynObject, {.ns = Common, .localName = "orgName", .attributes = {"yomi"}, .content = true})
SYN_DEFINE_CLASS(SynOrgDepartment, SynValueElementConstruct, {.ns = Common, .localName = "orgDepartment"})
SYN_DEFINE_CLASS(SynOrgJobDescription, SynValueElementConstruct, {.ns = Common, .localName = "orgJobDescription"})
SYN_DEFINE_CLASS(SynOrgSymbol, SynValueElementConstruct, {.ns = Common, .localName = "orgSymbol"})
SYN_DEFINE_CLASS(SynOrgTitle, SynValueElementConstruct, {.ns = Common, .localName = "orgTitle"})
SYN_DEFINE_CLASS(SynOrganization, SynObject,
    {.ns = Common,
        .localName = "organization",
        .attributes = {"label", "rel", "primary"},
        .children = {synChild<SynOrganizationName>(), synChild<SynOrgDepartment>(), synChild<SynOrgJobDescription>(),
            synChild<SynOrgSymbol>(), synChild<SynOrgTitle>(), synChild<SynWhere>()}})

namespace {

// Missing text and text of length zero count alike; a single space is not empty and is kept as a
// name.
bool isEmpty(const std::optional<std::string>& text)
{
    return !text || text->empty();
}

bool isBlank(const std::optional<std::string>& text)
{
    return !text || feed_text::isBlank(*text);
}

// Gives nullopt both for an absent part and for a part without text, so callers cannot tell the
// two apart.
template<class Part>
std::optional<std::string> partText(const SynObject& object)
{
    auto part = object.objectForExtension<Part>();
    return part ? part->stringValue() : std::nullopt;
}

// A part holding `text`, or none when the text is missing or blank.
template<class Part>
void setPartUnlessBlank(SynObject& object, const std::optional<std::string>& text)
{
    // A null object makes setObjectForExtensionClass drop the slot, so blank text also removes a
    // part that was set before.
    object.setObjectForExtensionClass(isBlank(text) ? nullptr : Part::valueWithString(text), Part::staticClass());
}

}

void SynNameElement::setYomi(const std::optional<std::string>& yomi)
{
    // A nullopt removes the attribute, so an empty reading leaves no yomi="" in the output.
    setStringValueForAttribute(isEmpty(yomi) ? std::nullopt : yomi, "yomi");
}

std::shared_ptr<SynNameElement> SynNameElement::nameElementOf(
    const SynClass& cls, const std::optional<std::string>& text)
{
    if (isEmpty(text))
        return nullptr;
    // `cls` must be SynNameElement or derive from it, as the cast is not checked. objectOfClass
    // has already declared the content value, without which setting the text would assert.
    auto element = std::static_pointer_cast<SynNameElement>(objectOfClass(cls));
    element->setStringValue(text);
    return element;
}

// Carries over the text and the reading only. `cls` may differ from the class of `source`, so a
// given name can be made from a family name.
std::shared_ptr<SynNameElement> SynNameElement::nameElementCopyOf(const SynClass& cls, const SynNameElement& source)
{
    auto element = std::static_pointer_cast<SynNameElement>(objectOfClass(cls));
    element->setStringValue(source.stringValue());
    element->setYomi(source.yomi());
    return element;
}

std::optional<std::string> SynName::namePrefix() const
{
    return partText<SynNamePrefix>(*this);
}

std::optional<std::string> SynName::nameSuffix() const
{
    return partText<SynNameSuffix>(*this);
}

// Tests for empty and not for blank text, unlike the organisation's setters, so a prefix of spaces
// is stored.
void SynName::setNamePrefix(const std::optional<std::string>& prefix)
{
    setObjectForExtensionClass(
        isEmpty(prefix) ? nullptr : SynNamePrefix::valueWithString(prefix), SynNamePrefix::staticClass());
}

void SynName::setNameSuffix(const std::optional<std::string>& suffix)
{
    setObjectForExtensionClass(
        isEmpty(suffix) ? nullptr : SynNameSuffix::valueWithString(suffix), SynNameSuffix::staticClass());
}

// A missing or empty full name gives a gd:name without children, not null.
std::shared_ptr<SynName> SynName::nameWithFullNameString(const std::optional<std::string>& fullName)
{
    auto result = name();
    result->setFullNameWithString(fullName);
    return result;
}

// Each argument is optional by itself: ("Dr", "A", nullopt, "B", "") gives a prefix, a given name
// and a family name. The children are written in the order in which SynName's specification lists
// them, not in the order of these calls.
std::shared_ptr<SynName> SynName::nameWithPrefix(const std::optional<std::string>& prefix,
    const std::optional<std::string>& given, const std::optional<std::string>& additional,
    const std::optional<std::string>& family, const std::optional<std::string>& suffix)
{
    auto result = name();
    result->setNamePrefix(prefix);
    result->setGivenNameWithString(given);
    result->setAdditionalNameWithString(additional);
    result->setFamilyNameWithString(family);
    result->setNameSuffix(suffix);
    return result;
}

// Stores the text as it comes, with no test for empty; orgNamePartFor passes nullopt to get a part
// without text.
std::shared_ptr<SynOrganizationName> SynOrganizationName::organizationNameWithString(
    const std::optional<std::string>& name)
{
    auto result = object();
    result->setStringValue(name);
    return result;
}

std::optional<std::string> SynOrganization::orgTitle() const
{
    return partText<SynOrgTitle>(*this);
}

std::optional<std::string> SynOrganization::orgSymbol() const
{
    return partText<SynOrgSymbol>(*this);
}

std::optional<std::string> SynOrganization::orgJobDescription() const
{
    return partText<SynOrgJobDescription>(*this);
}

std::optional<std::string> SynOrganization::orgDepartment() const
{
    return partText<SynOrgDepartment>(*this);
}

void SynOrganization::setOrgTitle(const std::optional<std::string>& text)
{
    setPartUnlessBlank<SynOrgTitle>(*this, text);
}

void SynOrganization::setOrgSymbol(const std::optional<std::string>& text)
{
    setPartUnlessBlank<SynOrgSymbol>(*this, text);
}

void SynOrganization::setOrgJobDescription(const std::optional<std::string>& text)
{
    setPartUnlessBlank<SynOrgJobDescription>(*this, text);
}

void SynOrganization::setOrgDepartment(const std::optional<std::string>& text)
{
    setPartUnlessBlank<SynOrgDepartment>(*this, text);
}

std::optional<std::string> SynOrganization::orgName() const
{
    return partText<SynOrganizationName>(*this);
}

std::optional<std::string> SynOrganization::orgNameYomi() const
{
    auto part = objectForExtension<SynOrganizationName>();
    return part ? part->yomi() : std::nullopt;
}

std::shared_ptr<SynOrganizationName> SynOrganization::orgNamePartFor(const std::optional<std::string>& value)
{
    auto part = objectForExtension<SynOrganizationName>();
    // Clearing must not create anything, so nullopt on an organisation without the part gives
    // null. An empty string is a present value and does create the part.
    if (!part && value) {
        part = SynOrganizationName::organizationNameWithString(std::nullopt);
        setObjectForExtensionClass(part, SynOrganizationName::staticClass());
    }
    return part;
}

void SynOrganization::setOrgName(const std::optional<std::string>& name)
{
    // The part outlives a cleared name, so a reading set earlier is kept.
    if (auto part = orgNamePartFor(name))
        part->setStringValue(isBlank(name) ? std::nullopt : name);
}

// A reading alone is enough to create the part, so name and reading can be set in either order.
void SynOrganization::setOrgNameYomi(const std::optional<std::string>& yomi)
{
    if (auto part = orgNamePartFor(yomi))
        part->setYomi(yomi);
}

// With nullopt the result has no gd:orgName; with a blank name it has one without text.
std::shared_ptr<SynOrganization> SynOrganization::organizationWithName(const std::optional<std::string>& name)
{
    auto organization = object();
    organization->setOrgName(name);
    return organization;
}
