/*
 * Ties the Media RSS classes to their XML names and converts between attribute or element text and
 * typed values. The tables give each class its element name and the attributes, text or children
 * it takes; the accessors then work on that stored text and keep no parsed copy. Keywords show
 * this best: their changes go from text to list and back to text.
 */
#include "clients/feed/video/SynMediaElements.h"

#include "clients/feed/SynNamespaces.h"
#include "clients/feed/feed_text.h"

#include <algorithm>

using SynNamespaces::MediaRSS;

// Names in the attribute lists are the strings the accessors pass, so the two must stay in step.
// Classes marked with content have a text value besides their attributes. Attributes of the video
// site, such as the format, are not listed, as they are reached through extension classes.
SYN_DEFINE_CLASS(SynMediaContent, SynObject,
    {.ns = MediaRSS,
        .localName = "content",
        .attributes = {"url", "fileSize", "type", "medium", "isDefault", "expression", "bitrate", "framerate",
            "samplingrate", "channels", "duration", "height", "width", "lang"}})
SYN_DEFINE_CLASS(SynMediaCategory, SynObject,
    {.ns = MediaRSS, .localName = "category", .attributes = {"label", "scheme"}, .content = true})
SYN_DEFINE_CLASS(SynMediaCredit, SynObject,
    {.ns = MediaRSS, .localName = "credit", .attributes = {"role", "scheme"}, .content = true})
SYN_DEFINE_CLASS(SynMediaDescription, SynTextConstruct, {.ns = MediaRSS, .localName = "description"})
SYN_DEFINE_CLASS(SynMediaTitle, SynTextConstruct, {.ns = MediaRSS, .localName = "title"})
SYN_DEFINE_CLASS(SynMediaKeywords, SynValueElementConstruct, {.ns = MediaRSS, .localName = "keywords"})
SYN_DEFINE_CLASS(
    SynMediaPlayer, SynObject, {.ns = MediaRSS, .localName = "player", .attributes = {"url", "height", "width"}})
SYN_DEFINE_CLASS(
    SynMediaRating, SynObject, {.ns = MediaRSS, .localName = "rating", .attributes = {"scheme"}, .content = true})
SYN_DEFINE_CLASS(SynMediaRestriction, SynObject,
    {.ns = MediaRSS, .localName = "restriction", .attributes = {"relationship", "type"}, .content = true})
SYN_DEFINE_CLASS(SynMediaThumbnail, SynObject,
    {.ns = MediaRSS, .localName = "thumbnail", .attributes = {"url", "height", "width", "time"}})
SYN_DEFINE_CLASS(SynMediaGroup, SynObject,
    {.ns = MediaRSS,
        .localName = "group",
        .children = {synChild<SynMediaContent>(), synChild<SynMediaCategory>(), synChild<SynMediaCredit>(),
            synChild<SynMediaDescription>(), synChild<SynMediaPlayer>(), synChild<SynMediaRating>(),
            synChild<SynMediaRestriction>(), synChild<SynMediaThumbnail>(), synChild<SynMediaKeywords>(),
            synChild<SynMediaTitle>()}})

// --- media:content ---

std::optional<bool> SynMediaContent::isDefault() const
{
    auto text = stringValueForAttribute("isDefault");
    if (text && feed_text::equalsIgnoringCase(*text, "true"))
        return true;
    return std::nullopt;
}

void SynMediaContent::setIsDefault(std::optional<bool> isDefault)
{
    // False is not stored, so after setting it isDefault() gives nullopt, the same as if it had
    // never been set.
    setStringValueForAttribute(
        isDefault.value_or(false) ? std::optional<std::string>("true") : std::nullopt, "isDefault");
}

int32_t SynMediaContent::videoSiteFormatNumber() const
{
    auto text = attributeValueForExtensionClass(SynVideoSiteFormatAttribute::staticClass());
    // Since a missing attribute also gives 0, a caller cannot tell it from a written "0".
    return feed_text::leadingInteger32(text.value_or("")).value_or(0);
}

void SynMediaContent::setVideoSiteFormatNumber(std::optional<int64_t> format)
{
    setAttributeValueForExtensionClass(
        format ? std::optional(std::to_string(*format)) : std::nullopt, SynVideoSiteFormatAttribute::staticClass());
}

