/*
 * Turns element events into message records, using the statuses parser's record handling with its
 * own element names. An id inside "sender" goes to the sender's record; once "sender" ends, the
 * message is current again and takes the texts that follow.
 */
#include "clients/social/microblog/VkMicroblogMessagesParser.h"

namespace {

constexpr std::string_view Parties[] = {"sender", "recipient"};

}

std::unique_ptr<VkMicroblogMessagesParser> VkMicroblogMessagesParser::parserWithXML(os::Bytes xml,
    VkMicroblogParserDelegate* delegate, std::string identifier, int32_t requestType, int32_t responseType)
{
    return parsed(std::unique_ptr<VkMicroblogMessagesParser>(
        new VkMicroblogMessagesParser(std::move(xml), delegate, std::move(identifier), requestType, responseType)));
}

void VkMicroblogMessagesParser::parserDidStartElement(const std::string& name)
{
    startRecordElement(name, "direct_message", Parties);
}

void VkMicroblogMessagesParser::parserDidEndElement(const std::string& name)
{
    VkMicroblogStatusesParser::parserDidEndElement(name);
    endRecordElement(name, "direct_message", Parties);
}
