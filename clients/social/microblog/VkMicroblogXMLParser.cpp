/*
 * Drives libxml2's push parser over a whole document and turns its callbacks into the element and
 * character events that subclasses handle. The input bounds are checked first; then the bytes go
 * in by chunks, while subclasses fill the shared list of records through the current-record
 * pointer. The delegate, if there is one, hears the outcome last, after libxml2's context is
 * freed. A failure at any point reports only the error, and the records read before it are not
 * passed on.
 */
#include "clients/social/microblog/VkMicroblogXMLParser.h"

#include "clients/social/microblog/libxml_setup.h"
#include "os/core/xml_input_bounds.h"

#include <libxml/parser.h>

#include <algorithm>

namespace {

// libxml2 takes chunks of at most INT_MAX bytes; smaller ones cost nothing
// more.
constexpr size_t ChunkSize = 1 << 20;

// Only these become booleans when they end; other flags, such as "favorited", stay texts in this
// family.
bool isBooleanElement(const std::string& name)
{
    return name == "protected" || name == "truncated" || name == "following";
}

}

// The SAX handlers, with the parser as libxml2's user data.
struct VkMicroblogXMLParser::Callbacks {
    // The context is the `this` that parse() hands to libxml2 as user data.
    static VkMicroblogXMLParser& parser(void* context) { return *static_cast<VkMicroblogXMLParser*>(context); }

    static void startElement(void* context, const xmlChar* name, const xmlChar**)
    {
        // An element past the depth limit is not announced to the subclass.
        if (parser(context).enterElement())
            parser(context).parserDidStartElement(reinterpret_cast<const char*>(name));
    }
    static void endElement(void* context, const xmlChar* name)
    {
        parser(context).leaveElement();
        parser(context).parserDidEndElement(reinterpret_cast<const char*>(name));
    }
    static void characters(void* context, const xmlChar* text, int length)
    {
        parser(context).parserFoundCharacters(std::string_view(reinterpret_cast<const char*>(text), length));
    }
    // Without a handler of its own, libxml2 would hand CDATA text to the
    // characters handler; CDATA is not collected.
    static void cdataBlock(void*, const xmlChar*, int) { }
    // The error is read from the context when parsing ends; nothing is
    // printed.
    static void quiet(void*, const char*, ...) { }

    static xmlSAXHandler handler()
    {
        // A SAX1 handler (no XML_SAX2_MAGIC): element names come as written,
        // prefixes included, and nothing of the tree builder is called.
        xmlSAXHandler sax{};
        sax.startElement = startElement;
        sax.endElement = endElement;
        sax.characters = characters;
        sax.cdataBlock = cdataBlock;
        sax.warning = quiet;
        sax.error = quiet;
        sax.fatalError = quiet;
        return sax;
    }
};

VkMicroblogXMLParser::VkMicroblogXMLParser(os::Bytes xml, VkMicroblogParserDelegate* delegate, std::string identifier,
    int32_t requestType, int32_t responseType)
    : m_xml(std::move(xml))
    , m_delegate(delegate)
    , m_identifier(std::move(identifier))
    , m_requestType(requestType)
    , m_responseType(responseType)
{
}

