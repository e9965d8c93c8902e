#pragma once

#include "clients/feed/SynEntryBase.h"

// In the body of every feed class: its descriptor, the typed factory and
// feedWithXMLData, a feed of the class parsed from bytes.
#define SYN_FEED_CLASS(Self)                                                                                           \
    SYN_CLASS(Self)                                                                                                    \
    static std::shared_ptr<Self> feedWithXMLData(std::string_view bytes)                                               \
    {                                                                                                                  \
        return std::static_pointer_cast<Self>(SynFeedBase::feedOfClassWithXMLData(staticClass(), bytes));              \
    }

// The base of every Atom feed class: the feed's children (Atom, AtomPub,
// batch operation, OpenSearch paging counts) with typed accessors, its
// generator and its entries, each entry made of the class the registry or
// the feed class names and parented to the feed.
//
// An entry belongs to one feed: adding an entry whose parent is another
// object is refused (and reported); entries move between feeds by copy, or
// by clearing their parent first. A feed parsed from bytes keeps the parsed
// document, and entries keep what they were parsed from, so an entry moved
// out of a feed stays valid after that feed is gone.
class SynFeedBase : public SynObject {
    SYN_FEED_CLASS(SynFeedBase)
public:
    using Entries = std::vector<std::shared_ptr<SynEntryBase>>;

    // The feed of class `cls` parsed from the bytes; null when they are no
    // XML document.
    static std::shared_ptr<SynFeedBase> feedOfClassWithXMLData(const SynClass& cls, std::string_view bytes);

    void init() override;
    void initWithXMLElement(const std::shared_ptr<SynXMLElement>& element, SynObject* parent) override;
    std::shared_ptr<SynXMLElement> XMLElement() const override;

    SYN_CHILD_STRING(SynResourceID, resourceID, setResourceID)
    SYN_CHILD_STRING(SynAtomID, identifier, setIdentifier)
    SYN_CHILD_TEXT(SynAtomTitle, title, setTitle, setTitleWithString)
    SYN_CHILD_TEXT(SynAtomSubtitle, subtitle, setSubtitle, setSubtitleWithString)
    SYN_CHILD_TEXT(SynAtomRights, rights, setRights, setRightsWithString)
    SYN_CHILD_STRING(SynAtomIcon, icon, setIcon)
    SYN_CHILD_STRING(SynAtomLogo, logo, setLogo)
    SYN_CHILD_LIST(SynLink, links, setLinks, addLink)
    void removeLink(const SynLink& link) { removeObjectForExtensionClass(link, SynLink::staticClass()); }
    SYN_CHILD_LIST(SynAtomAuthor, authors, setAuthors, addAuthor)
    SYN_CHILD_LIST(SynAtomContributor, contributors, setContributors, addContributor)
    SYN_CHILD_LIST(SynCategory, categories, setCategories, addCategory)
    void removeCategory(const SynCategory& category)
    {
        removeObjectForExtensionClass(category, SynCategory::staticClass());
    }
    SYN_CHILD_DATE(SynAtomUpdatedDate, updatedDate, setUpdatedDate)
    SYN_CHILD(SynAtomPubControl, atomPubControl, setAtomPubControl)
    SYN_CHILD(SynBatchOperation, batchOperation, setBatchOperation)
    SYN_CHILD_NUMBER(SynOpenSearchTotalResults, totalResults, setTotalResults)
    SYN_CHILD_NUMBER(SynOpenSearchStartIndex, startIndex, setStartIndex)
    SYN_CHILD_NUMBER(SynOpenSearchItemsPerPage, itemsPerPage, setItemsPerPage)
    SYN_ATTRIBUTE_EXTENSION(SynETagAttribute, ETag, setETag)
    SYN_ATTRIBUTE_EXTENSION(SynFieldsAttribute, fieldSelection, setFieldSelection)
    SYN_ATTRIBUTE_EXTENSION(SynKindAttribute, kind, setKind)

    // The generator is kept as a copy; it takes no part in equality.
    const std::shared_ptr<SynGenerator>& generator() const { return m_generator; }
    void setGenerator(const std::shared_ptr<SynGenerator>& generator);

    // --- Entries ---

    // The class of every entry of a parsed feed; null lets the registry
    // choose per entry.
    virtual const SynClass* classForEntries() const { return nullptr; }
    // Empty when the feed has none.
    const Entries& entries() const { return m_entries; }
    // Takes the entries themselves and becomes their parent. Entries whose
    // parent is another object are reported and left out.
    void setEntries(const Entries& entries);
    // Copies of the entries, parented to the feed.
    void setEntriesWithEntries(const Entries& entries);
    // The entry itself; refused (and reported) when its parent is another
    // object.
    void addEntry(std::shared_ptr<SynEntryBase> entry);
    void addEntryWithEntry(const SynEntryBase& entry);
    std::shared_ptr<SynEntryBase> entryAtIndex(size_t index) const;
    std::shared_ptr<SynEntryBase> firstEntry() const { return entryAtIndex(0); }
    std::shared_ptr<SynEntryBase> entryForIdentifier(const std::string& identifier) const;
    // Every entry whose kind category has that term.
    Entries entriesWithCategoryKind(const std::string& term) const;
    Entries::const_iterator begin() const { return m_entries.begin(); }
    Entries::const_iterator end() const { return m_entries.end(); }

    // --- Links ---

    std::shared_ptr<SynLink> linkWithRelAttributeValue(const std::optional<std::string>& rel) const;
    std::shared_ptr<SynLink> nextLink() const { return linkWithRelAttributeValue("next"); }
    std::shared_ptr<SynLink> previousLink() const { return linkWithRelAttributeValue("previous"); }
    std::shared_ptr<SynLink> selfLink() const { return linkWithRelAttributeValue("self"); }
    std::shared_ptr<SynLink> relatedLink() const { return linkWithRelAttributeValue("related"); }
    std::shared_ptr<SynLink> alternateLink() const { return linkWithRelAttributeValue("alternate"); }
    std::shared_ptr<SynLink> feedLink() const { return linkWithRelAttributeValue(SynNamespaces::commonTerm("#feed")); }
    std::shared_ptr<SynLink> postLink() const { return linkWithRelAttributeValue(SynNamespaces::commonTerm("#post")); }
    std::shared_ptr<SynLink> batchLink() const
    {
        return linkWithRelAttributeValue(SynNamespaces::commonTerm("#batch"));
    }
    std::shared_ptr<SynLink> uploadLink() const
    {
        return linkWithRelAttributeValue(SynNamespaces::commonTerm("#resumable-create-media"));
    }
    bool canPost() const { return postLink() != nullptr; }

    // Also compares the entries (not the generator).
    bool isEqual(const SynExtensionObject& other) const override;
    // Copies of the generator and of every entry, parented to the copy.
    std::shared_ptr<SynExtensionObject> copy() const override;

protected:
    // Run while a feed element is read, after the generator and before the
    // entries.
    virtual void initFeedWithXMLElement(const SynXMLElement&) { }

private:
    bool acceptsEntry(const SynEntryBase& entry, const char* function) const;

    std::shared_ptr<SynGenerator> m_generator;
    Entries m_entries;
};
