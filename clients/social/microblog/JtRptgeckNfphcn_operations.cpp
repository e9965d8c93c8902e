// The REST operations of JtRptgeckNfphcn: one request each, by path,
// parameters, request type code and response kind.

#include "clients/social/microblog/JtRptgeckNfphcn.h"

#include "os/core/percent_escape.h"
#include "os/core/utf16.h"

#include <cctype>

namespace {

// An empty method leaves the request at its default one and keeps _sendRequestWithMethod from
// attaching a body, source pair included.
const std::optional<std::string> Get;
const std::optional<std::string> Post = "POST";

// The suffix goes on last, after a user or id segment: "statuses/show" with id 42 becomes
// "statuses/show/42.xml".
std::string xmlPath(std::string_view stem)
{
    return std::string(stem) + ".xml";
}

// A user name or id as one path segment: "a/b?c" stays a single segment.
std::string userPath(std::string_view stem, const std::string& user)
{
    // The user is escaped before the suffix and the slash are joined on, so "a/b?c" under
    // "blocks/create" gives "blocks/create/a%2Fb%3Fc.xml". An empty name is not caught and gives
    // "blocks/create/.xml".
    return xmlPath(std::string(stem) + "/" + os::addPercentEscapes(user, os::EscapeSet::Unreserved));
}

// Decimal digits need no escaping. Zero is not special here, unlike in paging: it is sent as
// "/0.xml".
std::string idPath(std::string_view stem, uint64_t id)
{
    return xmlPath(std::string(stem) + "/" + std::to_string(id));
}

// Lengths are in UTF-16 units, where a character outside the basic plane counts as two. With a
// limit of 140, 139 letters and one such character make 141 units, and the cut leaves the 139
// letters.
std::string firstUnits(const std::string& text, size_t units)
{
    return os::utf16Length(text) > units ? os::utf16Prefix(text, units) : text;
}

// Since the ids are unsigned, zero alone means "not given"; page and count are signed, so negative
// values are left out as well. paging(5, 0, 2, 0) yields since_id=5 and page=2, in that order.
MicroblogParameters paging(uint64_t sinceID, uint64_t maximumID, int32_t page, int32_t count)
{
    MicroblogParameters parameters;
    if (sinceID)
        parameters.emplace_back("since_id", std::to_string(sinceID));
    if (maximumID)
        parameters.emplace_back("max_id", std::to_string(maximumID));
    if (page > 0)
        parameters.emplace_back("page", std::to_string(page));
    if (count > 0)
        parameters.emplace_back("count", std::to_string(count));
    return parameters;
}

// A page of zero or less gives an empty list, and so a URL without "?".
MicroblogParameters pageOnly(int32_t page)
{
    return paging(0, 0, page, 0);
}

bool isEscape(std::string_view text, size_t at)
{
    // The caller has already found a "%" at `at`. In "%20" the last index, 2, is below the size 3,
    // while the cut-off "%2" fails the test before anything past its end is read. The casts matter
    // because isxdigit is undefined for negative char values.
    return at + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[at + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[at + 2]));
}

// `text` with the characters a URL cannot hold escaped; escapes it already
// holds ("%20") are kept, not escaped a second time.
std::string escapedURLText(std::string_view text)
{
    std::string escaped;
    // `start` marks the first character not yet written. In "a b%20c" the escape is at 3: "a b" is
    // written as "a%20b", "%20" is copied, start becomes 6, and the tail "c" completes
    // "a%20b%20c".
    size_t start = 0;
    for (size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1)) {
        // A stray "%" leaves start alone, so it is handed on for escaping with the text around it.
        // The search resumes one character later, which lets "%%20" still find the escape at 1.
        if (!isEscape(text, at))
            continue;
        escaped += os::addPercentEscapes(text.substr(start, at - start), os::EscapeSet::UrlLegal);
        escaped += text.substr(at, 3);
        start = at + 3;
    }
    // Without any escape, start is still 0 and the whole text goes through here; when the text
    // ends in an escape, the tail is empty.
    return escaped + os::addPercentEscapes(text.substr(start), os::EscapeSet::UrlLegal);
}

}

