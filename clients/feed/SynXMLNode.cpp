/*
 * Wraps libxml2 nodes in shared objects and manages how long the underlying trees live. The
 * factories, copy() and navigation all create their wrappers through wrap(), which pairs a raw
 * node with a shared SynXMLTree; the last holder of that tree frees the nodes. Nodes cut out of a
 * tree are parked in it instead of being freed, because other wrappers may still point at them. A
 * document carries a string cache in its _private slot, which stringFromXMLString consults for
 * names and URIs. Names and child lists are cached per wrapper, so a change to the node has to be
 * paired with releaseCachedValues.
 */
#include "clients/feed/SynXMLNode.h"

#include "clients/feed/SynXMLElement.h"
#include "clients/feed/feed_text.h"
#include "clients/feed/xml_tree.h"

#include "os/core/xml_input_bounds.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <mutex>

namespace {

// The text libxml2 allocated, freed after it is copied.
std::string takeXMLString(xmlChar* text)
{
    // The bytes must be copied before xmlFree, since the view from bytesOf points into the buffer
    // being freed.
    std::string out(bytesOf(text));
    xmlFree(text);
    return out;
}

// The text xmlNodeGetContent would copy, read in place: a text node's own
// text, an attribute's single text child's. Null for every other node.
const xmlChar* plainContent(xmlNodePtr node)
{
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
        return node->content;
    if (node->type != XML_ATTRIBUTE_NODE)
        return nullptr;
    // An attribute split over several children, for instance by an entity reference, has no single
    // buffer to read and yields null. So does an attribute with no child at all, and the caller
    // then falls back to xmlNodeGetContent.
    xmlNodePtr only = node->children;
    if (!only || only->next || (only->type != XML_TEXT_NODE && only->type != XML_CDATA_SECTION_NODE))
        return nullptr;
    return only->content;
}

// Folds libxml2's finer node types into Kind. CDATA sections count as Text, XInclude markers as
// ProcessingInstruction and HTML documents as Document; a type not listed gives Invalid.
SynXMLNode::Kind kindOfType(int type)
{
    using Kind = SynXMLNode::Kind;
    switch (type) {
    case XML_DOCUMENT_NODE:
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_DOCB_DOCUMENT_NODE:
        return Kind::Document;
    case XML_ELEMENT_NODE:
        return Kind::Element;
    case XML_ATTRIBUTE_NODE:
        return Kind::Attribute;
    case XML_NAMESPACE_DECL:
        return Kind::Namespace;
    case XML_PI_NODE:
    case XML_XINCLUDE_START:
    case XML_XINCLUDE_END:
        return Kind::ProcessingInstruction;
    case XML_COMMENT_NODE:
        return Kind::Comment;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
        return Kind::Text;
    case XML_DTD_NODE:
        return Kind::DTD;
    case XML_ENTITY_REF_NODE:
    case XML_ENTITY_NODE:
    case XML_ENTITY_DECL:
        return Kind::EntityDeclaration;
    case XML_ATTRIBUTE_DECL:
        return Kind::AttributeDeclaration;
    case XML_ELEMENT_DECL:
        return Kind::ElementDeclaration;
    case XML_NOTATION_NODE:
        return Kind::NotationDeclaration;
    default:
        return Kind::Invalid;
    }
}

// Only elements and attributes have a namespace field; declarations of a
// DTD keep other data at its place.
xmlNsPtr namespaceOf(xmlNodePtr node)
{
    if (!node || (node->type != XML_ELEMENT_NODE && node->type != XML_ATTRIBUTE_NODE))
        return nullptr;
    return node->ns;
}

// With a handler set on the context, libxml2 calls it instead of its default one, which prints to
// stderr. The failure is still recorded in context->lastError, where nodesForXPath picks it up.
void ignoreXPathError(void*, xmlErrorPtr) { }

// The topmost ancestor of a node outside any document, put into a
// temporary document for the length of an XPath evaluation.
class TemporaryDocument {
public:
    explicit TemporaryDocument(xmlNodePtr node)
    {
        if (!node || node->doc || node->type == XML_NAMESPACE_DECL)
            return;
        m_top = node;
        // The whole standalone tree has to move, not just the node, so that an expression can
        // reach ancestors and siblings.
        while (m_top->parent)
            m_top = m_top->parent;
        // If the allocation fails, m_document stays null, the destructor does nothing, and
        // nodesForXPath finds a node without a document and reports it as invalid.
        m_document = xmlNewDoc(nullptr);
        if (m_document)
            xmlDocSetRootElement(m_document, m_top);
    }
    ~TemporaryDocument()
    {
        if (!m_document)
            return;
        // The tree must be unlinked before xmlFreeDoc, which would otherwise free it with the
        // document while wrappers still use it. The doc pointers are cleared too, since they would
        // name a freed document.
        xmlUnlinkNode(m_top);
        xmlSetTreeDoc(m_top, nullptr);
        xmlFreeDoc(m_document);
    }
    // A copy would unlink the same tree and free the same document a second time.
    TemporaryDocument(const TemporaryDocument&) = delete;
    TemporaryDocument& operator=(const TemporaryDocument&) = delete;

private:
    xmlNodePtr m_top = nullptr;
    xmlDocPtr m_document = nullptr;
};

// Registers the context element's namespaces: its own namespace record and
// the declarations chained after it, a default one under "_def_ns".
void registerContextNamespaces(xmlXPathContextPtr context, xmlNodePtr node)
{
    // The namespaces come from an element: the root for a document, the node itself for an
    // element, and the parent element for attributes, text and the like. Without such an element
    // nothing is registered.
    xmlNodePtr element = node;
    if (node->type == XML_DOCUMENT_NODE)
        element = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(node));
    else if (node->type != XML_ELEMENT_NODE)
        element = node->parent && node->parent->type == XML_ELEMENT_NODE ? node->parent : nullptr;
    if (!element)
        return;
    for (xmlNsPtr ns = element->ns; ns; ns = ns->next) {
        // XPath 1.0 treats an unprefixed name as having no namespace, so elements in a default
        // namespace can be matched only through a made-up prefix, as in "_def_ns:entry".
        const xmlChar* prefix = ns->prefix ? ns->prefix : BAD_CAST "_def_ns";
        xmlXPathRegisterNs(context, prefix, ns->href);
    }
}

}

