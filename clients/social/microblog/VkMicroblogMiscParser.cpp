/*
 * Gathers a flat answer into a record that the first element opens, and turns the hits count from
 * text into an integer.
 */
#include "clients/social/microblog/VkMicroblogMiscParser.h"

#include "clients/social/microblog/text_numbers.h"

std::unique_ptr<VkMicroblogMiscParser> VkMicroblogMiscParser::parserWithXML(os::Bytes xml,
    VkMicroblogParserDelegate* delegate, std::string identifier, int32_t requestType, int32_t responseType)
{
    return parsed(std::unique_ptr<VkMicroblogMiscParser>(
        new VkMicroblogMiscParser(std::move(xml), delegate, std::move(identifier), requestType, responseType)));
}

void VkMicroblogMiscParser::parserDidStartElement(const std::string& name)
{
    setLastOpenedElement(name);
    // Later elements share the open record; the inherited end handling lets go of it only at an
    // end tag named "status".
    if (!m_currentNode)
        m_currentNode = &appendRecord();
    startText(name);
}

void VkMicroblogMiscParser::parserDidEndElement(const std::string& name)
{
    VkMicroblogStatusesParser::parserDidEndElement(name);
    if (name != "remaining_hits" || !m_currentNode)
        return;
    const std::string* text = m_currentNode->text(name);
    // Replaces the collected text, so "17" becomes 17.
    m_currentNode->setValue(name, os::Value(microblog::intValue(text ? *text : std::string())));
}
