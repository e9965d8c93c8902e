/*
 * Extends the Media RSS group with the video site's own children and attributes, and adds two
 * searches over the parsed thumbnails and contents. Both return the first match in stored order,
 * or null.
 */
#include "clients/feed/video/SynVideoSiteMediaGroup.h"

#include "clients/feed/SynNamespaces.h"

namespace {

// Names the parent class as well, so the attribute is attached to that element below the group and
// not to the group itself. For example, SynVideoSiteFormatAttribute goes with SynMediaContent.
template<class Attribute, class Parent>
SynChildDeclaration attributeOf()
{
    return {&Attribute::staticClass, true, &Parent::staticClass};
}

}

SYN_DEFINE_CLASS(SynVideoSiteMediaGroup, SynMediaGroup,
    {.ns = SynNamespaces::MediaRSS,
        .localName = "group",
        .children = {synChild<SynVideoSiteAspectRatio>(), synChild<SynVideoSiteDuration>(),
            synChild<SynVideoSitePrivate>(), synChild<SynVideoSiteVideoID>(), synChild<SynVideoSiteUploadedDate>(),
            attributeOf<SynVideoSiteFormatAttribute, SynMediaContent>(),
            attributeOf<SynVideoSiteCountryAttribute, SynMediaRating>(),
            attributeOf<SynVideoSiteTypeAttribute, SynMediaCredit>(),
            attributeOf<SynVideoSiteNameAttribute, SynMediaThumbnail>()}})

std::shared_ptr<SynMediaThumbnail> SynVideoSiteMediaGroup::highQualityThumbnail() const
{
    for (const auto& thumbnail : mediaThumbnails()) {
        // A thumbnail with a time is passed over, even when it comes first.
        if (!thumbnail->time())
            return thumbnail;
    }
    return nullptr;
}

std::shared_ptr<SynMediaContent> SynVideoSiteMediaGroup::mediaContentWithFormatNumber(int32_t format) const
{
    for (const auto& content : mediaContents()) {
        // Content without a yt:format reads as 0, so asking for 0 finds the first such content.
        if (content->videoSiteFormatNumber() == format)
            return content;
    }
    return nullptr;
}
