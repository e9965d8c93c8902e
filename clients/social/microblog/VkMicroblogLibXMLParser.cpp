/*
 * Turns an XML answer into records with libxml2's pull reader and hands them to the delegate.
 * run() checks the bytes, opens the reader, lets parse() collect the records and then delivers
 * them all at once. The record and value readers share a single cursor: each starts on an
 * element's start tag and moves it forward, so the order of calls decides what is read. Once a
 * read fails, read() keeps answering false, which ends every loop still open.
 */
#include "clients/social/microblog/VkMicroblogLibXMLParser.h"

#include "clients/social/microblog/libxml_setup.h"
#include "clients/social/microblog/text_numbers.h"
#include "os/core/xml_input_bounds.h"

#include <libxml/xmlreader.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <ctime>
#include <locale.h>

// Which children of a record are read how.
struct VkMicroblogLibXMLParser::Fields {
    // A child whose name is on none of these lists is stored as text.
    std::vector<std::string_view> users; // records of users
    std::vector<std::string_view> integers;
    std::vector<std::string_view> booleans;
    std::vector<std::string_view> dates;
    bool addsSource = false;
};

namespace {

// CDATA sections arrive as ordinary text, blank nodes are dropped, and the parser may not fetch
// anything over the network.
constexpr int ReaderOptions =
    XML_PARSE_NOCDATA | XML_PARSE_NOBLANKS | XML_PARSE_NOWARNING | XML_PARSE_NOERROR | XML_PARSE_NONET;

bool isIn(const std::vector<std::string_view>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// `entity` must be given in lower case, because only the text's characters are lowered for the
// comparison: "a &GT; b" becomes "a > b". The text is walked once, and replaced characters are not
// looked at again.
void replaceAll(std::string& text, std::string_view entity, char replacement)
{
    auto matches = [&](size_t at) {
        return std::equal(entity.begin(), entity.end(), text.begin() + at,
            [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // The length test must come first, since matches() reads entity.size() characters from i.
        if (i + entity.size() <= text.size() && matches(i)) {
            out += replacement;
            i += entity.size();
        } else {
            out += text[i++];
        }
    }
    text = std::move(out);
}

// Dates are read in the C locale whatever the process's locale is.
locale_t cLocale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// Errors are dropped here because a failed read() already tells the parser to stop.
void ignoreError(void*, xmlErrorPtr) { }

}

VkMicroblogLibXMLParser::VkMicroblogLibXMLParser(os::Bytes xml, VkMicroblogParserDelegate* delegate,
    std::string identifier, int32_t requestType, int32_t responseType, std::optional<os::Url> URL)
    : m_xml(std::move(xml))
    , m_delegate(delegate)
    , m_identifier(std::move(identifier))
    , m_requestType(requestType)
    , m_responseType(responseType)
    , m_URL(std::move(URL))
{
}

VkMicroblogLibXMLParser::~VkMicroblogLibXMLParser()
{
    // run() frees the reader and sets it to null itself; this covers a reader left behind when
    // something throws during parsing.
    if (m_reader)
        xmlFreeTextReader(m_reader);
}

// Returns false, without telling the delegate, when the reader cannot be set up. Refused input
// returns true because the delegate has already heard of the failure. A document that breaks off
// midway still ends in success, with the records completed before the break.
bool VkMicroblogLibXMLParser::run()
{
    // The reader takes the length as an int, so a larger size would not survive the cast below.
    if (m_xml.size() > INT_MAX)
        return false;
    os::Error refused;
    if (!os::checkXMLInput(std::span<const uint8_t>(m_xml), &refused)) {
        if (m_delegate)
            m_delegate->parsingFailedForRequest(m_identifier, m_responseType, refused);
        return true;
    }
    microblog::initializeLibxml();
    m_reader = xmlReaderForMemory(reinterpret_cast<const char*>(m_xml.data()), static_cast<int>(m_xml.size()),
        m_URL ? m_URL->string().c_str() : nullptr, nullptr, ReaderOptions);
    if (!m_reader)
        return false;
    xmlTextReaderSetStructuredErrorHandler(m_reader, ignoreError, nullptr);
    parse();
    xmlFreeTextReader(m_reader);
    m_reader = nullptr;

    if (!m_delegate)
        return true;
    os::Array records;
    records.reserve(m_parsedObjects.size());
    for (const ParsedRecord& record : m_parsedObjects)
        records.emplace_back(record.toDictionary());
    m_delegate->parsingSucceededForRequest(m_identifier, m_responseType, records);
    return true;
}

bool VkMicroblogLibXMLParser::read()
{
    // After an error the reader would walk on through what it had built;
    // the document ends at the first failure.
    if (m_readerEnded)
        return false;
    // libxml2 answers 1 for a node, 0 at the end and -1 on an error; both of the latter end the
    // document.
    m_readerEnded = xmlTextReaderRead(m_reader) != 1;
    return !m_readerEnded;
}

bool VkMicroblogLibXMLParser::atElementStart() const
{
    return xmlTextReaderNodeType(m_reader) == XML_READER_TYPE_ELEMENT;
}

bool VkMicroblogLibXMLParser::atElementEnd() const
{
    return xmlTextReaderNodeType(m_reader) == XML_READER_TYPE_END_ELEMENT;
}

std::string VkMicroblogLibXMLParser::name() const
{
    const xmlChar* name = xmlTextReaderConstName(m_reader);
    return name ? reinterpret_cast<const char*>(name) : "";
}

int VkMicroblogLibXMLParser::depth() const
{
    return xmlTextReaderDepth(m_reader);
}

// Expects the cursor on a start tag and leaves it on the first end tag that follows, so it suits
// elements without children. An element without text gives nullopt, not "".
std::optional<std::string> VkMicroblogLibXMLParser::elementText()
{
    // An element written as <a/> has no end tag of its own; reading on would swallow the next
    // sibling.
    if (xmlTextReaderIsEmptyElement(m_reader) == 1)
        return std::nullopt;
    std::optional<std::string> text;
    while (read() && !atElementEnd()) {
        int type = xmlTextReaderNodeType(m_reader);
        if (type != XML_READER_TYPE_TEXT && type != XML_READER_TYPE_CDATA)
            continue;
        const xmlChar* value = xmlTextReaderConstValue(m_reader);
        text = value ? reinterpret_cast<const char*>(value) : "";
    }
    return text;
}

// The reader has already decoded entities once, so this handles text that was escaped twice:
// "&amp;lt;3" in the document arrives as "&lt;3" and becomes "<3".
std::optional<std::string> VkMicroblogLibXMLParser::stringValue()
{
    std::optional<std::string> text = elementText();
    if (text) {
        replaceAll(*text, "&gt;", '>');
        replaceAll(*text, "&lt;", '<');
    }
    return text;
}

std::optional<int64_t> VkMicroblogLibXMLParser::integerValue()
{
    std::optional<std::string> text = elementText();
    if (!text)
        return std::nullopt;
    return microblog::longLongValue(*text);
}

std::optional<bool> VkMicroblogLibXMLParser::booleanValue()
{
    std::optional<std::string> text = elementText();
    if (!text)
        return std::nullopt;
    // Only the exact text "true" counts; "1" or "True" gives false.
    return *text == "true";
}

std::optional<os::Date> VkMicroblogLibXMLParser::dateValue()
{
    std::optional<std::string> text = elementText();
    if (!text)
        return std::nullopt;
    // Zeroed first, because strptime() sets only the fields its format names.
    std::tm time{};
    // uselocale() changes the calling thread only, and the previous locale must be back before
    // either return below.
    locale_t previous = uselocale(cLocale());
    const char* end = strptime(text->c_str(), "%a %b %d %H:%M:%S +0000 %Y", &time);
    uselocale(previous);
    if (!end)
        return std::nullopt;
    // The format accepts only the offset +0000, so the fields are UTC and need timegm() rather
    // than the local-time mktime(). "Thu Jan 01 00:01:00 +0000 1970" gives 60.
    return os::Date::fromUnixTime(static_cast<double>(timegm(&time)));
}

std::optional<ParsedRecord> VkMicroblogLibXMLParser::statusRecord()
{
    static const Fields status{{"user"}, {"id", "in_reply_to_user_id", "in_reply_to_status_id"},
        {"truncated", "favorited"}, {"created_at"}, true};
    return record(status);
}

std::optional<ParsedRecord> VkMicroblogLibXMLParser::userRecord()
{
    // No dates are listed, so a user's created_at stays text, unlike that of a status. This table
    // also serves the users nested in statuses and messages.
    static const Fields user{
        {}, {"id", "followers_count", "friends_count", "favourites_count", "statuses_count"}, {"protected"}, {}, false};
    return record(user);
}

std::optional<ParsedRecord> VkMicroblogLibXMLParser::messageRecord()
{
    static const Fields message{
        {"sender", "recipient"}, {"id", "sender_id", "recipient_id"}, {"protected"}, {"created_at"}, true};
    return record(message);
}

std::optional<ParsedRecord> VkMicroblogLibXMLParser::hashRecord()
{
    static const Fields hash{{}, {"hourly-limit", "remaining-hits", "reset-time-in-seconds"}, {}, {}, false};
    return record(hash);
}

// Starts on the record's start tag and leaves the cursor on its end tag. An empty element gives
// nullopt without moving the cursor.
std::optional<ParsedRecord> VkMicroblogLibXMLParser::record(const Fields& fields)
{
    if (xmlTextReaderIsEmptyElement(m_reader) == 1)
        return std::nullopt;
    int recordDepth = depth();
    ParsedRecord record;
    bool ended = false;
    while (!ended && read()) {
        // An end tag has the same depth as its start tag. This is settled before storeValue()
        // moves the cursor: for a status at depth 1, a user at depth 2 is read up to its own end
        // tag, and the next read() goes on from there.
        ended = atElementEnd() && depth() == recordDepth;
        // Only the record's own children are its fields: the elements inside
        // a child (a user's latest status) must not overwrite them.
        if (atElementStart() && depth() == recordDepth + 1)
            storeValue(record, name(), fields);
    }
    // A record that the document breaks off inside is left out.
    if (!ended)
        return std::nullopt;
    if (fields.addsSource)
        record.setValue(SourceKey, os::Value(m_requestType));
    return record;
}

void VkMicroblogLibXMLParser::storeValue(ParsedRecord& record, const std::string& name, const Fields& fields)
{
    // A value that could not be read leaves its key unset, so a missing number or flag can be told
    // from 0 or false.
    auto store = [&](auto value) {
        if (value)
            record.setValue(name, os::Value(*value));
    };
    if (isIn(fields.users, name)) {
        // If the document breaks off inside the user, the enclosing record's next read() fails as
        // well, and that record is dropped too.
        if (std::optional<ParsedRecord> user = userRecord())
            record.setRecord(name, std::move(*user));
    } else if (isIn(fields.integers, name)) {
        store(integerValue());
    } else if (isIn(fields.booleans, name)) {
        store(booleanValue());
    } else if (isIn(fields.dates, name)) {
        store(dateValue());
    } else {
        store(stringValue());
    }
}
