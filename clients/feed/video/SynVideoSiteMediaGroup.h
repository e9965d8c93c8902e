#pragma once

#include "clients/feed/video/SynMediaElements.h"

// The video site's media:group: the Media RSS children and five of the
// video site's own; below it, media:content, media:rating, media:credit and
// media:thumbnail are read with their yt: attributes.
class SynVideoSiteMediaGroup : public SynMediaGroup {
    SYN_CLASS(SynVideoSiteMediaGroup)
public:
    SYN_CHILD_STRING(SynVideoSiteAspectRatio, aspectRatio, setAspectRatio)
    // nullopt without yt:duration; 0 when its "seconds" is no integer.
    SYN_CHILD_NUMBER(SynVideoSiteDuration, duration, setDuration)
    SYN_CHILD_FLAG(SynVideoSitePrivate, isPrivate, setIsPrivate)
    SYN_CHILD_STRING(SynVideoSiteVideoID, videoID, setVideoID)
    SYN_CHILD_DATE(SynVideoSiteUploadedDate, uploadedDate, setUploadedDate)

    // The first thumbnail without a time; null when none.
    std::shared_ptr<SynMediaThumbnail> highQualityThumbnail() const;
    // The first content whose yt:format is `format` (0: the first without
    // one); null when none.
    std::shared_ptr<SynMediaContent> mediaContentWithFormatNumber(int32_t format) const;
};
