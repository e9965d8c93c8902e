#pragma once

#include "clients/social/microblog/VkMicroblogStatusesParser.h"

// Reads a list of direct messages (or one): each "direct_message" element
// is a record, its "sender" and "recipient" nested records. A message gets
// the request type code under SourceKey when it ends.
class VkMicroblogMessagesParser : public VkMicroblogStatusesParser {
public:
    static std::unique_ptr<VkMicroblogMessagesParser> parserWithXML(os::Bytes xml, VkMicroblogParserDelegate* delegate,
        std::string identifier, int32_t requestType, int32_t responseType);

protected:
    using VkMicroblogStatusesParser::VkMicroblogStatusesParser;

    void parserDidStartElement(const std::string& name) override;
    void parserDidEndElement(const std::string& name) override;
};
