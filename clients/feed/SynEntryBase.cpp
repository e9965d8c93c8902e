/*
 * Gives Atom entries their child descriptor, kind marks, link and category lookups and the body of
 * a media upload. The upload fields sit outside the XML: setters fill them, media() picks the
 * bytes or the file, and generateContentInputStream() sends that media alone or behind the entry's
 * XML. Because the descriptor does not cover these fields, copy() and isEqual() name them one by
 * one, and a new upload field has to be considered in both.
 */
#include "clients/feed/SynEntryBase.h"

#include "clients/feed/HtkMIMEDocument.h"
#include "clients/feed/SynNamespaces.h"
#include "clients/feed/SynUtilities.h"

#include "os/core/log.h"

SYN_DEFINE_CLASS(SynEntryBase, SynObject,
    {.children = {synChild<SynResourceID>(), synChild<SynAtomID>(), synChild<SynAtomPublishedDate>(),
         synChild<SynAtomUpdatedDate>(), synChild<SynAtomTitle>(), synChild<SynAtomSummary>(),
         synChild<SynAtomContent>(), synChild<SynAtomRights>(), synChild<SynLink>(), synChild<SynAtomAuthor>(),
         synChild<SynAtomContributor>(), synChild<SynCategory>(), synChild<SynDeleted>(), synChild<SynAtomPubControl>(),
         synChild<SynAtomPubEditedDate>(), synChild<SynBatchOperation>(), synChild<SynBatchID>(),
         synChild<SynBatchStatus>(), synChild<SynBatchInterrupted>(), synAttributeChild<SynETagAttribute>(),
         synAttributeChild<SynFieldsAttribute>(), synAttributeChild<SynKindAttribute>()}})

namespace {

std::shared_ptr<const os::Bytes> utf8Bytes(const std::string& text)
{
    return std::make_shared<const os::Bytes>(text.begin(), text.end());
}

// Two null pointers are equal, one null is not; shared buffers, as after copy(), match by pointer
// without comparing their bytes.
bool isSameOrEqualBytes(const std::shared_ptr<const os::Bytes>& a, const std::shared_ptr<const os::Bytes>& b)
{
    return a == b || (a && b && *a == *b);
}

// The whole file from its start; null when it cannot be read.
std::shared_ptr<const os::Bytes> wholeFile(os::FileHandle& handle)
{
    os::Error error;
    // The end offset is the file's size, so the handle must go back to 0 before the read. The
    // caller's handle is moved by this, whatever its offset was before.
    std::optional<uint64_t> size = handle.seekToEndOfFile(&error);
    if (!size || !handle.seekToFileOffset(0, &error)) {
        os::logText("Upload file unreadable, nothing to upload: " + error.description());
        return nullptr;
    }
    auto data = handle.readData(*size, &error);
    if (!data) {
        os::logText("Upload file unreadable, nothing to upload: " + error.description());
        return nullptr;
    }
    return std::make_shared<const os::Bytes>(std::move(*data));
}

}

SynStringDictionary SynEntryBase::baseSynNamespaces()
{
    return SynStringDictionary{{"", std::string(SynNamespaces::Atom.uri)},
        {std::string(SynNamespaces::Common.prefix), std::string(SynNamespaces::Common.uri)},
        {std::string(SynNamespaces::AtomPub.prefix), std::string(SynNamespaces::AtomPub.uri)}};
}

SynStringDictionary SynEntryBase::batchNamespaces()
{
    return SynStringDictionary{{std::string(SynNamespaces::Batch.prefix), std::string(SynNamespaces::Batch.uri)}};
}

// Takes a SynObject because feeds are marked too. A class without a standard kind or kind
// attribute value, such as plain SynEntryBase, gets no mark.
void SynEntryBase::addKindMarks(SynObject& object)
{
    const SynClass& cls = object.synClass();
    if (auto kind = cls.standardKind())
        object.addObjectForExtensionClass(
            SynCategory::categoryWithScheme(SynNamespaces::KindScheme, *kind), SynCategory::staticClass());
    if (auto value = cls.standardKindAttributeValue())
        object.setAttributeValueForExtensionClass(*value, SynKindAttribute::staticClass());
}

void SynEntryBase::init()
{
    SynObject::init();
    addKindMarks(*this);
}

std::shared_ptr<SynXMLElement> SynEntryBase::XMLElement() const
{
    return XMLElementWithExtensionsAndDefaultName("entry");
}

// --- Links and categories ---

std::shared_ptr<SynLink> SynEntryBase::linkWithRelAttributeValue(
    const std::optional<std::string>& rel, const std::optional<std::string>& type) const
{
    return SynLink::linkWithRel(rel, type, links());
}

std::vector<std::shared_ptr<SynLink>> SynEntryBase::linksWithRelAttributeValue(const std::string& rel) const
{
    return SynUtilities::objectsFromArray(links(), std::optional(rel), [](const SynLink& link) { return link.rel(); });
}

