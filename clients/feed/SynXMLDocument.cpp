/*
 * Wraps a libxml2 document: it parses one from bytes or builds one around an element, and
 * serialises it, edits its declaration or queries it by XPath. The xmlDoc is handed to a shared
 * SynXMLTree as soon as it exists, and the wrappers given out hold that same tree. Parsing goes
 * through a check of the input and library initialisation before libxml2 sees the bytes. Version
 * and encoding set here are stored in the xmlDoc and take effect at the next XMLData() call.
 */
#include "clients/feed/SynXMLDocument.h"

#include "clients/feed/xml_tree.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>

#include <cstdio>

// The constructor is private, so the factories use new inside the class; std::make_shared could
// not reach it.
SynXMLDocument::SynXMLDocument(std::shared_ptr<SynXMLTree> tree)
    : m_tree(std::move(tree))
{
}

SynXMLDocument::~SynXMLDocument() = default;

std::shared_ptr<SynXMLDocument> SynXMLDocument::initWithData(std::string_view bytes, os::Error* error)
{
    if (!checkXMLInputForParse(bytes, error))
        return nullptr;
    synXMLInitialize();
    xmlDocPtr document = nullptr;
    bool namespaceWellFormed = false;
    // The parser context is made by hand because nsWellFormed lives in it: the flag has to be read
    // after parsing and before the context is freed. Without a context the document stays null and
    // takes the error path below.
    if (xmlParserCtxtPtr context = xmlNewParserCtxt()) {
        document = xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
            SynXMLParseOptions | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        namespaceWellFormed = context->nsWellFormed;
        xmlFreeParserCtxt(context);
    }
    if (!document) {
        os::setError(error, os::Error(std::string(SynXMLErrorDomain), -1));
        return nullptr;
    }
    auto result = std::shared_ptr<SynXMLDocument>(new SynXMLDocument(SynXMLTree::owningDocument(document)));
    result->m_isNamespaceWellFormed = namespaceWellFormed;
    return result;
}

std::shared_ptr<SynXMLDocument> SynXMLDocument::initWithData(const os::Bytes& bytes, os::Error* error)
{
    return initWithData(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

std::shared_ptr<SynXMLDocument> SynXMLDocument::initWithRootElement(const SynXMLElement& element)
{
    synXMLInitialize();
    xmlDocPtr document = xmlNewDoc(nullptr);
    if (!document)
        return nullptr;
    auto result = std::shared_ptr<SynXMLDocument>(new SynXMLDocument(SynXMLTree::owningDocument(document)));
    // The copy is deep and belongs to the new document, so `element` stays as it was. An element
    // without a node gives a document without a root, not null.
    if (element.XMLNode()) {
        if (xmlNodePtr copy = xmlDocCopyNode(element.XMLNode(), document, 1))
            xmlDocSetRootElement(document, copy);
    }
    return result;
}

std::shared_ptr<SynXMLDocument> SynXMLDocument::initAdoptingRootElement(SynXMLElement& element)
{
    // The node may be moved only if it is the root of its tree and this wrapper holds the only
    // reference to that tree. Otherwise another wrapper could still reach the node, and a copy is
    // used.
    bool soleOwner = element.m_tree && element.m_tree->root == element.m_node && element.m_tree.use_count() == 1;
    if (!soleOwner)
        return initWithRootElement(element);
    xmlDocPtr document = xmlNewDoc(nullptr);
    if (!document)
        return nullptr;
    auto result = std::shared_ptr<SynXMLDocument>(new SynXMLDocument(SynXMLTree::owningDocument(document)));
    element.releaseCachedValues();
    // The old tree gives up its root before the next line drops the last reference to it;
    // otherwise the tree would still claim a node that the new document takes over. `element` then
    // keeps the new tree alive and still wraps the same node, now the document's root.
    element.m_tree->root = nullptr;
    element.m_tree = result->m_tree;
    xmlDocSetRootElement(document, element.m_node);
    return result;
}

xmlDocPtr SynXMLDocument::XMLDocument() const
{
    return m_tree->document;
}

std::shared_ptr<SynXMLElement> SynXMLDocument::rootElement() const
{
    xmlNodePtr root = xmlDocGetRootElement(m_tree->document);
    if (!root)
        return nullptr;
    return std::static_pointer_cast<SynXMLElement>(SynXMLNode::wrap(root, m_tree));
}

namespace {

// A reader learns a document's encoding from its first bytes: a byte-order
// mark, a UTF-16, UTF-32 or EBCDIC "<?xm", or plain ASCII. Some encodings
// (UTF-7) write even the declaration in a form no reader can start on.
bool startsReadably(const xmlChar* bytes, int size)
{
    // Detection needs four bytes, so anything shorter is let through without a look.
    if (size < 4)
        return true;
    return bytes[0] == '<' || xmlDetectCharEncoding(bytes, 4) != XML_CHAR_ENCODING_NONE;
}

}

std::string SynXMLDocument::XMLData() const
{
    xmlChar* bytes = nullptr;
    int size = 0;
    // This object lives until the function returns, so it covers both the first dump and the UTF-8
    // one.
    SynXMLEscapedNamespaceURIs escaped(xmlDocGetRootElement(m_tree->document));
    xmlDocDumpMemory(m_tree->document, &bytes, &size);
    if (bytes && !startsReadably(bytes, size)) {
        // Written in the declared encoding the document would not parse
        // again; UTF-8, declared as such, always does.
        xmlFree(bytes);
        // Cleared so that a second dump that yields nothing leaves null, which gives an empty
        // string below, and not the pointer just freed.
        bytes = nullptr;
        xmlDocDumpMemoryEnc(m_tree->document, &bytes, &size, "UTF-8");
    }
    std::string data(reinterpret_cast<const char*>(bytes), bytes ? static_cast<size_t>(size) : 0);
    xmlFree(bytes);
    return data;
}

namespace {

void replaceText(const xmlChar*& field, const std::optional<std::string>& text)
{
    // The document owns these strings and frees them with libxml2's allocator, so the old one goes
    // through xmlFree and the new one is an xmlStrdup copy.
    if (field)
        xmlFree(const_cast<xmlChar*>(field));
    field = text ? xmlStrdup(reinterpret_cast<const xmlChar*>(text->c_str())) : nullptr;
}

}

void SynXMLDocument::setVersion(const std::optional<std::string>& version)
{
    replaceText(m_tree->document->version, version);
}

void SynXMLDocument::setCharacterEncoding(const std::optional<std::string>& encoding)
{
    // The first dump in XMLData() writes in the encoding named here.
    replaceText(m_tree->document->encoding, encoding);
}

std::optional<std::vector<std::shared_ptr<SynXMLNode>>> SynXMLDocument::nodesForXPath(
    std::string_view expression, os::Error* error) const
{
    return nodesForXPath(expression, nullptr, error);
}

std::optional<std::vector<std::shared_ptr<SynXMLNode>>> SynXMLDocument::nodesForXPath(
    std::string_view expression, const SynXPathNamespaces* namespaces, os::Error* error) const
{
    // An xmlDoc begins with the same fields as an xmlNode, so it can be wrapped as a node, and the
    // query starts above the root element.
    auto documentNode = SynXMLNode::wrap(reinterpret_cast<xmlNodePtr>(m_tree->document), m_tree);
    return documentNode->nodesForXPath(expression, namespaces, error);
}

std::string SynXMLDocument::description() const
{
    char text[64];
    std::snprintf(text, sizeof text, "SynXMLDocument %p", static_cast<const void*>(this));
    return text;
}
