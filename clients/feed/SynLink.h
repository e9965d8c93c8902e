#pragma once

#include "clients/feed/SynAtomElements.h"

#include "os/core/Url.h"

// atom:link: a relation ("rel", "alternate" when none is written), the
// target and its type, title, language and length; it may carry an
// atom:content child and a gd:etag.
class SynLink : public SynObject {
    SYN_CLASS(SynLink)
public:
    // The "rel" attribute, or "alternate" when it is missing or empty.
    std::string rel() const;
    void setRel(const std::optional<std::string>& rel) { setStringValueForAttribute(rel, "rel"); }
    SYN_STRING_ATTRIBUTE(type, setType, "type")
    SYN_STRING_ATTRIBUTE(href, setHref, "href")
    SYN_STRING_ATTRIBUTE(hrefLang, setHrefLang, "hrefLang")
    SYN_STRING_ATTRIBUTE(title, setTitle, "title")
    SYN_STRING_ATTRIBUTE(titleLang, setTitleLang, "xml:lang")
    SYN_INT_ATTRIBUTE(resourceLength, setResourceLength, "length")
    SYN_ATTRIBUTE_EXTENSION(SynETagAttribute, ETag, setETag)
    SYN_CHILD(SynAtomContent, content, setContent)
    SYN_URL_ATTRIBUTE(URL, "href")

    static std::shared_ptr<SynLink> linkWithRel(const std::optional<std::string>& rel,
        const std::optional<std::string>& type, const std::optional<std::string>& href);
    // The first link whose rel and type equal the given ones (nullopt
    // matches any); null when none.
    static std::shared_ptr<SynLink> linkWithRel(const std::optional<std::string>& rel,
        const std::optional<std::string>& type, const std::vector<std::shared_ptr<SynLink>>& links);
    // The first link whose rel ends with `suffix`.
    static std::shared_ptr<SynLink> linkWithRelAttributeSuffix(
        std::string_view suffix, const std::vector<std::shared_ptr<SynLink>>& links);
    // Each link's rel after its last "#" (the whole rel without one).
    static std::vector<std::string> linkNamesFromLinks(const std::vector<std::shared_ptr<SynLink>>& links);
};
