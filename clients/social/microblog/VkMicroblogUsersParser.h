#pragma once

#include "clients/social/microblog/VkMicroblogStatusesParser.h"

// Reads a list of users (or one user): each "user" element is a record, its
// "status" a nested record. Both get the request type code under SourceKey
// when they end.
class VkMicroblogUsersParser : public VkMicroblogStatusesParser {
public:
    static std::unique_ptr<VkMicroblogUsersParser> parserWithXML(os::Bytes xml, VkMicroblogParserDelegate* delegate,
        std::string identifier, int32_t requestType, int32_t responseType);

protected:
    using VkMicroblogStatusesParser::VkMicroblogStatusesParser;

    void parserDidStartElement(const std::string& name) override;
    void parserDidEndElement(const std::string& name) override;
};
