/*
 * Reads, writes, compares and copies link elements that can embed a whole Atom feed or entry. The
 * shared base does this work and asks its derived classes only for the element name to look for.
 * Parsing fills the embedded object after the SynObject state, and writing adds it after whatever
 * SynObject produced. The comments element holds a feed link as a declared child instead.
 */
#include "clients/feed/SynFeedLink.h"

#include "clients/feed/SynNamespaces.h"
#include "clients/feed/SynUtilities.h"

using SynNamespaces::Common;

SYN_DEFINE_CLASS(SynFeedLink, SynObject,
    {.ns = Common, .localName = "feedLink", .attributes = {"href", "rel", "readOnly", "countHint"}})
SYN_DEFINE_CLASS(
    SynEntryLink, SynObject, {.ns = Common, .localName = "entryLink", .attributes = {"href", "readOnly", "rel"}})
SYN_DEFINE_CLASS(SynComment, SynObject,
    {.ns = Common, .localName = "comments", .attributes = {"rel"}, .children = {synChild<SynFeedLink>()}})

void SynEmbeddingLink::initWithXMLElement(const std::shared_ptr<SynXMLElement>& element, SynObject* parent)
{
    SynObject::initWithXMLElement(element, parent);
    // Made once: every parsed link asks.
    static const std::optional<std::string> atomURI{SynNamespaces::Atom.uri};
    m_embedded = objectForChildOfElement(*element, embeddedElementName(), atomURI, nullptr);
}

std::shared_ptr<SynXMLElement> SynEmbeddingLink::XMLElement() const
{
    auto element = SynObject::XMLElement();
    // A link that only refers by "href" has nothing embedded and is written just as SynObject
    // built it.
    if (element && m_embedded)
        addToElementXMLElementForObject(*element, *m_embedded);
    return element;
}

bool SynEmbeddingLink::isEqual(const SynExtensionObject& other) const
{
    // The cast relies on SynObject::isEqual having already turned down objects of another class,
    // so the order of the two operands matters.
    return SynObject::isEqual(other) &&
        isSameOrEqualObject(m_embedded, static_cast<const SynEmbeddingLink&>(other).m_embedded);
}

std::shared_ptr<SynExtensionObject> SynEmbeddingLink::copy() const
{
    auto result = std::static_pointer_cast<SynEmbeddingLink>(copyObject());
    // The embedded object is copied too, because it has one parent: sharing it would let
    // setEmbedded move it from the original link to the copy.
    if (m_embedded)
        result->setEmbedded(std::static_pointer_cast<SynObject>(m_embedded->copy()));
    return result;
}

void SynEmbeddingLink::setEmbedded(std::shared_ptr<SynObject> object)
{
    m_embedded = std::move(object);
    // Null is allowed and leaves the link with nothing embedded.
    if (m_embedded)
        m_embedded->setParent(this);
}

std::shared_ptr<SynFeedLink> SynFeedLink::feedLinkWithHref(const std::optional<std::string>& href, bool isReadOnly)
{
    auto link = object();
    link->setHref(href);
    link->setIsReadOnly(isReadOnly);
    return link;
}

std::shared_ptr<SynEntryLink> SynEntryLink::entryLinkWithHref(const std::optional<std::string>& href, bool isReadOnly)
{
    auto link = object();
    link->setHref(href);
    link->setIsReadOnly(isReadOnly);
    return link;
}

std::shared_ptr<SynComment> SynComment::commentWithFeedLink(std::shared_ptr<SynFeedLink> feedLink)
{
    auto comment = object();
    comment->setFeedLink(std::move(feedLink));
    return comment;
}