void synXMLInitialize()
{
    // Threads that arrive during the first call wait until xmlInitParser has finished; later calls
    // return at once.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

bool checkXMLInputForParse(std::string_view bytes, os::Error* error)
{
    os::Error bound;
    // libxml2's memory parsers take the length as an int, hence the INT_MAX limit. The size is
    // tested first, so for oversized input checkXMLInput does not run and bound stays untouched.
    if (bytes.size() <= INT_MAX && os::checkXMLInput(bytes, &bound))
        return true;
    // An empty domain means that no detailed error was filled in, which is the case when the size
    // test failed. Otherwise the message is taken from bound here, before bound is moved into the
    // underlying error.
    std::string message = bound.domain.empty() ? "The XML document is too large." : bound.localizedDescription();
    os::Error refused = os::Error::withMessage(std::string(SynXMLErrorDomain), -1, std::move(message));
    if (!bound.domain.empty())
        refused.underlying = std::make_shared<const os::Error>(std::move(bound));
    os::setError(error, std::move(refused));
    return false;
}

size_t SynXMLStringHash::operator()(std::string_view bytes) const
{
    uint32_t hash = 5381;
    // Each byte is widened as a signed char, so the result does not depend on whether plain char
    // is signed: byte 0xC3 adds -61 modulo 2^32. Overflow wraps in uint32_t. For "a" the hash is
    // 5381 * 33 + 97 = 177670.
    for (char c : bytes)
        hash = hash * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return hash;
}

SynXMLStringCache* stringCacheOf(xmlNodePtr node)
{
    // The type is tested before doc is read, because a namespace declaration is an xmlNs, which
    // has no doc field. The result is also null when the document's _private slot was not set. The
    // cast below relies on that slot holding nothing but a SynXMLStringCache.
    if (!node || node->type == XML_NAMESPACE_DECL || !node->doc)
        return nullptr;
    return static_cast<SynXMLStringCache*>(node->doc->_private);
}

// Takes over the document, which must not be null, and gives it a string cache that ~SynXMLTree
// deletes. The document is stored in the tree first, so it is still freed if allocating the cache
// throws.
std::shared_ptr<SynXMLTree> SynXMLTree::owningDocument(xmlDocPtr document)
{
    auto tree = std::make_shared<SynXMLTree>();
    tree->document = document;
    document->_private = new SynXMLStringCache;
    return tree;
}

// The field chosen here decides which function frees the node: xmlFreeNs for a declaration,
// xmlFreeDoc for a document, xmlFreeNode for the rest, attributes included. A document taken over
// this way is given no string cache.
std::shared_ptr<SynXMLTree> SynXMLTree::owningNode(xmlNodePtr node)
{
    auto tree = std::make_shared<SynXMLTree>();
    if (node->type == XML_NAMESPACE_DECL)
        tree->declaration = reinterpret_cast<xmlNsPtr>(node);
    else if (node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE)
        tree->document = reinterpret_cast<xmlDocPtr>(node);
    else
        tree->root = node;
    return tree;
}

namespace {

// "&#38;" and the like: the reader keeps an escaped "&" of a declaration in
// this form, which reads back as itself.
bool startsCharacterReference(std::string_view text)
{
    // The caller has already seen "&" at index 0, so digits start at 2, or at 3 after an "x". In
    // "&#38;" the scan stops at index 4 on ";" and the answer is true; "&#;" has no digits and
    // gives false.
    size_t i = 2;
    bool hex = text.size() > 2 && text[1] == '#' && text[2] == 'x';
    if (text.size() < 3 || text[1] != '#')
        return false;
    if (hex)
        ++i;
    size_t digits = i;
    while (i < text.size() &&
        (hex ? std::isxdigit(static_cast<unsigned char>(text[i])) : std::isdigit(static_cast<unsigned char>(text[i]))))
        ++i;
    return i > digits && i < text.size() && text[i] == ';';
}

}

// Puts escaped copies of namespace URIs into the tree for as long as this object lives, so that a
// serialiser run meanwhile writes them. A URI "a?x=1&y=2" becomes "a?x=1&amp;y=2"; one without "&"
// or "<" is left alone.
SynXMLEscapedNamespaceURIs::SynXMLEscapedNamespaceURIs(xmlNodePtr top)
{
    // Iterative walk: documents may nest deeper than the stack would allow.
    for (xmlNodePtr node = top; node;) {
        if (node->type == XML_ELEMENT_NODE) {
            for (xmlNsPtr declaration = node->nsDef; declaration; declaration = declaration->next) {
                std::string_view uri = bytesOf(declaration->href);
                if (uri.find_first_of("&<") == std::string_view::npos)
                    continue;
                std::string escaped;
                for (size_t i = 0; i < uri.size(); ++i) {
                    if (uri[i] == '<')
                        escaped += "&lt;";
                    else if (uri[i] == '&' && !startsCharacterReference(uri.substr(i)))
                        escaped += "&amp;";
                    else
                        escaped += uri[i];
                }
                // The original pointer is kept, not copied, so the destructor can put back the
                // very string the tree had.
                m_swapped.push_back({declaration, declaration->href});
                declaration->href = xmlStrdup(reinterpret_cast<const xmlChar*>(escaped.c_str()));
            }
        }
        // Only elements are entered. An entity reference's child pointer leads to its declaration
        // in the DTD, and following it would take the walk out of the subtree.
        if (node->type == XML_ELEMENT_NODE && node->children) {
            node = node->children;
            continue;
        }
        // With no children left, the walk climbs to the nearest ancestor with a next sibling.
        // Stopping at top keeps it from moving on to top's own siblings.
        while (node != top && !node->next)
            node = node->parent;
        node = node == top ? nullptr : node->next;
    }
}

SynXMLEscapedNamespaceURIs::~SynXMLEscapedNamespaceURIs()
{
    // The nodes must still exist at this point, since the escaped copies are freed and the
    // originals restored through the declarations themselves.
    for (const Swapped& swapped : m_swapped) {
        xmlFree(const_cast<xmlChar*>(swapped.declaration->href));
        swapped.declaration->href = swapped.original;
    }
}

// Takes ownership of a node that is already unlinked. With a tree, the node stays readable until
// the tree goes; without one nothing could free it later, so it is freed now and pointers to it
// become invalid.
void detachIntoTree(const std::shared_ptr<SynXMLTree>& tree, xmlNodePtr node)
{
    if (tree)
        tree->detachedNodes.push_back(node);
    else
        xmlFreeNode(node);
}

SynXMLTree::~SynXMLTree()
{
    // Unlinked nodes may still name the document (for its dictionary), so
    // they go first.
    for (xmlNodePtr node : detachedNodes)
        xmlFreeNode(node);
    for (xmlNsPtr ns : detachedDeclarations)
        xmlFreeNs(ns);
    if (root)
        xmlFreeNode(root);
    if (declaration)
        xmlFreeNs(declaration);
    if (document) {
        // The cache is reachable only through the document, so it has to be deleted before
        // xmlFreeDoc.
        delete static_cast<SynXMLStringCache*>(document->_private);
        document->_private = nullptr;
        xmlFreeDoc(document);
    }
}

SynXMLNode::SynXMLNode(xmlNodePtr node, std::shared_ptr<SynXMLTree> tree)
    : m_node(node)
    , m_tree(std::move(tree))
{
    synXMLInitialize();
}

SynXMLNode::~SynXMLNode() = default;

std::optional<std::string> SynXMLNode::prefixForName(std::string_view name)
{
    // A leading colon gives an empty prefix rather than nullopt: ":a" yields "", while "a:b:c"
    // yields "a".
    size_t colon = name.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    return std::string(name.substr(0, colon));
}

std::string SynXMLNode::localNameForName(std::string_view name)
{
    // "a:b:c" gives "b:c". A colon with nothing after it does not count as a separator, so "a:"
    // comes back whole although prefixForName reports "a" for it.
    return std::string(localPartOfName(name));
}

namespace {

// A wrapper and its reference count in one allocation (make_shared needs
// a public constructor; the wrappers' are not).
template<class Wrapper>
struct SharedWrapper final : Wrapper {
    SharedWrapper(xmlNodePtr node, std::shared_ptr<SynXMLTree> tree)
        : Wrapper(node, std::move(tree))
    {
    }
};

}

std::shared_ptr<SynXMLNode> SynXMLNode::wrap(xmlNodePtr node, std::shared_ptr<SynXMLTree> tree)
{
    if (!node)
        return nullptr;
    // The wrapper's class is fixed here by the node type, and the static cast in elementWithName
    // depends on it.
    if (node->type == XML_ELEMENT_NODE)
        return std::make_shared<SharedWrapper<SynXMLElement>>(node, std::move(tree));
    return std::make_shared<SharedWrapper<SynXMLNode>>(node, std::move(tree));
}

std::shared_ptr<SynXMLNode> SynXMLNode::nodeBorrowingXMLNode(xmlNodePtr node)
{
    // With no tree the wrapper keeps nothing alive, and neither do the wrappers reached from it,
    // because they share the same null tree.
    return wrap(node, nullptr);
}

std::shared_ptr<SynXMLNode> SynXMLNode::nodeConsumingXMLNode(xmlNodePtr node)
{
    if (!node)
        return nullptr;
    // A node may be consumed only once. Each call makes a separate tree that frees the node, so a
    // second wrapper for it should come from navigation or nodeForReference.
    return wrap(node, SynXMLTree::owningNode(node));
}

std::shared_ptr<SynXMLNode> SynXMLNode::nodeForReference(const Reference& reference)
{
    return wrap(reference.node, reference.tree);
}

std::shared_ptr<SynXMLNode> SynXMLNode::borrow(xmlNodePtr node) const
{
    return wrap(node, m_tree);
}

std::shared_ptr<SynXMLElement> SynXMLNode::elementWithName(std::string_view name)
{
    synXMLInitialize();
    std::string text(name);
    // xmlNewNode makes an element node, so wrap() returns a SynXMLElement and the cast holds; a
    // failed allocation passes through as null.
    return std::static_pointer_cast<SynXMLElement>(nodeConsumingXMLNode(xmlNewNode(nullptr, xmlText(text))));
}

std::shared_ptr<SynXMLElement> SynXMLNode::elementWithNameStringValue(std::string_view name, std::string_view text)
{
    auto element = elementWithName(name);
    if (!element)
        return nullptr;
    xmlNodePtr textNode = xmlNewTextLen(reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size()));
    if (!textNode)
        return nullptr;
    // The text now belongs to the element and is freed with it. The element is fresh and has no
    // cached children, so no cache needs dropping.
    xmlAddChild(element->m_node, textNode);
    return element;
}

