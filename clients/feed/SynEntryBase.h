#pragma once

#include "clients/feed/SynAtomElements.h"
#include "clients/feed/SynAtomPubControl.h"
#include "clients/feed/SynBatchElements.h"
#include "clients/feed/SynCategory.h"
#include "clients/feed/SynLink.h"
#include "clients/feed/SynNamespaces.h"
#include "clients/feed/SynPropertyElements.h"

#include "os/core/Url.h"
#include "os/data/FileHandle.h"
#include "os/net/InputStream.h"

// In the body of every entry class: its descriptor, the typed factory and
// entry(), a new entry with the base namespaces.
#define SYN_ENTRY_CLASS(Self)                                                                                          \
    SYN_CLASS(Self)                                                                                                    \
    static std::shared_ptr<Self> entry()                                                                               \
    {                                                                                                                  \
        auto made = object();                                                                                          \
        made->setNamespaces(SynEntryBase::baseSynNamespaces());                                                        \
        return made;                                                                                                   \
    }

// The base of every Atom entry class: the children every entry can carry
// (Atom, the common namespace, AtomPub, batch) with typed accessors, the
// named links, and the fields of a media upload, which are no part of the
// XML: they are copied, compared and turned into the upload body, never
// parsed or written.
//
// An entry class with a kind (descriptor: standardKind, and
// registersKind to be chosen by the registry) starts with its kind
// category and kind attribute when built in code.
class SynEntryBase : public SynObject {
    SYN_ENTRY_CLASS(SynEntryBase)
public:
    // "" = Atom, "gd" = the common namespace, "app" = AtomPub.
    static SynStringDictionary baseSynNamespaces();
    // "batch" = the batch namespace.
    static SynStringDictionary batchNamespaces();
    // Adds the class's kind category and kind attribute to a new entry or
    // feed built in code.
    static void addKindMarks(SynObject& object);

    void init() override;
    std::shared_ptr<SynXMLElement> XMLElement() const override;

    SYN_CHILD_STRING(SynResourceID, resourceID, setResourceID)
    SYN_CHILD_STRING(SynAtomID, identifier, setIdentifier)
    SYN_CHILD_DATE(SynAtomPublishedDate, publishedDate, setPublishedDate)
    SYN_CHILD_DATE(SynAtomUpdatedDate, updatedDate, setUpdatedDate)
    SYN_CHILD_TEXT(SynAtomTitle, title, setTitle, setTitleWithString)
    SYN_CHILD_TEXT(SynAtomSummary, summary, setSummary, setSummaryWithString)
    SYN_CHILD_TEXT(SynAtomContent, content, setContent, setContentWithString)
    SYN_CHILD_TEXT(SynAtomRights, rightsString, setRightsString, setRightsStringWithString)
    SYN_CHILD_LIST(SynLink, links, setLinks, addLink)
    SYN_CHILD_LIST(SynAtomAuthor, authors, setAuthors, addAuthor)
    SYN_CHILD_LIST(SynAtomContributor, contributors, setContributors, addContributor)
    SYN_CHILD_LIST(SynCategory, categories, setCategories, addCategory)
    void removeCategory(const SynCategory& category)
    {
        removeObjectForExtensionClass(category, SynCategory::staticClass());
    }
    SYN_CHILD_FLAG(SynDeleted, isDeleted, setIsDeleted)
    SYN_CHILD(SynAtomPubControl, atomPubControl, setAtomPubControl)
    SYN_CHILD_DATE(SynAtomPubEditedDate, editedDate, setEditedDate)
    SYN_CHILD(SynBatchOperation, batchOperation, setBatchOperation)
    SYN_CHILD(SynBatchID, batchID, setBatchID)
    void setBatchIDWithString(const std::optional<std::string>& text)
    {
        setBatchID(SynBatchID::batchIDWithString(text));
    }
    SYN_CHILD(SynBatchStatus, batchStatus, setBatchStatus)
    SYN_CHILD(SynBatchInterrupted, batchInterrupted, setBatchInterrupted)
    SYN_ATTRIBUTE_EXTENSION(SynETagAttribute, ETag, setETag)
    SYN_ATTRIBUTE_EXTENSION(SynFieldsAttribute, fieldSelection, setFieldSelection)
    SYN_ATTRIBUTE_EXTENSION(SynKindAttribute, kind, setKind)

    // --- Links ---

