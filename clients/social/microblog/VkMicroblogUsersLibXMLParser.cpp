/*
 * Pulls users out of a document: the factory builds a parser and runs it, and the loop collects
 * one record per user element.
 */
#include "clients/social/microblog/VkMicroblogUsersLibXMLParser.h"

std::unique_ptr<VkMicroblogUsersLibXMLParser> VkMicroblogUsersLibXMLParser::parserWithXML(os::Bytes xml,
    VkMicroblogParserDelegate* delegate, std::string identifier, int32_t requestType, int32_t responseType,
    std::optional<os::Url> URL)
{
    return parsed(std::unique_ptr<VkMicroblogUsersLibXMLParser>(new VkMicroblogUsersLibXMLParser(
        std::move(xml), delegate, std::move(identifier), requestType, responseType, std::move(URL))));
}

void VkMicroblogUsersLibXMLParser::parse()
{
    // Any status inside a user is consumed by userRecord(), and an empty user adds nothing.
    while (read() && !(atElementEnd() && name() == "users")) {
        if (!atElementStart() || name() != "user")
            continue;
        if (std::optional<ParsedRecord> user = userRecord())
            m_parsedObjects.push_back(std::move(*user));
    }
}
