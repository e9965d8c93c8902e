/*
 * Reads small answers with the pull reader. A hash becomes one record of several values, while
 * each other element with a text becomes a record of its own.
 */
#include "clients/social/microblog/VkMicroblogMiscLibXMLParser.h"

std::unique_ptr<VkMicroblogMiscLibXMLParser> VkMicroblogMiscLibXMLParser::parserWithXML(os::Bytes xml,
    VkMicroblogParserDelegate* delegate, std::string identifier, int32_t requestType, int32_t responseType,
    std::optional<os::Url> URL)
{
    return parsed(std::unique_ptr<VkMicroblogMiscLibXMLParser>(new VkMicroblogMiscLibXMLParser(
        std::move(xml), delegate, std::move(identifier), requestType, responseType, std::move(URL))));
}

void VkMicroblogMiscLibXMLParser::parse()
{
    while (read() && !atElementEnd()) {
        if (!atElementStart())
            continue;
        // The name is taken first, because reading the value moves the reader on to an end tag.
        std::string element = name();
        if (element == "hash") {
            if (std::optional<ParsedRecord> hash = hashRecord())
                m_parsedObjects.push_back(std::move(*hash));
        } else if (std::optional<std::string> value = stringValue()) {
            // Appended only once there is a value, so an empty element leaves no empty record
            // behind.
            ParsedRecord& record = m_parsedObjects.emplace_back();
            record.setValue(element, os::Value(std::move(*value)));
        }
    }
}