// Shared by the friendship, notification and block operations. The user travels in the path and
// there are no form pairs, so the POST body holds the source pair alone, or nothing without a
// token.
JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::postForUser(std::string_view stem, const User& user, int32_t requestType)
{
    if (!user)
        return std::nullopt;
    return _sendRequestWithMethod(Post, userPath(stem, *user), {}, std::nullopt, requestType, UserResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::getPublicTimeline()
{
    // The number before the response kind is the request type. It plays no part in building the
    // request; it travels with the connection and is passed to the parser, so it must stay in step
    // with what reads it there.
    return _sendRequestWithMethod(Get, xmlPath("statuses/public_timeline"), {}, std::nullopt, 0, StatusListResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::getFollowedTimelineSinceIDWithMaximumIDStartingAtPageCount(
    uint64_t sinceID, uint64_t maximumID, int32_t page, int32_t count)
{
    return _sendRequestWithMethod(Get, xmlPath("statuses/friends_timeline"), paging(sinceID, maximumID, page, count),
        std::nullopt, 1, StatusListResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::getFollowedTimelineSinceIDStartingAtPageCount(
    uint64_t sinceID, int32_t page, int32_t count)
{
    // The zero maximum makes paging leave max_id out; the other shorter forms below work the same
    // way.
    return getFollowedTimelineSinceIDWithMaximumIDStartingAtPageCount(sinceID, 0, page, count);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::getUserTimelineForSinceIDWithMaximumIDStartingAtPageCount(
    const User& user, uint64_t sinceID, uint64_t maximumID, int32_t page, int32_t count)
{
    // Without a user the path has no user segment, and the request type, 2 instead of 3, keeps the
    // two forms apart.
    std::string path = user ? userPath("statuses/user_timeline", *user) : xmlPath("statuses/user_timeline");
    return _sendRequestWithMethod(
        Get, path, paging(sinceID, maximumID, page, count), std::nullopt, user ? 3 : 2, StatusListResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::getUserTimelineForSinceIDStartingAtPageCount(
    const User& user, uint64_t sinceID, int32_t page, int32_t count)
{
    return getUserTimelineForSinceIDWithMaximumIDStartingAtPageCount(user, sinceID, 0, page, count);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::getUpdate(uint64_t updateID)
{
    return _sendRequestWithMethod(Get, idPath("statuses/show", updateID), {}, std::nullopt, 4, StatusResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::sendUpdateInReplyTo(
    const std::optional<std::string>& status, uint64_t replyID)
{
    // Only a missing status is refused; an empty one is sent as "status=".
    if (!status)
        return std::nullopt;
    // The cut comes before escaping, so the limit counts the text itself: 140 letters "é" pass
    // whole although they escape to 840 characters.
    MicroblogParameters parameters{{"status", firstUnits(*status, UpdateLength)}};
    if (replyID)
        parameters.emplace_back("in_reply_to_status_id", std::to_string(replyID));
    // The same pairs go into both the query and the form body. For "hi" in reply to 7 the body is
    // "status=hi&in_reply_to_status_id=7", to which postBody adds the source pair.
    return _sendRequestWithMethod(Post, xmlPath("statuses/update"), parameters,
        _queryStringWithBase(std::nullopt, parameters, false), 5, StatusResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::sendUpdate(const std::optional<std::string>& status)
{
    return sendUpdateInReplyTo(status, 0);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::deleteUpdate(uint64_t updateID)
{
    return _sendRequestWithMethod(Post, idPath("statuses/destroy", updateID), {}, std::nullopt, 6, StatusResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::getRepliesSinceIDWithMaximumIDStartingAtPageCount(
    uint64_t sinceID, uint64_t maximumID, int32_t page, int32_t count)
{
    return _sendRequestWithMethod(
        Get, xmlPath("statuses/replies"), paging(sinceID, maximumID, page, count), std::nullopt, 7, StatusListResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::getRepliesSinceIDStartingAtPageCount(
    uint64_t sinceID, int32_t page, int32_t count)
{
    return getRepliesSinceIDWithMaximumIDStartingAtPageCount(sinceID, 0, page, count);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::getRepliesStartingAtPage(int32_t page)
{
    // Page 2 passes through both longer forms and ends as "statuses/replies.xml?page=2".
    return getRepliesSinceIDStartingAtPageCount(0, page, 0);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::getFeaturedUsers()
{
    return _sendRequestWithMethod(Get, xmlPath("statuses/featured"), {}, std::nullopt, 8, UserListResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::getRecentlyUpdatedFriendsFor(const User& user, int32_t page)
{
    std::string path = user ? userPath("statuses/friends", *user) : xmlPath("statuses/friends");
    // The type tells the forms apart: 10 with a user in the path, 9 without.
    return _sendRequestWithMethod(Get, path, pageOnly(page), std::nullopt, user ? 10 : 9, UserListResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::getFollowersIncludingCurrentStatus(bool includeCurrentStatus)
{
    MicroblogParameters parameters;
    // The sense is reversed: asking for the current status adds nothing, and declining it adds
    // "lite=true".
    if (!includeCurrentStatus)
        parameters.emplace_back("lite", "true");
    return _sendRequestWithMethod(Get, xmlPath("statuses/followers"), parameters, std::nullopt, 11, UserListResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::getUserInformationFor(const User& user)
{
    if (!user)
        return std::nullopt;
    return _sendRequestWithMethod(Get, userPath("users/show", *user), {}, std::nullopt, 12, UserResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::getUserInformationForEmail(const std::optional<std::string>& email)
{
    if (!email)
        return std::nullopt;
    // Unlike the lookup by name, the value goes into the query, where "@" is escaped to "%40".
    // Both lookups share request type 12.
    return _sendRequestWithMethod(Get, xmlPath("users/show"), {{"email", *email}}, std::nullopt, 12, UserResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::getDirectMessagesSinceIDWithMaximumIDStartingAtPageCount(
    uint64_t sinceID, uint64_t maximumID, int32_t page, int32_t count)
{
    return _sendRequestWithMethod(Get, xmlPath("direct_messages"), paging(sinceID, maximumID, page, count),
        std::nullopt, 13, DirectMessageListResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::getDirectMessagesSinceIDStartingAtPage(uint64_t sinceID, int32_t page)
{
    // The zeros leave out max_id and count, so this form sets no page size.
    return getDirectMessagesSinceIDWithMaximumIDStartingAtPageCount(sinceID, 0, page, 0);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::getSentDirectMessagesSinceIDWithMaximumIDStartingAtPageCount(
    uint64_t sinceID, uint64_t maximumID, int32_t page, int32_t count)
{
    return _sendRequestWithMethod(Get, xmlPath("direct_messages/sent"), paging(sinceID, maximumID, page, count),
        std::nullopt, 14, DirectMessageListResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::getSentDirectMessagesSinceIDStartingAtPage(uint64_t sinceID, int32_t page)
{
    return getSentDirectMessagesSinceIDWithMaximumIDStartingAtPageCount(sinceID, 0, page, 0);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::sendDirectMessage(
    const std::optional<std::string>& message, const User& user)
{
    if (!message || !user)
        return std::nullopt;
    // Only the text is cut; the user is sent whole, as a parameter and not as a path segment, so
    // it gets the query value's escaping.
    MicroblogParameters parameters{{"text", firstUnits(*message, UpdateLength)}, {"user", *user}};
    return _sendRequestWithMethod(Post, xmlPath("direct_messages/new"), parameters,
        _queryStringWithBase(std::nullopt, parameters, false), 15, DirectMessageResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::deleteDirectMessage(uint64_t updateID)
{
    return _sendRequestWithMethod(
        Post, idPath("direct_messages/destroy", updateID), {}, std::nullopt, 16, DirectMessageResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::enableUpdatesFor(const User& user)
{
    return postForUser("friendships/create", user, 17);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::disableUpdatesFor(const User& user)
{
    return postForUser("friendships/destroy", user, 18);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::isUser(const User& user, const User& followedUser)
{
    if (!user || !followedUser)
        return std::nullopt;
    // The first argument becomes user_a and the second user_b, so swapping them makes a different
    // request. The answer comes through miscInfoReceived.
    return _sendRequestWithMethod(Get, xmlPath("friendships/exists"), {{"user_a", *user}, {"user_b", *followedUser}},
        std::nullopt, 19, MiscResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::checkUserCredentials()
{
    // Type 20 is also used by endUserSession, getDowntimeSchedule and testService, so it does not
    // identify an operation by itself.
    return _sendRequestWithMethod(Get, xmlPath("account/verify_credentials"), {}, std::nullopt, 20, UserResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::endUserSession()
{
    // The path has no ".xml", and the no-body kind ends the connection at the response head: the
    // delegate gets requestSucceeded and connectionFinished, but no records.
    return _sendRequestWithMethod(Get, "account/end_session", {}, std::nullopt, 20, NoBodyResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::setLocation(const std::optional<std::string>& location)
{
    if (!location)
        return std::nullopt;
    // Cut to 30 units, then sent in both query and body like a status update.
    MicroblogParameters parameters{{"location", firstUnits(*location, LocationLength)}};
    return _sendRequestWithMethod(Post, xmlPath("account/update_location"), parameters,
        _queryStringWithBase(std::nullopt, parameters, false), 21, UserResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::setNotificationsDeliveryMethod(const std::optional<std::string>& method)
{
    std::string device = method && !method->empty() ? *method : "none";
    // The device goes into the query alone; with no body given, the form holds just the source
    // pair.
    return _sendRequestWithMethod(
        Post, xmlPath("account/update_delivery_device"), {{"device", device}}, std::nullopt, 22, UserResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::getRateLimitStatus()
{
    return _sendRequestWithMethod(Get, xmlPath("account/rate_limit_status"), {}, std::nullopt, 23, MiscResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::getFavoriteUpdatesFor(const User& user, int32_t page)
{
    std::string path = user ? userPath("favorites", *user) : xmlPath("favorites");
    // Favorites are statuses, so they arrive through statusesReceived; type 25 means a named user,
    // 24 none.
    return _sendRequestWithMethod(Get, path, pageOnly(page), std::nullopt, user ? 25 : 24, StatusListResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::markUpdate(uint64_t updateID, bool favorite)
{
    // The flag picks path and request type together, create with 26 and destroy with 27; the two
    // choices must stay paired.
    std::string path = idPath(favorite ? "favorites/create" : "favorites/destroy", updateID);
    return _sendRequestWithMethod(Post, path, {}, std::nullopt, favorite ? 26 : 27, StatusResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::enableNotificationsFor(const User& user)
{
    return postForUser("notifications/follow", user, 28);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::disableNotificationsFor(const User& user)
{
    return postForUser("notifications/leave", user, 29);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::block(const User& user)
{
    return postForUser("blocks/create", user, 30);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::unblock(const User& user)
{
    return postForUser("blocks/destroy", user, 31);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::getDowntimeSchedule()
{
    return _sendRequestWithMethod(Get, xmlPath("help/downtime_schedule"), {}, std::nullopt, 20, MiscResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::testService()
{
    return _sendRequestWithMethod(Get, xmlPath("help/test"), {}, std::nullopt, 20, MiscResponse);
}

JtRptgeckNfphcn::Identifier JtRptgeckNfphcn::getImageAtURL(const std::string& URL)
{
    std::optional<os::Url> url = os::Url::parse(escapedURLText(URL));
    if (!url)
        return std::nullopt;
    // Calls startConnection directly because _sendRequestWithMethod would put the API host in
    // front of the address. The connection is still in the table, so it can be closed by
    // identifier and obeys the response length limit.
    return startConnection(os::UrlRequest(std::move(*url), TimeoutInterval), 32, ImageResponse);
}
