/*
 * Turns an entry's content element into an object and back, letting the "type" attribute choose
 * the form of the body. While parsing, that type decides whether text is declared, an embedded
 * object is built or raw XML children are declared. The embedded object sits in its own member
 * beside what the base class keeps, so writing, comparing and copying each add a step for it after
 * the base class's work.
 */
#include "clients/feed/SynEntryContent.h"

#include "clients/feed/SynUtilities.h"
#include "clients/feed/feed_text.h"

// The type is left out of the base comparison because isEqual applies a looser rule of its own to
// it.
SYN_DEFINE_CLASS(
    SynEntryContent, SynObject, {.attributes = {"type", "xml:lang", "src"}, .ignoredForEquality = {"type"}})

std::optional<std::string> SynEntryContent::stringValue() const
{
    return hasDeclaredContentValue() ? contentStringValue() : std::nullopt;
}

void SynEntryContent::setStringValue(const std::optional<std::string>& value)
{
    // Without the declaration stringValue() would go on returning none after a set.
    addContentValueDeclaration();
    setContentStringValue(value);
}

bool SynEntryContent::isTextType(std::optional<std::string_view> type)
{
    // The slash is part of the prefix, so "text/plain" is text while "textual" is not.
    return !type || *type == "text" || feed_text::startsWith(*type, "text/") || *type == "html" || *type == "xhtml";
}

std::shared_ptr<SynEntryContent> SynEntryContent::contentOf(const SynClass& cls, const std::optional<std::string>& text)
{
    // The cast is unchecked, so cls must describe SynEntryContent or a class derived from it.
    auto content = std::static_pointer_cast<SynEntryContent>(objectOfClass(cls));
    content->setStringValue(text);
    return content;
}

std::shared_ptr<SynEntryContent> SynEntryContent::contentWithSourceURIOf(
    const SynClass& cls, const std::optional<std::string>& source, const std::optional<std::string>& type)
{
    auto content = std::static_pointer_cast<SynEntryContent>(objectOfClass(cls));
    content->setSourceURI(source);
    content->setType(type);
    return content;
}

std::shared_ptr<SynEntryContent> SynEntryContent::contentWithXMLValueOf(
    const SynClass& cls, std::shared_ptr<SynXMLNode> value, const std::optional<std::string>& type)
{
    auto content = std::static_pointer_cast<SynEntryContent>(objectOfClass(cls));
    // The choice by type is made only while parsing, so a factory has to declare the XML children
    // itself.
    content->addChildXMLElementsDeclaration();
    content->setType(type);
    content->addXMLValue(std::move(value));
    return content;
}

// The body follows the type: text, one embedded object, or raw XML.
void SynEntryContent::parseAttributesForElement(const SynXMLElement& element)
{
    // The base call comes first because it reads the attributes that the choice below depends on.
    SynObject::parseAttributesForElement(element);
    const auto kind = attributes().get("type");
    if (isTextType(kind)) {
        addContentValueDeclaration();
        return;
    }
    // A missing type has already returned as text, so kind holds a value from here on. The
    // semicolon belongs to the prefix: a bare "application/atom+xml" builds no embedded object.
    if (feed_text::startsWith(*kind, "application/atom+xml;")) {
        m_childObject = objectForChildOfElement(element, "*", "*", nullptr);
        return;
    }
    if (feed_text::startsWith(*kind, "application/vnd.globe-map.kml+xml"))
        addChildXMLElementsDeclaration();
}

std::shared_ptr<SynXMLElement> SynEntryContent::XMLElement() const
{
    auto element = SynObject::XMLElement();
    if (element && m_childObject)
        addToElementXMLElementForObject(*element, *m_childObject);
    return element;
}

bool SynEntryContent::isEqual(const SynExtensionObject& other) const
{
    if (!SynObject::isEqual(other))
        return false;
    const auto& content = static_cast<const SynEntryContent&>(other);
    auto mine = type();
    auto theirs = content.type();
    // Unequal types still match when both are text: none against "html" passes, "text" against
    // "image/png" fails.
    if (mine != theirs && !(isTextType(mine) && isTextType(theirs)))
        return false;
    return isSameOrEqualObject(m_childObject, content.m_childObject);
}

std::shared_ptr<SynExtensionObject> SynEntryContent::copy() const
{
    auto result = std::static_pointer_cast<SynEntryContent>(copyObject());
    if (m_childObject) {
        // The embedded object is copied too, so the two contents share nothing through it, and the
        // new one is made its parent.
        result->m_childObject = std::static_pointer_cast<SynObject>(m_childObject->copy());
        result->m_childObject->setParent(result.get());
    }
    return result;
}