std::shared_ptr<SynXMLElement> SynXMLNode::elementWithNameURI(std::string_view name, std::string_view uri)
{
    // The name "a:entry" with the URI "u" becomes the literal node name "{u}:entry". No namespace
    // record is attached at this stage, so URI() is still nullopt.
    return elementWithName("{" + std::string(uri) + "}:" + localNameForName(name));
}

std::shared_ptr<SynXMLNode> SynXMLNode::attributeWithNameStringValue(std::string_view name, std::string_view value)
{
    synXMLInitialize();
    // A string_view need not end in a null byte, but xmlNewProp expects terminated strings, hence
    // the copies.
    std::string nameText(name);
    std::string valueText(value);
    return nodeConsumingXMLNode(
        reinterpret_cast<xmlNodePtr>(xmlNewProp(nullptr, xmlText(nameText), xmlText(valueText))));
}

std::shared_ptr<SynXMLNode> SynXMLNode::attributeWithNameURIStringValue(
    std::string_view name, std::string_view uri, std::string_view value)
{
    return attributeWithNameStringValue("{" + std::string(uri) + "}:" + localNameForName(name), value);
}

std::shared_ptr<SynXMLNode> SynXMLNode::textWithStringValue(std::string_view text)
{
    synXMLInitialize();
    return nodeConsumingXMLNode(
        xmlNewTextLen(reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size())));
}

