#pragma once

#include "clients/feed/syn_accessors.h"

#include "os/core/Url.h"

// What gd:feedLink and gd:entryLink share: one embedded Atom "feed" or
// "entry" element, parsed into the class the registry chooses, parented to
// the link, written back as the link's last child, compared and copied
// with it.
class SynEmbeddingLink : public SynObject {
public:
    void initWithXMLElement(const std::shared_ptr<SynXMLElement>& element, SynObject* parent) override;
    std::shared_ptr<SynXMLElement> XMLElement() const override;
    bool isEqual(const SynExtensionObject& other) const override;
    std::shared_ptr<SynExtensionObject> copy() const override;

protected:
    // "feed" or "entry".
    virtual std::string_view embeddedElementName() const = 0;
    const std::shared_ptr<SynObject>& embedded() const { return m_embedded; }
    void setEmbedded(std::shared_ptr<SynObject> object);

private:
    std::shared_ptr<SynObject> m_embedded;
};

// gd:feedLink: a feed by reference ("href") or embedded.
class SynFeedLink : public SynEmbeddingLink {
    SYN_CLASS(SynFeedLink)
public:
    SYN_STRING_ATTRIBUTE(href, setHref, "href")
    SYN_STRING_ATTRIBUTE(rel, setRel, "rel")
    SYN_BOOL_ATTRIBUTE(isReadOnly, setIsReadOnly, "readOnly", false)
    SYN_INT_ATTRIBUTE(countHint, setCountHint, "countHint")
    SYN_URL_ATTRIBUTE(URL, "href")
    const std::shared_ptr<SynObject>& feed() const { return embedded(); }
    void setFeed(std::shared_ptr<SynObject> feed) { setEmbedded(std::move(feed)); }

    static std::shared_ptr<SynFeedLink> feedLinkWithHref(const std::optional<std::string>& href, bool isReadOnly);

protected:
    std::string_view embeddedElementName() const override { return "feed"; }
};

// gd:entryLink: an entry by reference or embedded.
class SynEntryLink : public SynEmbeddingLink {
    SYN_CLASS(SynEntryLink)
public:
    SYN_STRING_ATTRIBUTE(href, setHref, "href")
    SYN_STRING_ATTRIBUTE(rel, setRel, "rel")
    SYN_BOOL_ATTRIBUTE(isReadOnly, setIsReadOnly, "readOnly", false)
    const std::shared_ptr<SynObject>& entry() const { return embedded(); }
    void setEntry(std::shared_ptr<SynObject> entry) { setEmbedded(std::move(entry)); }

    static std::shared_ptr<SynEntryLink> entryLinkWithHref(const std::optional<std::string>& href, bool isReadOnly);

protected:
    std::string_view embeddedElementName() const override { return "entry"; }
};

// gd:comments: a feed link to the comments of an entry.
class SynComment : public SynObject {
    SYN_CLASS(SynComment)
public:
    SYN_STRING_ATTRIBUTE(rel, setRel, "rel")
    SYN_CHILD(SynFeedLink, feedLink, setFeedLink)
    static std::shared_ptr<SynComment> commentWithFeedLink(std::shared_ptr<SynFeedLink> feedLink);
};
