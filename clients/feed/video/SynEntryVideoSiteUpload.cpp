/*
 * Builds the entry that carries a movie to the video site. Both factories end in the file-handle
 * overload, which sets the namespaces, the group, the MIME type and the slug; the bytes overload
 * adds its data afterwards. A field common to both kinds of upload therefore needs setting in one
 * place.
 */
#include "clients/feed/video/SynEntryVideoSiteUpload.h"

#include "clients/feed/video/SynVideoSiteConstants.h"

SYN_DEFINE_CLASS(SynEntryVideoSiteUpload, SynEntryBase,
    {.children = {synChild<SynVideoSiteMediaGroup>(), synChild<SynVideoSiteAccessControl>(),
         synChild<SynVideoSiteIncomplete>()},
        .defaultServiceVersion = "2.0"})

std::shared_ptr<SynEntryVideoSiteUpload> SynEntryVideoSiteUpload::uploadEntryWithMediaGroup(
    std::shared_ptr<SynVideoSiteMediaGroup> mediaGroup, std::shared_ptr<os::FileHandle> fileHandle,
    const std::optional<std::string>& MIMEType, const std::optional<std::string>& slug)
{
    auto entry = object();
    entry->setNamespaces(SynVideoSiteConstants::videoSiteNamespaces());
    entry->setMediaGroup(std::move(mediaGroup));
    entry->setUploadFileHandle(std::move(fileHandle));
    entry->setUploadMIMEType(MIMEType);
    entry->setUploadSlug(slug);
    return entry;
}

std::shared_ptr<SynEntryVideoSiteUpload> SynEntryVideoSiteUpload::uploadEntryWithMediaGroup(
    std::shared_ptr<SynVideoSiteMediaGroup> mediaGroup, std::shared_ptr<const os::Bytes> data,
    const std::optional<std::string>& MIMEType, const std::optional<std::string>& slug)
{
    // The empty pointer is typed because a bare nullptr would fit both overloads and be ambiguous.
    auto entry = uploadEntryWithMediaGroup(std::move(mediaGroup), std::shared_ptr<os::FileHandle>(), MIMEType, slug);
    entry->setUploadData(std::move(data));
    return entry;
}
