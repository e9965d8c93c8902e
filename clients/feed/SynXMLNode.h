#pragma once

#include "os/core/Error.h"

#include <libxml/tree.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The domain of the XML wrapper's errors (code -1).
inline constexpr std::string_view SynXMLErrorDomain = "org.vesperine.feed.xml";

class SynXMLElement;
struct SynXMLTree;

// Namespace prefix -> URI, for XPath.
using SynXPathNamespaces = std::map<std::string, std::string>;

// A wrapper of one libxml2 node: any kind of node (SynXMLElement adds what
// elements can do). Wrappers are shared objects (std::shared_ptr), and a
// wrapper's identity matters: an element hands out the same child and
// attribute wrappers from its caches to every lookup.
//
// Ownership. A consuming wrapper (made by the factories, copy(),
// SynXMLElement::initWithXMLString and nodeConsumingXMLNode) owns its node
// and the node's subtree. A borrowing wrapper (made by navigation: children,
// attributes, namespaces, lookups, XPath, rootElement) does not, but keeps
// the tree it points into alive: the document, or the subtree of the
// consuming wrapper it was reached from. So a borrowed wrapper stays valid
// after its document object or its owning wrapper is gone, and a node
// removed with removeChild stays readable until its tree goes.
// nodeBorrowingXMLNode wraps a node the caller keeps alive.
//
// A document and every wrapper into it are used by one thread at a time;
// the wrapper takes no locks. libxml2 is initialised once, on first use.
class SynXMLNode {
public:
    enum class Kind {
        Invalid = 0,
        Document = 1,
        Element = 2,
        Attribute = 3,
        Namespace = 4,
        ProcessingInstruction = 5,
        Comment = 6,
        Text = 7,
        DTD = 8,
        EntityDeclaration = 9,
        AttributeDeclaration = 10,
        ElementDeclaration = 11,
        NotationDeclaration = 12,
    };

    virtual ~SynXMLNode();
    SynXMLNode(const SynXMLNode&) = delete;
    SynXMLNode& operator=(const SynXMLNode&) = delete;

    // The text before the first ":"; nullopt when there is none.
    static std::optional<std::string> prefixForName(std::string_view name);
    // The text after the first ":"; the whole name when it has no ":" or
    // ends with it.
    static std::string localNameForName(std::string_view name);
    // The same as a view into `name`, for lookups that need no copy. Names
    // are short, and every lookup asks: a plain scan, not a call.
    static std::string_view localPartOfName(std::string_view name)
    {
        for (size_t index = 0; index + 1 < name.size(); ++index) {
            if (name[index] == ':')
                return name.substr(index + 1);
        }
        return name;
    }

    // A SynXMLElement for an element node, else a plain SynXMLNode; null for
    // a null node.
    static std::shared_ptr<SynXMLNode> nodeBorrowingXMLNode(xmlNodePtr node);
    static std::shared_ptr<SynXMLNode> nodeConsumingXMLNode(xmlNodePtr node);

    // A node and what keeps its tree alive, without a wrapper: for holders
    // of many nodes that are seldom asked for them (a wrapper weighs several
    // times as much).
    struct Reference {
        xmlNodePtr node = nullptr;
        std::shared_ptr<SynXMLTree> tree;
    };
    Reference reference() const { return {m_node, m_tree}; }
    // A new borrowing wrapper of the referenced node (a SynXMLElement for an
    // element); null for an empty reference.
    static std::shared_ptr<SynXMLNode> nodeForReference(const Reference& reference);

    // Standalone nodes (no document), consumed by the wrapper; null when
    // libxml2 cannot make them.
    static std::shared_ptr<SynXMLElement> elementWithName(std::string_view name);
    static std::shared_ptr<SynXMLElement> elementWithNameStringValue(std::string_view name, std::string_view text);
    // The provisional name "{URI}:local" with local = localNameForName(name);
    // the namespace fix-up resolves it once the element is added under one
    // where the URI is declared.
    static std::shared_ptr<SynXMLElement> elementWithNameURI(std::string_view name, std::string_view uri);
    static std::shared_ptr<SynXMLNode> attributeWithNameStringValue(std::string_view name, std::string_view value);
    static std::shared_ptr<SynXMLNode> attributeWithNameURIStringValue(
        std::string_view name, std::string_view uri, std::string_view value);
    static std::shared_ptr<SynXMLNode> textWithStringValue(std::string_view text);
    // An empty prefix makes a default-namespace declaration.
    static std::shared_ptr<SynXMLNode> namespaceWithName(std::string_view prefix, std::string_view uri);