std::shared_ptr<SynMediaContent> SynMediaContent::mediaContentWithURLString(const std::optional<std::string>& url)
{
    auto content = object();
    content->setURLString(url);
    return content;
}

// --- media:keywords ---

std::string SynMediaKeywords::trimString(std::string_view text)
{
    return std::string(feed_text::trimWhitespaceAndNewlines(text));
}

std::vector<std::string> SynMediaKeywords::keywordsFromString(std::string_view text)
{
    std::vector<std::string> keywords;
    size_t start = 0;
    // The bound includes text.size() so that the piece after a trailing comma is visited too;
    // substr accepts that position and gives an empty piece. For "a,,b" start goes 0, 2, 3 and
    // then 5, which is past the size of 4 and ends the loop, leaving a and b.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        size_t end = comma == std::string_view::npos ? text.size() : comma;
        std::string keyword = trimString(text.substr(start, end - start));
        if (!keyword.empty())
            keywords.push_back(std::move(keyword));
        start = end + 1;
    }
    return keywords;
}

std::optional<std::string> SynMediaKeywords::stringFromKeywords(const std::vector<std::string>& keywords)
{
    if (keywords.empty())
        return std::nullopt;
    std::string text = keywords.front();
    // Starting at the second keyword puts separators only between items: a, b and c become "a, b,
    // c".
    for (size_t k = 1; k < keywords.size(); ++k)
        text += ", " + keywords[k];
    return text;
}

std::shared_ptr<SynMediaKeywords> SynMediaKeywords::keywordsWithString(std::string_view text)
{
    // Going through the list normalises the text, so "a,,b" is stored as "a, b".
    return keywordsWithStrings(keywordsFromString(text));
}

std::shared_ptr<SynMediaKeywords> SynMediaKeywords::keywordsWithStrings(const std::vector<std::string>& keywords)
{
    auto element = object();
    element->setKeywords(keywords);
    return element;
}

std::vector<std::string> SynMediaKeywords::keywords() const
{
    // Missing text is treated as empty, which yields one empty piece and so an empty list.
    return keywordsFromString(stringValue().value_or(""));
}

void SynMediaKeywords::setKeywords(const std::vector<std::string>& keywords)
{
    // Keywords are joined as given, without trimming or a check for commas. One that contains a
    // comma, such as "a,b", reads back as two keywords, and an empty one is dropped on reading.
    setStringValue(stringFromKeywords(keywords));
}

void SynMediaKeywords::addKeyword(std::string_view keyword)
{
    std::string trimmed = trimString(keyword);
    if (trimmed.empty())
        return;
    // The comparison is case-sensitive, so "Cat" can be added beside "cat". Adding a new keyword
    // rewrites the whole text in the joined form, whereas both early returns leave the stored text
    // untouched.
    std::vector<std::string> list = keywords();
    if (std::find(list.begin(), list.end(), trimmed) != list.end())
        return;
    list.push_back(std::move(trimmed));
    setKeywords(list);
}

// --- The others ---

std::shared_ptr<SynMediaPlayer> SynMediaPlayer::mediaPlayerWithURLString(const std::optional<std::string>& url)
{
    auto player = object();
    player->setURLString(url);
    return player;
}

std::shared_ptr<SynMediaRestriction> SynMediaRestriction::mediaRestrictionWithString(
    const std::optional<std::string>& text, const std::optional<std::string>& relationship,
    const std::optional<std::string>& type)
{
    auto restriction = object();
    restriction->setStringValue(text);
    restriction->setRelationship(relationship);
    restriction->setType(type);
    return restriction;
}

std::optional<SynNormalPlayTime> SynMediaThumbnail::time() const
{
    auto text = stringValueForAttribute("time");
    // An empty attribute counts as absent, so it never reaches the time parser.
    if (!text || text->empty())
        return std::nullopt;
    return SynNormalPlayTime::normalPlayTimeWithString(*text);
}

void SynMediaThumbnail::setTime(const std::optional<SynNormalPlayTime>& time)
{
    setStringValueForAttribute(time ? std::optional(time->HHMMSSString()) : std::nullopt, "time");
}

// Despite its name this makes a thumbnail element, not a content element; only the URL is set, and
// size and time are left to the caller.
std::shared_ptr<SynMediaThumbnail> SynMediaThumbnail::mediaContentWithURL(const std::optional<std::string>& url)
{
    auto thumbnail = object();
    thumbnail->setURLString(url);
    return thumbnail;
}
