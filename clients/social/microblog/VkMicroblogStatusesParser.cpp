/*
 * Builds records from element events by moving one pointer, the current record, as elements open
 * and close. Start events choose the record and create an empty text in it, character events fill
 * that text, and end events step back out.
 */
#include "clients/social/microblog/VkMicroblogStatusesParser.h"

#include <algorithm>

std::unique_ptr<VkMicroblogStatusesParser> VkMicroblogStatusesParser::parserWithXML(os::Bytes xml,
    VkMicroblogParserDelegate* delegate, std::string identifier, int32_t requestType, int32_t responseType)
{
    return parsed(std::unique_ptr<VkMicroblogStatusesParser>(
        new VkMicroblogStatusesParser(std::move(xml), delegate, std::move(identifier), requestType, responseType)));
}

// The empty entry must exist before characters arrive, as the character handler only appends to a
// text it finds.
void VkMicroblogStatusesParser::startText(const std::string& name)
{
    if (m_currentNode)
        m_currentNode->setText(name, {});
}

namespace {

constexpr std::string_view NestedUser[] = {"user"};

bool isIn(std::span<const std::string_view> names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

}

void VkMicroblogStatusesParser::startRecordElement(
    const std::string& name, std::string_view record, std::span<const std::string_view> nested)
{
    setLastOpenedElement(name);
    if (name == record)
        m_currentNode = &appendRecord();
    else if (isIn(nested, name))
        m_currentNode = &nestedRecord(name);
    else
        startText(name);
}

void VkMicroblogStatusesParser::endRecordElement(
    const std::string& name, std::string_view record, std::span<const std::string_view> nested)
{
    if (isIn(nested, name)) {
        // Texts after the nested record, such as an "id" following "user", belong to the enclosing
        // record again.
        m_currentNode = lastRecord();
    } else if (name == record) {
        addSource();
        m_currentNode = nullptr;
    }
}

void VkMicroblogStatusesParser::parserDidStartElement(const std::string& name)
{
    startRecordElement(name, "status", NestedUser);
}

void VkMicroblogStatusesParser::parserDidEndElement(const std::string& name)
{
    VkMicroblogXMLParser::parserDidEndElement(name);
    endRecordElement(name, "status", NestedUser);
}

// One text may arrive in several pieces, hence the appending. After an end tag no element counts
// as last opened, so the white space between elements is dropped.
void VkMicroblogStatusesParser::parserFoundCharacters(std::string_view characters)
{
    if (!lastOpenedElement() || !m_currentNode)
        return;
    if (std::string* text = m_currentNode->text(*lastOpenedElement()))
        text->append(characters);
}
