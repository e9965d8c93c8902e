/*
 * Pulls statuses out of a document: the factory builds a parser and runs it, and the loop collects
 * one record per status element.
 */
#include "clients/social/microblog/VkMicroblogStatusesLibXMLParser.h"

std::unique_ptr<VkMicroblogStatusesLibXMLParser> VkMicroblogStatusesLibXMLParser::parserWithXML(os::Bytes xml,
    VkMicroblogParserDelegate* delegate, std::string identifier, int32_t requestType, int32_t responseType,
    std::optional<os::Url> URL)
{
    return parsed(std::unique_ptr<VkMicroblogStatusesLibXMLParser>(new VkMicroblogStatusesLibXMLParser(
        std::move(xml), delegate, std::move(identifier), requestType, responseType, std::move(URL))));
}

void VkMicroblogStatusesLibXMLParser::parse()
{
    // A document whose root is a single "status" never meets the closing name, so there the loop
    // ends when read() returns false.
    while (read() && !(atElementEnd() && name() == "statuses")) {
        if (!atElementStart() || name() != "status")
            continue;
        if (std::optional<ParsedRecord> status = statusRecord())
            m_parsedObjects.push_back(std::move(*status));
    }
}
