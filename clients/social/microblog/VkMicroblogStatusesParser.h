#pragma once

#include "clients/social/microblog/VkMicroblogXMLParser.h"

#include <span>

// Reads a list of statuses (or one status): each "status" element is a
// record, its "user" a nested record, every other element a text under its
// name. Each status record gets the request type code under SourceKey when
// it ends; the nested user does not. Text outside any status is dropped.
//
// The other event-driven parsers build on this one: they call its element
// end handling before their own, and share its character handling (text is
// appended to the current record's entry named after the element last
// opened, when that entry is a text being collected).
class VkMicroblogStatusesParser : public VkMicroblogXMLParser {
public:
    // A parser that has read `xml` and told `delegate` before returning.
    static std::unique_ptr<VkMicroblogStatusesParser> parserWithXML(os::Bytes xml, VkMicroblogParserDelegate* delegate,
        std::string identifier, int32_t requestType, int32_t responseType);

protected:
    using VkMicroblogXMLParser::VkMicroblogXMLParser;

    void parserDidStartElement(const std::string& name) override;
    void parserDidEndElement(const std::string& name) override;
    void parserFoundCharacters(std::string_view characters) override;

    // An empty text under `name` in the current record, when there is one.
    void startText(const std::string& name);

    // The element handling of a parser whose records are `record` elements
    // with the nested records `nested`: a record starts at the end of the
    // result, a nested one inside the current record, anything else is a
    // text. When a nested record ends the last record is current again;
    // when a record ends it gets the source key and none is current.
    void startRecordElement(const std::string& name, std::string_view record, std::span<const std::string_view> nested);
    void endRecordElement(const std::string& name, std::string_view record, std::span<const std::string_view> nested);
};