    // The first link whose rel and type equal the given ones (nullopt
    // matches any); null when none.
    std::shared_ptr<SynLink> linkWithRelAttributeValue(
        const std::optional<std::string>& rel, const std::optional<std::string>& type = std::nullopt) const;
    // Every link of that rel (a link without rel counts as "alternate").
    std::vector<std::shared_ptr<SynLink>> linksWithRelAttributeValue(const std::string& rel) const;
    std::shared_ptr<SynLink> editLink() const { return linkWithRelAttributeValue("edit"); }
    std::shared_ptr<SynLink> editMediaLink() const { return linkWithRelAttributeValue("edit-media"); }
    std::shared_ptr<SynLink> alternateLink() const { return linkWithRelAttributeValue("alternate"); }
    std::shared_ptr<SynLink> relatedLink() const { return linkWithRelAttributeValue("related"); }
    std::shared_ptr<SynLink> selfLink() const { return linkWithRelAttributeValue("self"); }
    // The "alternate" link of type "text/html".
    std::shared_ptr<SynLink> HTMLLink() const { return linkWithRelAttributeValue("alternate", "text/html"); }
    std::shared_ptr<SynLink> feedLink() const { return linkWithRelAttributeValue(SynNamespaces::commonTerm("#feed")); }
    std::shared_ptr<SynLink> postLink() const { return linkWithRelAttributeValue(SynNamespaces::commonTerm("#post")); }
    std::shared_ptr<SynLink> uploadEditLink() const
    {
        return linkWithRelAttributeValue(SynNamespaces::commonTerm("#resumable-edit-media"));
    }
    // The link to the entry's access-control feed.
    std::shared_ptr<SynLink> ACLLink() const
    {
        return linkWithRelAttributeValue(std::string(SynNamespaces::AccessControl.uri) + "#accessControlList");
    }
    bool canEdit() const { return editLink() != nullptr; }

    // The first category of the kind scheme, or null.
    std::shared_ptr<SynCategory> kindCategory() const;
    std::vector<std::shared_ptr<SynCategory>> categoriesWithScheme(const std::optional<std::string>& scheme) const;

    // --- Upload ---

    // The media bytes (shared, never copied); they win over a file handle.
    const std::shared_ptr<const os::Bytes>& uploadData() const { return m_uploadData; }
    void setUploadData(std::shared_ptr<const os::Bytes> data) { m_uploadData = std::move(data); }
    // A file whose whole content is the media when no bytes are set; read
    // whole each time a body is made.
    const std::shared_ptr<os::FileHandle>& uploadFileHandle() const { return m_uploadFileHandle; }
    void setUploadFileHandle(std::shared_ptr<os::FileHandle> handle) { m_uploadFileHandle = std::move(handle); }
    // Where an interrupted resumable upload goes on.
    const std::optional<os::Url>& uploadLocationURL() const { return m_uploadLocationURL; }
    void setUploadLocationURL(std::optional<os::Url> url) { m_uploadLocationURL = std::move(url); }
    const std::optional<std::string>& uploadMIMEType() const { return m_uploadMIMEType; }
    void setUploadMIMEType(const std::optional<std::string>& type) { m_uploadMIMEType = type; }
    // Kept percent-encoded (bytes below 0x20, above 0x7E and "%"), as the
    // "Slug" header carries it.
    const std::optional<std::string>& uploadSlug() const { return m_uploadSlug; }
    void setUploadSlug(const std::optional<std::string>& slug);
    bool shouldUploadDataOnly() const { return m_shouldUploadDataOnly; }
    void setShouldUploadDataOnly(bool dataOnly) { m_shouldUploadDataOnly = dataOnly; }

    // The headers of a data-only upload: "Content-Type", "MIME-Version",
    // "Slug", stopping at the first missing value.
    SynStringDictionary contentHeaders() const;
    // The media alone (data-only flag, media and MIME type set), or the
    // entry XML and the media as multipart/related; false, outputs
    // untouched, when there is no media or no MIME type.
    bool generateContentInputStream(
        std::shared_ptr<os::InputStream>* stream, uint64_t* length, SynStringDictionary* headers) const override;

    // Also compares the upload data, MIME type, slug and data-only flag
    // (not the file handle or location).
    bool isEqual(const SynExtensionObject& other) const override;
    std::shared_ptr<SynExtensionObject> copy() const override;

private:
    std::shared_ptr<const os::Bytes> media() const;

    std::shared_ptr<const os::Bytes> m_uploadData;
    std::shared_ptr<os::FileHandle> m_uploadFileHandle;
    std::optional<os::Url> m_uploadLocationURL;
    std::optional<std::string> m_uploadMIMEType;
    std::optional<std::string> m_uploadSlug;
    bool m_shouldUploadDataOnly = false;
};