std::shared_ptr<SynXMLNode> SynXMLNode::namespaceWithName(std::string_view prefix, std::string_view uri)
{
    synXMLInitialize();
    std::string prefixText(prefix);
    std::string uriText(uri);
    // libxml2 marks a default declaration by a null prefix, not an empty one. Without a parent
    // node the record is linked nowhere, so the wrapper has to own it.
    xmlNsPtr ns = xmlNewNs(nullptr, xmlText(uriText), prefix.empty() ? nullptr : xmlText(prefixText));
    return nodeConsumingXMLNode(reinterpret_cast<xmlNodePtr>(ns));
}

bool SynXMLNode::isNamespaceNode() const
{
    // An xmlNs has its type at the same place as an xmlNode, which is why this read works on both.
    // The fields after it differ, so methods ask this before they touch name, children or doc.
    return m_node && m_node->type == XML_NAMESPACE_DECL;
}

xmlNsPtr SynXMLNode::namespaceRecord() const
{
    return isNamespaceNode() ? reinterpret_cast<xmlNsPtr>(m_node) : nullptr;
}

xmlNodePtr SynXMLNode::XMLNodeCopy() const
{
    if (!m_node)
        return nullptr;
    switch (m_node->type) {
    case XML_NAMESPACE_DECL:
        return reinterpret_cast<xmlNodePtr>(xmlCopyNamespace(namespaceRecord()));
    case XML_ATTRIBUTE_NODE:
        return reinterpret_cast<xmlNodePtr>(xmlCopyProp(nullptr, reinterpret_cast<xmlAttrPtr>(m_node)));
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return reinterpret_cast<xmlNodePtr>(xmlCopyDoc(reinterpret_cast<xmlDocPtr>(m_node), 1));
    default:
        // The copy is made for no document, so it does not depend on the source tree and can be
        // owned on its own, as copy() does.
        return xmlDocCopyNode(m_node, nullptr, 1);
    }
}

