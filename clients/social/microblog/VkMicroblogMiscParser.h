#pragma once

#include "clients/social/microblog/VkMicroblogStatusesParser.h"

// Reads a small answer of flat values into one record: every element,
// the root included, is a text under its name; "remaining_hits" becomes an
// integer when it ends.
class VkMicroblogMiscParser : public VkMicroblogStatusesParser {
public:
    static std::unique_ptr<VkMicroblogMiscParser> parserWithXML(os::Bytes xml, VkMicroblogParserDelegate* delegate,
        std::string identifier, int32_t requestType, int32_t responseType);

protected:
    using VkMicroblogStatusesParser::VkMicroblogStatusesParser;

    void parserDidStartElement(const std::string& name) override;
    void parserDidEndElement(const std::string& name) override;
};