std::shared_ptr<SynCategory> SynEntryBase::kindCategory() const
{
    return SynUtilities::firstObjectFromArray(categories(), std::optional(SynNamespaces::KindScheme),
        [](const SynCategory& category) { return category.scheme(); });
}

std::vector<std::shared_ptr<SynCategory>> SynEntryBase::categoriesWithScheme(
    const std::optional<std::string>& scheme) const
{
    return SynCategory::categoriesWithScheme(scheme, categories());
}

// --- Upload ---

void SynEntryBase::setUploadSlug(const std::optional<std::string>& slug)
{
    // Encodes on the way in, so passing an already encoded slug encodes its "%" again: "%25" would
    // become "%2525". Code that has the stored form must assign the field directly, as copy()
    // does.
    m_uploadSlug = slug ? std::optional(SynUtilities::stringByPercentEncodingUTF8ForString(*slug)) : std::nullopt;
}

SynStringDictionary SynEntryBase::contentHeaders() const
{
    SynStringDictionary headers;
    // Without a MIME type the result is empty, even when a slug is set.
    if (!m_uploadMIMEType)
        return headers;
    headers.set("Content-Type", *m_uploadMIMEType);
    headers.set("MIME-Version", "1.0");
    if (m_uploadSlug)
        headers.set("Slug", *m_uploadSlug);
    return headers;
}

std::shared_ptr<const os::Bytes> SynEntryBase::media() const
{
    // Tests the pointer, not the size: an empty buffer still wins over the file handle and then
    // counts as no media.
    if (m_uploadData)
        return m_uploadData;
    if (m_uploadFileHandle)
        return wholeFile(*m_uploadFileHandle);
    return nullptr;
}

bool SynEntryBase::generateContentInputStream(
    std::shared_ptr<os::InputStream>* stream, uint64_t* length, SynStringDictionary* headers) const
{
    std::shared_ptr<const os::Bytes> bytes = media();
    bool hasMedia = bytes && !bytes->empty();
    bool hasType = m_uploadMIMEType && !m_uploadMIMEType->empty();
    // Decided before any output is written, which is what lets a false result leave the caller's
    // values untouched.
    if (!hasMedia || !hasType)
        return SynObject::generateContentInputStream(stream, length, headers);
    if (m_shouldUploadDataOnly) {
        if (stream)
            *stream = std::make_shared<os::DataInputStream>(bytes);
        if (length)
            *length = bytes->size();
        if (headers)
            *headers = contentHeaders();
        return true;
    }
    // The entry's XML goes in as the first part and the media as the second.
    HtkMIMEDocument document;
    document.addPartWithHeaders(
        {{"Content-Type", "application/atom+xml; charset=UTF-8"}}, utf8Bytes(XMLElement()->XMLString().value_or("")));
    document.addPartWithHeaders({{"Content-Type", *m_uploadMIMEType}, {"Content-Transfer-Encoding", "binary"}}, bytes);
    // A local of the concrete type is needed because a pointer to a derived shared_ptr does not
    // convert to a pointer to a base one. The boundary is known only after this call, so the
    // headers are built afterwards.
    std::shared_ptr<HtkGatherInputStream> gathered;
    std::string boundary;
    document.generateInputStream(&gathered, length, &boundary);
    if (stream)
        *stream = gathered;
    if (headers) {
        // Replaces the caller's dictionary instead of merging into it. The outer type names the
        // multipart wrapper; the media's own type stands in its part.
        SynStringDictionary multipart{
            {"Content-Type", "multipart/related; boundary=\"" + boundary + "\""}, {"MIME-Version", "1.0"}};
        if (m_uploadSlug)
            multipart.set("Slug", *m_uploadSlug);
        *headers = multipart;
    }
    return true;
}

// --- Equality and copies ---

bool SynEntryBase::isEqual(const SynExtensionObject& other) const
{
    if (this == &other)
        return true;
    // The class check must come first: it is what makes the static_cast below valid.
    if (!other.isKindOfClass(SynEntryBase::staticClass()) || !SynObject::isEqual(other))
        return false;
    const auto& entry = static_cast<const SynEntryBase&>(other);
    return isSameOrEqualBytes(m_uploadData, entry.m_uploadData) && m_uploadMIMEType == entry.m_uploadMIMEType &&
        m_uploadSlug == entry.m_uploadSlug && m_shouldUploadDataOnly == entry.m_shouldUploadDataOnly;
}

std::shared_ptr<SynExtensionObject> SynEntryBase::copy() const
{
    auto result = std::static_pointer_cast<SynEntryBase>(copyObject());
    result->m_uploadData = m_uploadData;
    // Copy and original share one handle and its offset; wholeFile() seeks to the start on each
    // read, so neither depends on where the other left it.
    result->m_uploadFileHandle = m_uploadFileHandle;
    result->m_uploadLocationURL = m_uploadLocationURL;
    result->m_uploadMIMEType = m_uploadMIMEType;
    result->m_uploadSlug = m_uploadSlug;
    result->m_shouldUploadDataOnly = m_shouldUploadDataOnly;
    return result;
}