bool SynXMLNode::shouldFreeXMLNode() const
{
    // A missing node must be ruled out first, as it would compare equal to the unset pointers of
    // the tree. The test below is about the node, not the wrapper: a borrowing wrapper of the
    // tree's top node also gets true.
    if (!m_tree || !m_node)
        return false;
    return m_tree->root == m_node || reinterpret_cast<xmlNodePtr>(m_tree->declaration) == m_node ||
        reinterpret_cast<xmlNodePtr>(m_tree->document) == m_node;
}

void SynXMLNode::setShouldFreeXMLNode(bool shouldFree)
{
    if (shouldFree == shouldFreeXMLNode() || !m_node)
        return;
    if (shouldFree) {
        // The new tree will free the node, so no other tree may still be going to free it.
        m_tree = SynXMLTree::owningNode(m_node);
        return;
    }
    // Here shouldFreeXMLNode() was true, so the tree exists and one of its three pointers is this
    // node. That pointer is cleared before the tree is let go, or the destructor would free what
    // the caller now owns. Other wrappers sharing the tree no longer keep the node alive.
    if (m_tree->root == m_node)
        m_tree->root = nullptr;
    else if (reinterpret_cast<xmlNodePtr>(m_tree->declaration) == m_node)
        m_tree->declaration = nullptr;
    else
        m_tree->document = nullptr;
    m_tree = nullptr;
}

SynXMLNode::Kind SynXMLNode::kind() const
{
    return m_node ? kindOfType(m_node->type) : Kind::Invalid;
}