    xmlNodePtr XMLNode() const { return m_node; }
    // A deep copy of the node, owned by the caller; null without a node.
    xmlNodePtr XMLNodeCopy() const;
    bool shouldFreeXMLNode() const;
    // NO hands the node to the caller, who must free it.
    void setShouldFreeXMLNode(bool shouldFree);

    Kind kind() const;
    // qualifiedName(), cached; "" without a node.
    const std::string& name() const;
    // "prefix:name" when the node's namespace has a prefix, else the node's
    // name; for a namespace declaration its prefix ("" for a default one).
    std::string qualifiedName() const;
    std::string localName() const;
    // The prefix of the node's namespace; "" when it has none.
    std::string prefix() const;
    // The URI of the node's namespace; nullopt when it has none.
    std::optional<std::string> URI() const;
    // The text content of the subtree (a namespace declaration: its URI);
    // nullopt without a node.
    std::optional<std::string> stringValue() const;
    // stringValue(), qualifiedName() and a comparison with it for a libxml2
    // element, attribute or text node, with no wrapper made.
    static std::optional<std::string> stringValueOfXMLNode(xmlNodePtr node);
    // The same read in place, for a text node or an attribute whose value
    // is one text node (nearly all); nullopt for any other node.
    static std::optional<std::string_view> plainValueOfXMLNode(xmlNodePtr node);
    static std::string qualifiedNameOfXMLNode(xmlNodePtr node);
    static bool hasQualifiedName(xmlNodePtr node, std::string_view name);
    // A node's name read once, as its prefix (when it has one) and local
    // part, to compare with many qualified names.
    struct QualifiedNameParts {
        bool prefixed = false;
        std::string_view prefix;
        std::string_view local;
        bool matches(std::string_view name) const;
    };
    static QualifiedNameParts qualifiedNamePartsOfXMLNode(xmlNodePtr node);
    // Replaces the content (an element's children become one text node);
    // drops the cached name, children and attributes.
    void setStringValue(std::string_view text);
    // The node serialised without indentation, trimmed; nullopt without a
    // node or when it cannot be written.
    std::optional<std::string> XMLString() const;

    // Borrowing wrappers of all child nodes in document order (empty when
    // none), made once and kept.
    const std::vector<std::shared_ptr<SynXMLNode>>& children() const;
    size_t childCount() const;
    std::shared_ptr<SynXMLNode> childAtIndex(size_t index) const;

    // XPath with this node as context. Without `namespaces`, the context
    // element's declarations are registered under their prefixes, a default
    // one under "_def_ns". nullopt on failure, with the error in `*error`.
    std::optional<std::vector<std::shared_ptr<SynXMLNode>>> nodesForXPath(
        std::string_view expression, os::Error* error = nullptr) const;
    std::optional<std::vector<std::shared_ptr<SynXMLNode>>> nodesForXPath(
        std::string_view expression, const SynXPathNamespaces* namespaces, os::Error* error = nullptr) const;

    // The text for the bytes, through the document's string cache for
    // element, attribute and text nodes of a parsed or built document.
    std::string stringFromXMLString(const xmlChar* bytes) const;

    void releaseCachedValues();

    // Same wrapper or same node; otherwise the same kind, equal names and
    // the same number of children (the content is not compared).
    bool isEqual(const SynXMLNode& other) const;
    size_t hash() const { return 0; }
    // A consuming wrapper of the receiver's class around a deep copy; null
    // without a node.
    std::shared_ptr<SynXMLNode> copy() const;
    std::string description() const;

protected:
    SynXMLNode(xmlNodePtr node, std::shared_ptr<SynXMLTree> tree);

    static std::shared_ptr<SynXMLNode> wrap(xmlNodePtr node, std::shared_ptr<SynXMLTree> tree);
    // A borrowing wrapper of a node of this wrapper's tree.
    std::shared_ptr<SynXMLNode> borrow(xmlNodePtr node) const;
    xmlNsPtr namespaceRecord() const;
    bool isNamespaceNode() const;

    xmlNodePtr m_node;
    std::shared_ptr<SynXMLTree> m_tree;
    mutable std::optional<std::string> m_cachedName;
    mutable std::optional<std::vector<std::shared_ptr<SynXMLNode>>> m_cachedChildren;
    mutable std::optional<std::vector<std::shared_ptr<SynXMLNode>>> m_cachedAttributes;

    friend class SynXMLDocument;
    friend class SynXMLElement;
};

// libxml2's set-up, once per process; every entry point of the wrapper
// calls it.
void synXMLInitialize();

// Parse options: whitespace-only text dropped, CDATA as text, and no
// network access for external entities or DTDs.
inline constexpr int SynXMLParseOptions = XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA | XML_PARSE_NONET;
