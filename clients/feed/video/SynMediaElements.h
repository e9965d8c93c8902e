#pragma once

// The Media RSS elements (namespace prefix "media") a video entry or an
// upload carries: the media group and the eleven elements that stand in it.
#include "clients/feed/SynTextConstruct.h"
#include "clients/feed/SynValueConstruct.h"
#include "clients/feed/syn_accessors.h"
#include "clients/feed/video/SynNormalPlayTime.h"
#include "clients/feed/video/SynVideoSiteElements.h"

// An element whose text is its value, as `stringValue`.
#define SYN_MEDIA_TEXT_FACTORY(Self, factory)                                                                          \
    SYN_CONTENT_VALUE(stringValue, setStringValue)                                                                     \
    static std::shared_ptr<Self> factory(const std::optional<std::string>& text)                                       \
    {                                                                                                                  \
        auto made = object();                                                                                          \
        made->setStringValue(text);                                                                                    \
        return made;                                                                                                   \
    }

class SynMediaContent : public SynObject {
    SYN_CLASS(SynMediaContent)
public:
    SYN_STRING_ATTRIBUTE(URLString, setURLString, "url")
    SYN_STRING_ATTRIBUTE(type, setType, "type")
    SYN_STRING_ATTRIBUTE(medium, setMedium, "medium")
    SYN_STRING_ATTRIBUTE(expression, setExpression, "expression")
    SYN_STRING_ATTRIBUTE(lang, setLang, "lang")
    SYN_LONG_ATTRIBUTE(fileSize, setFileSize, "fileSize")
    SYN_DECIMAL_ATTRIBUTE(bitrate, setBitrate, "bitrate")
    SYN_DECIMAL_ATTRIBUTE(framerate, setFramerate, "framerate")
    SYN_DECIMAL_ATTRIBUTE(samplingrate, setSamplingrate, "samplingrate")
    SYN_INT_ATTRIBUTE(channels, setChannels, "channels")
    SYN_INT_ATTRIBUTE(duration, setDuration, "duration")
    SYN_INT_ATTRIBUTE(height, setHeight, "height")
    SYN_INT_ATTRIBUTE(width, setWidth, "width")
    // YES for "true" in any letter case, else nullopt (never NO).
    std::optional<bool> isDefault() const;
    // YES writes "true"; NO or nullopt removes the attribute.
    void setIsDefault(std::optional<bool> isDefault);
    // yt:format as a number: 0 when absent or no integer.
    int32_t videoSiteFormatNumber() const;
    void setVideoSiteFormatNumber(std::optional<int64_t> format);
    static std::shared_ptr<SynMediaContent> mediaContentWithURLString(const std::optional<std::string>& url);
};

class SynMediaCategory : public SynObject {
    SYN_CLASS(SynMediaCategory)
public:
    SYN_STRING_ATTRIBUTE(label, setLabel, "label")
    SYN_STRING_ATTRIBUTE(scheme, setScheme, "scheme")
    SYN_MEDIA_TEXT_FACTORY(SynMediaCategory, mediaCategoryWithString)
};

class SynMediaCredit : public SynObject {
    SYN_CLASS(SynMediaCredit)
public:
    SYN_STRING_ATTRIBUTE(role, setRole, "role")
    SYN_STRING_ATTRIBUTE(scheme, setScheme, "scheme")
    SYN_ATTRIBUTE_EXTENSION(SynVideoSiteTypeAttribute, videoSiteCreditType, setVideoSiteCreditType)
    SYN_MEDIA_TEXT_FACTORY(SynMediaCredit, mediaCreditWithString)
};

SYN_TEXT_CLASS(SynMediaDescription)
SYN_TEXT_CLASS(SynMediaTitle)

// media:keywords: the text is the only store, "a, b, c"; the list is made
// from it on every read (split at commas, trimmed, empty pieces dropped).
class SynMediaKeywords : public SynValueElementConstruct {
    SYN_CLASS(SynMediaKeywords)
public:
    // Empty when no piece is left.
    static std::vector<std::string> keywordsFromString(std::string_view text);
    // nullopt for an empty list, else the keywords joined by ", ".
    static std::optional<std::string> stringFromKeywords(const std::vector<std::string>& keywords);
    static std::string trimString(std::string_view text);
    static std::shared_ptr<SynMediaKeywords> keywordsWithString(std::string_view text);
    static std::shared_ptr<SynMediaKeywords> keywordsWithStrings(const std::vector<std::string>& keywords);

