/*
 * Turns element events into user records, each with its latest status nested in it, on top of the
 * statuses parser's handling.
 */
#include "clients/social/microblog/VkMicroblogUsersParser.h"

std::unique_ptr<VkMicroblogUsersParser> VkMicroblogUsersParser::parserWithXML(os::Bytes xml,
    VkMicroblogParserDelegate* delegate, std::string identifier, int32_t requestType, int32_t responseType)
{
    return parsed(std::unique_ptr<VkMicroblogUsersParser>(
        new VkMicroblogUsersParser(std::move(xml), delegate, std::move(identifier), requestType, responseType)));
}

namespace {

constexpr std::string_view NestedStatus[] = {"status"};

}

void VkMicroblogUsersParser::parserDidStartElement(const std::string& name)
{
    startRecordElement(name, "user", NestedStatus);
}

void VkMicroblogUsersParser::parserDidEndElement(const std::string& name)
{
    // The statuses parser's handling gives a nested status its source key.
    VkMicroblogStatusesParser::parserDidEndElement(name);
    // Must come second: at the end of "status" the inherited handling leaves no current record,
    // and this call makes the user current again, so the fields after the status are kept.
    endRecordElement(name, "user", NestedStatus);
}
