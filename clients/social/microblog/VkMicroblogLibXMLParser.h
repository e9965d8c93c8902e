#pragma once

#include "clients/social/microblog/ParsedRecord.h"
#include "clients/social/microblog/VkMicroblogParserDelegate.h"

#include "os/core/Date.h"
#include "os/core/Url.h"
#include "os/core/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlTextReader;

// The base of the pull-reader parsers of microblog answers, on libxml2's
// text reader (CDATA as text, blank nodes dropped, no warnings or errors
// printed, no network access). Values are typed: integers, booleans and
// dates where the record builders say so, strings otherwise.
//
// This family never reports a failure: a document it cannot read to the end
// gives the records read until then (possibly none), and success is
// reported once with them. Only when no reader can be opened is there no
// parser and no report.
class VkMicroblogLibXMLParser {
public:
    // The key under which status and message records carry their request
    // type code.
    static constexpr std::string_view SourceKey = "source_api_request_type";

    virtual ~VkMicroblogLibXMLParser();
    VkMicroblogLibXMLParser(const VkMicroblogLibXMLParser&) = delete;
    VkMicroblogLibXMLParser& operator=(const VkMicroblogLibXMLParser&) = delete;

protected:
    // `URL` is the document's base URL. The delegate is not owned and must
    // outlive the parsing.
    VkMicroblogLibXMLParser(os::Bytes xml, VkMicroblogParserDelegate* delegate, std::string identifier,
        int32_t requestType, int32_t responseType, std::optional<os::Url> URL);

    // Runs `parser` over its document; null (and no report) when no reader
    // could be opened. A document past the XML input bounds is reported
    // as a failure to the delegate.
    template<class Parser>
    static std::unique_ptr<Parser> parsed(std::unique_ptr<Parser> parser)
    {
        if (!parser->run())
            return nullptr;
        return parser;
    }

    // Reads the top-level records into m_parsedObjects. Does nothing here.
    virtual void parse() { }

    // ---- The reader ----

    // Moves to the next node; false at the end of the document or when it
    // cannot be read further, and from then on.
    bool read();
    bool atElementStart() const;
    bool atElementEnd() const;
    std::string name() const;
    int depth() const;

    // ---- Values of the element the reader is on (at its start) ----

    // The text of the last text node before the next end tag, which leaves
    // the reader on that end tag; nullopt for an empty element or none.
    std::optional<std::string> elementText();
    // The text with every "&gt;" and "&lt;" (in any case) made ">" and "<".
    std::optional<std::string> stringValue();
    std::optional<int64_t> integerValue();
    // YES exactly when the text is "true".
    std::optional<bool> booleanValue();
    // The text read as "%a %b %d %H:%M:%S +0000 %Y" in UTC; nullopt when it
    // does not match.
    std::optional<os::Date> dateValue();

    // ---- Records (the reader at the element's start; each reads to the
    // element's end tag; nullopt for an empty element) ----

    std::optional<ParsedRecord> statusRecord();
    std::optional<ParsedRecord> userRecord();
    std::optional<ParsedRecord> messageRecord();
    std::optional<ParsedRecord> hashRecord();

    std::vector<ParsedRecord> m_parsedObjects;

private:
    struct Fields;

    bool run();
    // Reads the element the reader is on into a record, its children read
    // as `fields` says.
    std::optional<ParsedRecord> record(const Fields& fields);
    void storeValue(ParsedRecord& record, const std::string& name, const Fields& fields);

    os::Bytes m_xml;
    VkMicroblogParserDelegate* m_delegate;
    std::string m_identifier;
    int32_t m_requestType;
    int32_t m_responseType;
    std::optional<os::Url> m_URL;
    _xmlTextReader* m_reader = nullptr;
    bool m_readerEnded = false;
};
