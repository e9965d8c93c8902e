/*
 * Breaks "mailto:" and "sms:" URLs into the fields a composer needs. Both entry points cut off the
 * scheme by its length alone, without checking it, so the caller must already know which kind of
 * URL it has. The rest is split into address and query, and the recipient lists are then split at
 * commas.
 */
#include "clients/ads/adk_message_urls.h"

#include "clients/ads/AdkNetworkUtilities.h"

#include <algorithm>

namespace adk {

namespace {

struct AddressAndQuery {
    std::string address;
    os::Dictionary query;
};

// The text after the scheme's `prefixLength` characters, split at the
// first "?" into the address and the query (keys in lower case).
AddressAndQuery splitAddress(std::string_view urlText, size_t prefixLength)
{
    // substr throws when the start lies past the end, so a text shorter than the scheme is clamped
    // to an empty rest.
    std::string_view rest = urlText.substr(std::min(prefixLength, urlText.size()));
    size_t question = rest.find('?');
    if (question == std::string_view::npos)
        return {std::string(rest), {}};
    return {std::string(rest.substr(0, question)),
        AdkNetworkUtilities::dictionaryFromQueryString(rest.substr(question + 1), true)};
}

std::string text(const os::Dictionary& dictionary, std::string_view key)
{
    // A key that is missing or holds something other than a string reads as empty text.
    const os::Value* value = dictionary.get(key);
    return value && value->isString() ? value->asString() : std::string();
}

std::vector<std::string> splitAtCommas(std::string_view list, size_t limit)
{
    std::vector<std::string> parts;
    // Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty list gives one empty
    // string. Whatever follows the first `limit` pieces is dropped.
    while (parts.size() < limit) {
        size_t comma = list.find(',');
        parts.emplace_back(list.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return parts;
}

std::vector<std::string> recipients(const os::Dictionary& query, std::string_view key, size_t limit)
{
    // Without this check a missing key would yield one empty recipient instead of none.
    if (!query.contains(key))
        return {};
    return splitAtCommas(text(query, key), limit);
}

}

MailFields mailFields(std::string_view urlText)
{
    AddressAndQuery parts = splitAddress(urlText, std::string_view("mailto:").size());
    return {std::move(parts.address), recipients(parts.query, "cc", MaximumCopyRecipients),
        recipients(parts.query, "bcc", MaximumCopyRecipients), text(parts.query, "subject"), text(parts.query, "body")};
}

TextMessageFields textMessageFields(std::string_view urlText)
{
    AddressAndQuery parts = splitAddress(urlText, std::string_view("sms:").size());
    return {splitAtCommas(parts.address, MaximumCopyRecipients), text(parts.query, "body")};
}

}
