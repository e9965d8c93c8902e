#pragma once

#include "clients/social/microblog/VkMicroblogLibXMLParser.h"

// Reads small answers up to the first end tag it meets: a "hash" element
// becomes a record of its values, any other element with a text a record
// of that one value under its name.
class VkMicroblogMiscLibXMLParser : public VkMicroblogLibXMLParser {
public:
    // A parser that has read `xml` and told `delegate` before returning;
    // null, with nothing told, when no reader could be opened.
    static std::unique_ptr<VkMicroblogMiscLibXMLParser> parserWithXML(os::Bytes xml,
        VkMicroblogParserDelegate* delegate, std::string identifier, int32_t requestType, int32_t responseType,
        std::optional<os::Url> URL);

protected:
    using VkMicroblogLibXMLParser::VkMicroblogLibXMLParser;

    void parse() override;
};
