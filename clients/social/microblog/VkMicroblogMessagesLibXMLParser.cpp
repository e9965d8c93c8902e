/*
 * Pulls direct messages out of a document: the factory builds a parser and runs it, and the loop
 * collects one record per message element.
 */
#include "clients/social/microblog/VkMicroblogMessagesLibXMLParser.h"

std::unique_ptr<VkMicroblogMessagesLibXMLParser> VkMicroblogMessagesLibXMLParser::parserWithXML(os::Bytes xml,
    VkMicroblogParserDelegate* delegate, std::string identifier, int32_t requestType, int32_t responseType,
    std::optional<os::Url> URL)
{
    return parsed(std::unique_ptr<VkMicroblogMessagesLibXMLParser>(new VkMicroblogMessagesLibXMLParser(
        std::move(xml), delegate, std::move(identifier), requestType, responseType, std::move(URL))));
}

void VkMicroblogMessagesLibXMLParser::parse()
{
    // messageRecord() reads through the message's own end tag, sender and recipient included, so
    // this loop meets neither of them.
    while (read() && !(atElementEnd() && name() == "direct-messages")) {
        if (!atElementStart() || name() != "direct_message")
            continue;
        if (std::optional<ParsedRecord> message = messageRecord())
            m_parsedObjects.push_back(std::move(*message));
    }
}
