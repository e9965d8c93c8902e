#pragma once

#include "clients/social/microblog/ParsedRecord.h"
#include "clients/social/microblog/VkMicroblogParserDelegate.h"

#include "os/core/Value.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct _xmlParserCtxt;

// The base of the event-driven parsers of microblog answers. A parser reads
// the whole document with libxml2's SAX parser (element names as written,
// no namespace processing, no network access, no external entities) inside
// its creation and reports once to its delegate: success with the records it
// collected, or the parser's error, in which case the records read so far
// are not delivered.
//
// What becomes a record is the subclasses' business (element start and end
// handlers); the base turns "protected", "truncated" and "following" into
// booleans when they end. CDATA sections are never collected.
class VkMicroblogXMLParser {
public:
    // The key under which every record carries its request type code.
    static constexpr std::string_view SourceKey = "source_api_request_type";
    // The domain of the errors reported for documents that are not well
    // formed; the code is libxml2's error number.
    static constexpr std::string_view ErrorDomain = "org.vesperine.xml";
    // Documents nested deeper fail (libxml2's SAX parser sets no limit of
    // its own, and records nest as deep as the elements).
    static constexpr int MaximumDepth = 256;

    virtual ~VkMicroblogXMLParser() = default;
    VkMicroblogXMLParser(const VkMicroblogXMLParser&) = delete;
    VkMicroblogXMLParser& operator=(const VkMicroblogXMLParser&) = delete;

    // The name of the element whose start came last, until an element ends.
    const std::optional<std::string>& lastOpenedElement() const { return m_lastOpenedElement; }
    void setLastOpenedElement(std::optional<std::string> name);

    // Puts the request type code into the current record under SourceKey
    // unless the key is there already; nothing without a current record.
    void addSource();

protected:
    // Keeps what it is given; parse() does the work. The delegate is not
    // owned and must outlive the call to parse().
    VkMicroblogXMLParser(os::Bytes xml, VkMicroblogParserDelegate* delegate, std::string identifier,
        int32_t requestType, int32_t responseType);

    // Runs `parser` over its document and returns it, its delegate told.
    template<class Parser>
    static std::unique_ptr<Parser> parsed(std::unique_ptr<Parser> parser)
    {
        parser->parse();
        return parser;
    }

    virtual void parserDidStartElement(const std::string&) { }
    // Clears lastOpenedElement and turns the booleans; subclasses call it
    // first.
    virtual void parserDidEndElement(const std::string& name);
    virtual void parserFoundCharacters(std::string_view) { }

    // A new record at the end of the result.
    ParsedRecord& appendRecord();
    // The last record of the result; null while there is none.
    ParsedRecord* lastRecord();
    // A new record outside the result, for elements outside any record:
    // what goes into it is dropped.
    ParsedRecord& detachedRecord();
    // Under `key` in the current record: a new nested record, or a new
    // detached one when there is no current record.
    ParsedRecord& nestedRecord(std::string_view key);

    // The record being filled (in the result or detached); null for none.
    ParsedRecord* m_currentNode = nullptr;

private:
    struct Callbacks;

    void parse();
    void report(bool wellFormed, const os::Error& error);
    // Counts the depth; false (the parser stopped) past MaximumDepth.
    bool enterElement();
    void leaveElement() { --m_depth; }

    os::Bytes m_xml;
    VkMicroblogParserDelegate* m_delegate;
    std::string m_identifier;
    int32_t m_requestType;
    int32_t m_responseType;
    // A deque keeps records in place as more are appended.
    std::deque<ParsedRecord> m_parsedObjects;
    std::unique_ptr<ParsedRecord> m_detached;
    std::optional<std::string> m_lastOpenedElement;
    // While parse() runs.
    _xmlParserCtxt* m_context = nullptr;
    int m_depth = 0;
    bool m_tooDeep = false;
};