    std::vector<std::string> keywords() const;
    void setKeywords(const std::vector<std::string>& keywords);
    // Trimmed; blanks and keywords already there (exact match) change
    // nothing.
    void addKeyword(std::string_view keyword);
};

class SynMediaPlayer : public SynObject {
    SYN_CLASS(SynMediaPlayer)
public:
    SYN_STRING_ATTRIBUTE(URLString, setURLString, "url")
    SYN_INT_ATTRIBUTE(height, setHeight, "height")
    SYN_INT_ATTRIBUTE(width, setWidth, "width")
    static std::shared_ptr<SynMediaPlayer> mediaPlayerWithURLString(const std::optional<std::string>& url);
};

class SynMediaRating : public SynObject {
    SYN_CLASS(SynMediaRating)
public:
    SYN_STRING_ATTRIBUTE(scheme, setScheme, "scheme")
    SYN_ATTRIBUTE_EXTENSION(SynVideoSiteCountryAttribute, videoSiteCountry, setVideoSiteCountry)
    SYN_MEDIA_TEXT_FACTORY(SynMediaRating, mediaRatingWithString)
};

class SynMediaRestriction : public SynObject {
    SYN_CLASS(SynMediaRestriction)
public:
    SYN_STRING_ATTRIBUTE(relationship, setRelationship, "relationship")
    SYN_STRING_ATTRIBUTE(type, setType, "type")
    SYN_CONTENT_VALUE(stringValue, setStringValue)
    static std::shared_ptr<SynMediaRestriction> mediaRestrictionWithString(const std::optional<std::string>& text,
        const std::optional<std::string>& relationship, const std::optional<std::string>& type);
};

class SynMediaThumbnail : public SynObject {
    SYN_CLASS(SynMediaThumbnail)
public:
    SYN_STRING_ATTRIBUTE(URLString, setURLString, "url")
    SYN_INT_ATTRIBUTE(height, setHeight, "height")
    SYN_INT_ATTRIBUTE(width, setWidth, "width")
    SYN_ATTRIBUTE_EXTENSION(SynVideoSiteNameAttribute, videoSiteName, setVideoSiteName)
    // nullopt when "time" is absent, empty, or out of range.
    std::optional<SynNormalPlayTime> time() const;
    void setTime(const std::optional<SynNormalPlayTime>& time);
    static std::shared_ptr<SynMediaThumbnail> mediaContentWithURL(const std::optional<std::string>& url);
};

// media:group, with its ten children declared for the receiving class, so
// that a subclass (the video site's group) holds them too.
class SynMediaGroup : public SynObject {
    SYN_CLASS(SynMediaGroup)
public:
    template<class Self = SynMediaGroup>
    static std::shared_ptr<Self> mediaGroup()
    {
        return Self::object();
    }
    SYN_CHILD(SynMediaTitle, mediaTitle, setMediaTitle)
    SYN_CHILD(SynMediaDescription, mediaDescription, setMediaDescription)
    SYN_CHILD(SynMediaKeywords, mediaKeywords, setMediaKeywords)
    SYN_CHILD_LIST(SynMediaThumbnail, mediaThumbnails, setMediaThumbnails, addMediaThumbnail)
    SYN_CHILD_LIST(SynMediaRestriction, mediaRestrictions, setMediaRestrictions, addMediaRestriction)
    SYN_CHILD_LIST(SynMediaRating, mediaRatings, setMediaRatings, addMediaRating)
    SYN_CHILD_LIST(SynMediaPlayer, mediaPlayers, setMediaPlayers, addMediaPlayer)
    SYN_CHILD_LIST(SynMediaCredit, mediaCredits, setMediaCredits, addMediaCredit)
    SYN_CHILD_LIST(SynMediaContent, mediaContents, setMediaContents, addMediaContent)
    SYN_CHILD_LIST(SynMediaCategory, mediaCategories, setMediaCategories, addMediaCategory)
};
