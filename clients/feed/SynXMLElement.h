#pragma once

#include "clients/feed/SynXMLNode.h"

#include <functional>
#include <optional>
#include <span>

// An element node: attributes, namespace declarations, lookups by qualified
// or namespaced name, and tree edits that keep namespaces consistent.
//
// Names. A qualified name is "prefix:local" or "local". A provisional name
// "{URI}:local" stands for a namespace not declared yet; the namespace
// fix-up replaces it by a real namespace when the node is added under an
// element in whose scope the URI is declared, and drops declarations that
// repeat one in scope there.
class SynXMLElement : public SynXMLNode {
public:
    class Scoped;

    // Parses `text` and keeps a copy of its root element (consumed). On
    // failure null, with the wrapper's error (code -1) in `*error`.
    static std::shared_ptr<SynXMLElement> initWithXMLString(std::string_view text, os::Error* error = nullptr);

    // Borrowing wrappers of the attributes in document order (empty when
    // none), made once and kept.
    const std::vector<std::shared_ptr<SynXMLNode>>& attributes() const;
    // By raw name; else, for a prefix declared in scope, by local name in
    // that namespace; else by name (or local part) without a namespace.
    std::shared_ptr<SynXMLNode> attributeForName(std::string_view name) const;
    // By local name in namespace `uri`; else the attribute whose raw name is
    // the provisional "{uri}:localName".
    std::shared_ptr<SynXMLNode> attributeForLocalNameURI(std::string_view localName, std::string_view uri) const;
    std::shared_ptr<SynXMLNode> attributeForXMLNode(xmlNodePtr attribute) const;
    // The same lookups answering libxml2's node, with no wrapper made: for
    // the object model's parse, which wraps only what it keeps.
    xmlNodePtr attributeNodeForName(std::string_view name) const { return attributeNodeForName(m_node, name); }
    xmlNodePtr attributeNodeForLocalNameURI(std::string_view localName, std::string_view uri) const;
    static xmlNodePtr attributeNodeForName(xmlNodePtr element, std::string_view name);

    // Adds a copy of the attribute unless the element already has one of
    // that name (and namespace): the existing value stays.
    void addAttribute(const SynXMLNode& attribute);
    // Appends a copy of `child` (an attribute goes to addAttribute) and runs
    // the namespace fix-up on it with this element as the graft point.
    void addChild(const SynXMLNode& child);
    // Appends `child` itself when it is a consuming wrapper nobody else
    // holds (its node then belongs to this tree and the wrapper becomes a
    // borrowing one); otherwise as addChild. For trees built bottom up,
    // which would otherwise copy every subtree once per level.
    void adoptChild(SynXMLNode& child);
    // Unlinks the child's node. The node stays allocated until its tree
    // goes, so wrappers that still point at it (cached children, unknown
    // node lists) remain valid.
    void removeChild(const SynXMLNode& child);

    // The declarations made on this element, except one for "xml".
    std::vector<std::shared_ptr<SynXMLNode>> namespaces() const;
    void addNamespace(const SynXMLNode& declaration);
    void setNamespaces(const std::vector<std::shared_ptr<SynXMLNode>>& declarations);
    // The prefix of the first declaration of `uri` in scope ("" for a
    // default namespace); nullopt when none.
    std::optional<std::string> resolvePrefixForNamespaceURI(std::string_view uri) const;

    // The URI `prefix` stands for in scope ("xml" always has one); nullopt
    // when it is not declared.
    std::optional<std::string> resolveNamespaceForPrefix(std::string_view prefix) const;
    // The same, pointing into the tree (valid while it is): a parse asks
    // this for many names and keeps none.
    std::optional<std::string_view> namespaceURIForPrefixInTree(std::string_view prefix) const;

    // Child elements by qualified name (through a declared prefix when it
    // has one) or by local name and namespace URI; empty when none match.
    std::vector<std::shared_ptr<SynXMLElement>> elementsForName(std::string_view name) const;
    std::vector<std::shared_ptr<SynXMLElement>> elementsForLocalNameURI(
        std::string_view localName, std::string_view uri) const;
    // The same lookups answering libxml2's nodes into `found` (emptied
    // first), with no wrapper made.
    void elementNodesForName(std::string_view name, std::vector<xmlNodePtr>& found) const;
    void elementNodesForLocalNameURI(
        std::string_view localName, std::string_view uri, std::vector<xmlNodePtr>& found) const;
    // The same lookups asking only `among` (children of this element, in
    // document order), which the caller knows hold every child of the
    // name's local part; nullopt asks every child.
    void elementNodesForName(
        std::string_view name, std::vector<xmlNodePtr>& found, std::optional<std::span<const xmlNodePtr>> among) const;
    void elementNodesForLocalNameURI(std::string_view localName, std::string_view uri, std::vector<xmlNodePtr>& found,
        std::optional<std::span<const xmlNodePtr>> among) const;

    // Appends a text child, control characters removed.
    void addStringValue(std::string_view text);

    // A new element with one attribute, control characters removed from the
    // value.
    static std::shared_ptr<SynXMLElement> elementWithNameAttributeNameAttributeValue(
        std::string_view name, std::string_view attributeName, std::string_view value);

    // Resolves every provisional "{URI}:local" name left in the subtree
    // (no element in scope declared the URI), declaring the URI on this
    // element under `preferredPrefix(URI)` when that prefix is free here,
    // else under "ns1", "ns2", ...: a tree about to be written as a
    // document then names no namespace it does not declare.
    void declareProvisionalNamespaces(const std::function<std::string(std::string_view uri)>& preferredPrefix);

    // The namespace fix-up of `node` grafted at element `graftPoint` (both
    // libxml2 nodes of one tree).
    static void fixUpNamespacesForNode(xmlNodePtr node, xmlNodePtr graftPoint);

protected:
    using SynXMLNode::SynXMLNode;

private:
    friend class SynXMLNode;

    xmlNodePtr appendCopyOf(xmlNodePtr node);
    void graft(xmlNodePtr node);
    std::vector<std::shared_ptr<SynXMLElement>> childElementsForXMLNodes(const std::vector<xmlNodePtr>& nodes) const;
};

// A borrowing wrapper of an element held on the stack, for a call that
// keeps no pointer to the wrapper itself (the parse of a child element
// keeps its node and tree): no allocation. shared() is a pointer that owns
// nothing, valid while the wrapper lives.
class SynXMLElement::Scoped : public SynXMLElement {
public:
    Scoped(xmlNodePtr node, std::shared_ptr<SynXMLTree> tree)
        : SynXMLElement(node, std::move(tree))
    {
    }
    std::shared_ptr<SynXMLElement> shared() { return std::shared_ptr<SynXMLElement>(std::shared_ptr<void>(), this); }
};