const std::string& SynXMLNode::name() const
{
    // The returned reference stays good until releaseCachedValues runs or the wrapper is
    // destroyed.
    if (!m_cachedName)
        m_cachedName = qualifiedName();
    return *m_cachedName;
}

std::string SynXMLNode::qualifiedName() const
{
    if (!m_node)
        return {};
    if (xmlNsPtr ns = namespaceRecord())
        return std::string(bytesOf(ns->prefix));
    if (xmlNsPtr ns = namespaceOf(m_node); ns && ns->prefix) {
        // A prefix "dc" and a name "title" give "dc:title", which goes through the document's
        // string cache like a plain name.
        std::string qualified = std::string(bytesOf(ns->prefix)) + ":" + std::string(bytesOf(m_node->name));
        return stringFromXMLString(xmlText(qualified));
    }
    return stringFromXMLString(m_node->name);
}

std::string SynXMLNode::localName() const
{
    if (xmlNsPtr ns = namespaceRecord())
        return localNameForName(bytesOf(ns->prefix));
    return m_node ? localNameForName(bytesOf(m_node->name)) : std::string();
}

std::string SynXMLNode::prefix() const
{
    // For a namespace declaration namespaceOf gives null, so prefix() is "" and URI() is nullopt;
    // its own prefix and URI are read with name() and stringValue().
    xmlNsPtr ns = namespaceOf(m_node);
    return ns ? std::string(bytesOf(ns->prefix)) : std::string();
}

std::optional<std::string> SynXMLNode::URI() const
{
    xmlNsPtr ns = namespaceOf(m_node);
    if (!ns || !ns->href)
        return std::nullopt;
    return stringFromXMLString(ns->href);
}

std::optional<std::string> SynXMLNode::stringValue() const
{
    if (xmlNsPtr ns = namespaceRecord())
        return std::string(bytesOf(ns->href));
    return stringValueOfXMLNode(m_node);
}

std::optional<std::string> SynXMLNode::stringValueOfXMLNode(xmlNodePtr node)
{
    if (!node)
        return std::nullopt;
    // The direct read saves the buffer that xmlNodeGetContent allocates. Other nodes need that
    // call because it joins the text of all descendants: "x" followed by a child holding "y" gives
    // "xy".
    if (const xmlChar* content = plainContent(node))
        return std::string(bytesOf(content));
    return takeXMLString(xmlNodeGetContent(node));
}

std::optional<std::string_view> SynXMLNode::plainValueOfXMLNode(xmlNodePtr node)
{
    // The view points into the node and is good only while its content is unchanged. A nullopt
    // does not mean empty text: an attribute without children has the value "" but no buffer to
    // view.
    if (const xmlChar* content = node ? plainContent(node) : nullptr)
        return bytesOf(content);
    return std::nullopt;
}

std::string SynXMLNode::qualifiedNameOfXMLNode(xmlNodePtr node)
{
    if (!node)
        return {};
    if (xmlNsPtr ns = namespaceOf(node); ns && ns->prefix)
        return std::string(bytesOf(ns->prefix)) + ":" + std::string(bytesOf(node->name));
    return std::string(bytesOf(node->name));
}

bool SynXMLNode::hasQualifiedName(xmlNodePtr node, std::string_view name)
{
    return qualifiedNamePartsOfXMLNode(node).matches(name);
}

SynXMLNode::QualifiedNameParts SynXMLNode::qualifiedNamePartsOfXMLNode(xmlNodePtr node)
{
    if (!node)
        return {};
    xmlNsPtr ns = namespaceOf(node);
    const bool prefixed = ns && ns->prefix;
    // The views refer to libxml2's own strings, so the parts must not outlive the node or a
    // renaming of it.
    return {prefixed, prefixed ? bytesOf(ns->prefix) : std::string_view(), bytesOf(node->name)};
}

bool SynXMLNode::QualifiedNameParts::matches(std::string_view name) const
{
    if (!prefixed)
        return name == local;
    // The length is compared first, which keeps the index of the colon in range and stops prefix
    // and local part from overlapping. For "dc" and "title" the name must have 2 + 1 + 5 = 8
    // characters with ":" at index 2.
    return name.size() == prefix.size() + 1 + local.size() && name.starts_with(prefix) && name[prefix.size()] == ':' &&
        name.ends_with(local);
}

