#pragma once

#include "clients/social/microblog/VkMicroblogLibXMLParser.h"

// Reads "status" records (with their "user" records) up to the end tag
// "statuses".
class VkMicroblogStatusesLibXMLParser : public VkMicroblogLibXMLParser {
public:
    // A parser that has read `xml` and told `delegate` before returning;
    // null, with nothing told, when no reader could be opened.
    static std::unique_ptr<VkMicroblogStatusesLibXMLParser> parserWithXML(os::Bytes xml,
        VkMicroblogParserDelegate* delegate, std::string identifier, int32_t requestType, int32_t responseType,
        std::optional<os::Url> URL);

protected:
    using VkMicroblogLibXMLParser::VkMicroblogLibXMLParser;

    void parse() override;
};
