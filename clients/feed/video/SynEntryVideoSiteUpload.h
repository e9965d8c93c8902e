#pragma once

#include "clients/feed/SynEntryBase.h"
#include "clients/feed/video/SynVideoSiteMediaGroup.h"

// The entry a movie is uploaded with: a media group (title, description,
// category, keywords, private flag), access controls and the incomplete
// flag in the XML; the movie's bytes or file, MIME type and file name in
// the entry base's upload fields. It has no kind and is never chosen by
// the registry: the answer to an upload is a video entry.
class SynEntryVideoSiteUpload : public SynEntryBase {
    SYN_CLASS(SynEntryVideoSiteUpload)
public:
    // A new entry with the video site's namespaces, the group and the
    // upload fields.
    static std::shared_ptr<SynEntryVideoSiteUpload> uploadEntryWithMediaGroup(
        std::shared_ptr<SynVideoSiteMediaGroup> mediaGroup, std::shared_ptr<os::FileHandle> fileHandle,
        const std::optional<std::string>& MIMEType, const std::optional<std::string>& slug);
    static std::shared_ptr<SynEntryVideoSiteUpload> uploadEntryWithMediaGroup(
        std::shared_ptr<SynVideoSiteMediaGroup> mediaGroup, std::shared_ptr<const os::Bytes> data,
        const std::optional<std::string>& MIMEType, const std::optional<std::string>& slug);

    SYN_CHILD(SynVideoSiteMediaGroup, mediaGroup, setMediaGroup)
    SYN_CHILD_FLAG(SynVideoSiteIncomplete, isIncomplete, setIsIncomplete)
    SYN_CHILD_LIST(SynVideoSiteAccessControl, accessControls, setAccessControls, addAccessControl)
};