void VkMicroblogXMLParser::parse()
{
    os::Error refused;
    // Comes before libxml2 sees a single byte, so a refused document costs no parsing.
    if (!os::checkXMLInput(std::span<const uint8_t>(m_xml), &refused)) {
        report(false, refused);
        return;
    }
    microblog::initializeLibxml();
    xmlSAXHandler sax = Callbacks::handler();
    const char* bytes = reinterpret_cast<const char*>(m_xml.data());
    size_t first = std::min<size_t>(4, m_xml.size());
    // The first bytes tell the encoding.
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&sax, this, bytes, static_cast<int>(first), nullptr);
    if (!context) {
        report(false, os::Error::withMessage(std::string(ErrorDomain), XML_ERR_NO_MEMORY, "no parser"));
        return;
    }
    xmlCtxtUseOptions(context, XML_PARSE_NONET);
    // Set before the first chunk is parsed, because enterElement() needs it to stop the parser
    // from inside a callback.
    m_context = context;
    int result = 0;
    // The first four bytes went in when the context was created. A document of 2500000 bytes then
    // goes in as 1048576 bytes from offset 4, 1048576 from 1048580 and 402844 from 2097156. The
    // first error ends the loop.
    for (size_t offset = first; result == 0 && offset < m_xml.size(); offset += ChunkSize) {
        size_t length = std::min(ChunkSize, m_xml.size() - offset);
        result = xmlParseChunk(context, bytes + offset, static_cast<int>(length), 0);
    }
    // The empty final chunk tells libxml2 that the input is over, which is how a document cut off
    // in the middle is found out.
    if (result == 0)
        result = xmlParseChunk(context, nullptr, 0, 1);

    bool wellFormed = result == 0 && context->wellFormed && !m_tooDeep;
    os::Error error;
    // Tested first, so that the depth is given as the reason and not libxml2's own account of
    // having been stopped.
    if (m_tooDeep) {
        error = os::Error::withMessage(std::string(ErrorDomain), XML_ERR_INTERNAL_ERROR,
            "The elements are nested deeper than " + std::to_string(MaximumDepth) + ".");
    } else if (!wellFormed) {
        // Must happen before the context is freed, since the last error lives inside it.
        error = microblog::libxmlError(xmlCtxtGetLastError(context), ErrorDomain);
    }
    m_context = nullptr;
    xmlFreeParserCtxt(context);
    report(wellFormed, error);
}

// Counts the open elements: one at exactly MaximumDepth is still accepted, the next one stops the
// parser and marks the document as failed.
bool VkMicroblogXMLParser::enterElement()
{
    if (++m_depth <= MaximumDepth)
        return true;
    m_tooDeep = true;
    xmlStopParser(m_context);
    return false;
}

void VkMicroblogXMLParser::report(bool wellFormed, const os::Error& error)
{
    if (!m_delegate)
        return;
    if (!wellFormed) {
        m_delegate->parsingFailedForRequest(m_identifier, m_responseType, error);
        return;
    }
    os::Array records;
    records.reserve(m_parsedObjects.size());
    for (const ParsedRecord& record : m_parsedObjects)
        records.emplace_back(record.toDictionary());
    m_delegate->parsingSucceededForRequest(m_identifier, m_responseType, records);
}

// nullopt stands for "no element is collecting text", the state after every end tag.
void VkMicroblogXMLParser::setLastOpenedElement(std::optional<std::string> name)
{
    if (name != m_lastOpenedElement)
        m_lastOpenedElement = std::move(name);
}

// Does nothing without a current record, and keeps a value already stored under the key.
void VkMicroblogXMLParser::addSource()
{
    if (m_currentNode && !m_currentNode->contains(SourceKey))
        m_currentNode->setValue(SourceKey, os::Value(m_requestType));
}

void VkMicroblogXMLParser::parserDidEndElement(const std::string& name)
{
    setLastOpenedElement(std::nullopt);
    if (!m_currentNode || !isBooleanElement(name))
        return;
    const std::string* text = m_currentNode->text(name);
    // Only the exact text "true" gives true; "false", an empty text or a missing one all give
    // false.
    m_currentNode->setValue(name, os::Value(text && *text == "true"));
}

ParsedRecord& VkMicroblogXMLParser::appendRecord()
{
    return m_parsedObjects.emplace_back();
}

// Null while no record has been appended, so callers may end up with no current record.
ParsedRecord* VkMicroblogXMLParser::lastRecord()
{
    return m_parsedObjects.empty() ? nullptr : &m_parsedObjects.back();
}

// Holds a nested element that has no record around it; it never joins the parsed objects and so is
// not reported. nestedRecord() asks for one only while no record is current, so replacing the
// previous one does not leave m_currentNode dangling.
ParsedRecord& VkMicroblogXMLParser::detachedRecord()
{
    m_detached = std::make_unique<ParsedRecord>();
    return *m_detached;
}

ParsedRecord& VkMicroblogXMLParser::nestedRecord(std::string_view key)
{
    return m_currentNode ? m_currentNode->setRecord(key) : detachedRecord();
}