void SynXMLNode::setStringValue(std::string_view text)
{
    if (!m_node)
        return;
    releaseCachedValues();
    if (xmlNsPtr ns = namespaceRecord()) {
        // Elements and attributes in this namespace point at the same record, so their URI()
        // changes along with it.
        xmlFree(const_cast<xmlChar*>(ns->href));
        ns->href = xmlStrndup(reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size()));
        return;
    }
    if (m_node->type != XML_ELEMENT_NODE && m_node->type != XML_ATTRIBUTE_NODE) {
        xmlNodeSetContentLen(m_node, reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size()));
        return;
    }
    // The old children are unlinked, not freed: wrappers may still hold them.
    while (xmlNodePtr child = m_node->children) {
        // Unlinking moves m_node->children on to the next sibling, which is what ends the loop.
        xmlUnlinkNode(child);
        detachIntoTree(m_tree, child);
    }
    // A text node takes the text literally. Setting content on an element through
    // xmlNodeSetContentLen would parse entity references, so a bare "&" would not survive as
    // written.
    xmlNodePtr textNode =
        xmlNewDocTextLen(m_node->doc, reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size()));
    // A null result means the node was not taken over, so it still has to be freed here.
    if (textNode && !xmlAddChild(m_node, textNode))
        xmlFreeNode(textNode);
}

std::optional<std::string> SynXMLNode::XMLString() const
{
    if (!m_node)
        return std::nullopt;
    if (xmlNsPtr ns = namespaceRecord()) {
        std::string name = ns->prefix ? "xmlns:" + std::string(bytesOf(ns->prefix)) : "xmlns";
        return name + "=\"" + std::string(bytesOf(ns->href)) + "\"";
    }
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer)
        return std::nullopt;
    int written = 0;
    {
        // The scope limits the swapped URIs to the dump, so the tree has its own strings back
        // before anything else happens.
        SynXMLEscapedNamespaceURIs escaped(m_node);
        written = xmlNodeDump(buffer, m_node->doc, m_node, 0, 0);
    }
    std::optional<std::string> text;
    // The trimmed text is copied into a string before the buffer it lies in is freed. A negative
    // count from xmlNodeDump leaves the result as nullopt.
    if (written >= 0)
        text = std::string(feed_text::trimWhitespaceAndNewlines(bytesOf(xmlBufferContent(buffer))));
    xmlBufferFree(buffer);
    return text;
}

const std::vector<std::shared_ptr<SynXMLNode>>& SynXMLNode::children() const
{
    if (m_cachedChildren)
        return *m_cachedChildren;
    // The list is created before the early return below, so a node without children also gets a
    // cached, empty one. Code that changes the children must call releaseCachedValues, or the old
    // list keeps being returned.
    m_cachedChildren.emplace();
    // An entity reference's child pointer names the entity declaration,
    // whose siblings are the rest of the DTD: not children of the reference.
    if (!m_node || isNamespaceNode() || m_node->type == XML_ENTITY_REF_NODE)
        return *m_cachedChildren;
    size_t count = 0;
    for (xmlNodePtr child = m_node->children; child; child = child->next)
        ++count;
    m_cachedChildren->reserve(count);
    for (xmlNodePtr child = m_node->children; child; child = child->next)
        m_cachedChildren->push_back(borrow(child));
    return *m_cachedChildren;
}

size_t SynXMLNode::childCount() const
{
    if (m_cachedChildren)
        return m_cachedChildren->size();
    size_t count = 0;
    // Counts without making wrappers. The exclusions must stay the same as in children(), or the
    // count would change once the list is cached.
    if (m_node && !isNamespaceNode() && m_node->type != XML_ENTITY_REF_NODE) {
        for (xmlNodePtr child = m_node->children; child; child = child->next)
            ++count;
    }
    return count;
}

std::shared_ptr<SynXMLNode> SynXMLNode::childAtIndex(size_t index) const
{
    const auto& all = children();
    return index < all.size() ? all[index] : nullptr;
}

std::optional<std::vector<std::shared_ptr<SynXMLNode>>> SynXMLNode::nodesForXPath(
    std::string_view expression, os::Error* error) const
{
    return nodesForXPath(expression, nullptr, error);
}

