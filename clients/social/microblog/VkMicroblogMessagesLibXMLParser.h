#pragma once

#include "clients/social/microblog/VkMicroblogLibXMLParser.h"

// Reads "direct_message" records (with their "sender" and "recipient"
// records) up to the end tag "direct-messages".
class VkMicroblogMessagesLibXMLParser : public VkMicroblogLibXMLParser {
public:
    // A parser that has read `xml` and told `delegate` before returning;
    // null, with nothing told, when no reader could be opened.
    static std::unique_ptr<VkMicroblogMessagesLibXMLParser> parserWithXML(os::Bytes xml,
        VkMicroblogParserDelegate* delegate, std::string identifier, int32_t requestType, int32_t responseType,
        std::optional<os::Url> URL);

protected:
    using VkMicroblogLibXMLParser::VkMicroblogLibXMLParser;

    void parse() override;
};