std::optional<std::vector<std::shared_ptr<SynXMLNode>>> SynXMLNode::nodesForXPath(
    std::string_view expression, const SynXPathNamespaces* namespaces, os::Error* error) const
{
    // Has to come before the test of m_node->doc, as it gives a standalone node its document.
    // Being declared first, it is destroyed last, after the XPath context that uses the document
    // has been freed.
    TemporaryDocument temporary(m_node);
    if (!m_node || isNamespaceNode() || !m_node->doc) {
        os::setError(error, os::Error(std::string(SynXMLErrorDomain), -1, os::Dictionary{{"error", "invalid node"}}));
        return std::nullopt;
    }
    xmlXPathContextPtr context = xmlXPathNewContext(m_node->doc);
    if (!context) {
        os::setError(error, os::Error(std::string(SynXMLErrorDomain), -1));
        return std::nullopt;
    }
    context->node = m_node;
    context->error = ignoreXPathError;
    // A map given by the caller, even an empty one, replaces the context element's namespaces
    // instead of adding to them.
    if (namespaces) {
        for (const auto& [prefix, uri] : *namespaces)
            xmlXPathRegisterNs(context, xmlText(prefix), xmlText(uri));
    } else {
        registerContextNamespaces(context, m_node);
    }
    std::string text(expression);
    xmlXPathObjectPtr result = xmlXPathEvalExpression(xmlText(text), context);
    std::optional<std::vector<std::shared_ptr<SynXMLNode>>> nodes;
    if (result) {
        nodes.emplace();
        // An expression such as "count(entry)" yields a number and no node set. That is still a
        // success, with an empty list, while nullopt is kept for a failed evaluation.
        for (int k = 0; result->nodesetval && k < result->nodesetval->nodeNr; ++k) {
            xmlNodePtr found = result->nodesetval->nodeTab[k];
            // Namespace nodes of a result are copies the result owns.
            if (found->type == XML_NAMESPACE_DECL)
                nodes->push_back(nodeConsumingXMLNode(
                    reinterpret_cast<xmlNodePtr>(xmlCopyNamespace(reinterpret_cast<xmlNsPtr>(found)))));
            else
                nodes->push_back(borrow(found));
        }
        xmlXPathFreeObject(result);
    } else {
        os::Value info;
        // The message has to be copied before xmlResetError frees it below.
        if (context->lastError.str1)
            info = os::Dictionary{{"error", std::string(bytesOf(BAD_CAST context->lastError.str1))}};
        os::setError(error, os::Error(std::string(SynXMLErrorDomain), context->lastError.code, info));
    }
    xmlResetError(&context->lastError);
    xmlXPathFreeContext(context);
    return nodes;
}

std::string SynXMLNode::stringFromXMLString(const xmlChar* bytes) const
{
    std::string_view text = bytesOf(bytes);
    bool cacheable = m_node &&
        (m_node->type == XML_ELEMENT_NODE || m_node->type == XML_ATTRIBUTE_NODE || m_node->type == XML_TEXT_NODE);
    SynXMLStringCache* cache = cacheable ? stringCacheOf(m_node) : nullptr;
    if (!cache)
        return std::string(text);
    // Looking up by view means a string already in the cache needs no temporary key. Callers get a
    // copy, so results outlive the cache.
    auto found = cache->strings.find(text);
    if (found == cache->strings.end())
        found = cache->strings.emplace(text).first;
    return *found;
}

void SynXMLNode::releaseCachedValues()
{
    // Wrappers already handed out live on through their shared pointers, but the next lookup makes
    // new ones, so the old and new wrappers of a child are different objects.
    m_cachedName.reset();
    m_cachedChildren.reset();
    m_cachedAttributes.reset();
}

bool SynXMLNode::isEqual(const SynXMLNode& other) const
{
    if (this == &other || (m_node && m_node == other.m_node))
        return true;
    // Two wrappers without a node compare equal here: both are Invalid, with an empty name and no
    // children.
    return kind() == other.kind() && name() == other.name() && childCount() == other.childCount();
}

std::shared_ptr<SynXMLNode> SynXMLNode::copy() const
{
    return nodeConsumingXMLNode(XMLNodeCopy());
}

std::string SynXMLNode::description() const
{
    // 64 bytes are enough: "SynXMLElement", a space, a 64-bit pointer as "0x" and 16 digits, and
    // the type come to about 48 characters. The name and XML have no bound, so they are appended
    // as strings.
    char head[64];
    std::snprintf(head, sizeof head,
        "%s %p: {type:%d name:", m_node && m_node->type == XML_ELEMENT_NODE ? "SynXMLElement" : "SynXMLNode",
        static_cast<const void*>(this), m_node ? static_cast<int>(m_node->type) : -1);
    return std::string(head) + name() + " xml:\"" + XMLString().value_or("") + "\"}";
}
