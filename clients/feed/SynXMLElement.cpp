/*
 * Reads and edits one element of a libxml2 tree: its attributes, children, text and namespace
 * declarations. A name may be resolved (a local name plus a namespace pointer) or still
 * provisional, as "{uri}:local" or "prefix:local", so lookups handle both forms. Nodes added to
 * the tree go through NamespaceFixUp, which resolves such names against the declarations in scope
 * and drops repeated declarations. Lookups find raw nodes first and then return the cached
 * wrappers for them. Edits call releaseCachedValues() before they touch the tree, so that no
 * cached list outlives the nodes it was built from.
 */
#include "clients/feed/SynXMLElement.h"

#include "clients/feed/SynUtilities.h"
#include "clients/feed/xml_tree.h"

#include <libxml/parser.h>

#include <map>

namespace {

// Two null prefixes are equal too: both stand for the default namespace.
bool samePrefix(const xmlChar* a, const xmlChar* b)
{
    return (!a && !b) || (a && b && xmlStrEqual(a, b));
}

// The first declaration of `prefix` (null: the default namespace) made on
// `node` or an ancestor element.
xmlNsPtr findNamespaceByPrefix(xmlNodePtr node, const xmlChar* prefix)
{
    // The walk ends at the first parent that is no element, such as the document. Given an
    // attribute it ends at once, so callers must pass the owning element.
    for (; node && node->type == XML_ELEMENT_NODE; node = node->parent) {
        for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next) {
            if (samePrefix(ns->prefix, prefix))
                return ns;
        }
    }
    return nullptr;
}

// Unlike the overload above, this one passes over default declarations: an empty `prefix` does not
// find xmlns="...".
xmlNsPtr findNamespaceByPrefix(xmlNodePtr node, std::string_view prefix)
{
    for (; node && node->type == XML_ELEMENT_NODE; node = node->parent) {
        for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next) {
            if (ns->prefix && bytesOf(ns->prefix) == prefix)
                return ns;
        }
    }
    return nullptr;
}

// The nearest declaration of the URI wins, whatever its prefix, and it may be a default one.
xmlNsPtr findNamespaceByURI(xmlNodePtr node, std::string_view uri)
{
    for (; node && node->type == XML_ELEMENT_NODE; node = node->parent) {
        for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next) {
            if (ns->href && bytesOf(ns->href) == uri)
                return ns;
        }
    }
    return nullptr;
}

xmlNsPtr findNamespaceByURI(xmlNodePtr node, const xmlChar* uri)
{
    for (; node && node->type == XML_ELEMENT_NODE; node = node->parent) {
        for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next) {
            if (ns->href && xmlStrEqual(ns->href, uri))
                return ns;
        }
    }
    return nullptr;
}

// The URI a prefix stands for at `node`: a declaration in scope, or the XML
// namespace for "xml", which is never declared. A view of the tree's text,
// valid while the declaration is.
std::optional<std::string_view> uriOfPrefix(xmlNodePtr node, std::string_view prefix)
{
    if (prefix == "xml")
        return bytesOf(XML_XML_NAMESPACE);
    xmlNsPtr ns = findNamespaceByPrefix(node, prefix);
    if (!ns)
        return std::nullopt;
    return bytesOf(ns->href);
}

// Calls `visit` with each of `among` (children of `parent` in document
// order, picked by the caller), else with every child of `parent`.
void forEachChild(xmlNodePtr parent, std::optional<std::span<const xmlNodePtr>> among, auto visit)
{
    // An empty span visits nothing; only nullopt means all children.
    if (among) {
        for (xmlNodePtr child : *among)
            visit(child);
        return;
    }
    // The next pointer is read after the visit, so `visit` must leave the child linked where it
    // is.
    for (xmlNodePtr child = parent->children; child; child = child->next)
        visit(child);
}

// Whether `name` is the provisional "{uri}:localName", compared in place:
// lookups ask this of every candidate node.
bool isProvisionalName(std::string_view name, std::string_view uri, std::string_view localName)
{
    // The 3 counts "{", "}" and ":". For "urn:a" and "b" the name "{urn:a}:b" has 5 + 1 + 3 = 9
    // characters. The length is compared first, which keeps front() and the substr offsets below
    // within the name.
    return name.size() == uri.size() + localName.size() + 3 && name.front() == '{' &&
        name.substr(1, uri.size()) == uri && name.substr(1 + uri.size(), 2) == "}:" &&
        name.substr(3 + uri.size()) == localName;
}

xmlAttrPtr findAttribute(xmlNodePtr element, auto matches)
{
    for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next) {
        if (matches(attribute))
            return attribute;
    }
    return nullptr;
}

bool hasURI(xmlAttrPtr attribute, std::string_view uri)
{
    return attribute->ns && attribute->ns->href && bytesOf(attribute->ns->href) == uri;
}

// The URI and local part of a provisional name "{URI}:local".
std::optional<std::pair<std::string, std::string>> splitProvisionalName(std::string_view name)
{
    // The last "}:" is the separator, so a URI may contain that pair itself. In "{urn:a}:b" it is
    // found at 6, which gives "urn:a" and "b". A name with nothing after the separator is refused.
    size_t close = name.rfind("}:");
    if (name.size() < 4 || name.front() != '{' || close == std::string_view::npos || close + 2 == name.size())
        return std::nullopt;
    return std::pair(std::string(name.substr(1, close - 1)), std::string(name.substr(close + 2)));
}

// A declaration of `uri` on `element`: under `prefix` when the element does
// not bind it already, else under a prefix of its own ("ns1", "ns2", ...).
xmlNsPtr declareNamespace(xmlNodePtr element, const xmlChar* uri, const xmlChar* prefix)
{
    // xmlNewNs answers null when the element itself already declares the prefix. Declarations of
    // ancestors do not count, so a new one may shadow theirs. If "gd" is taken on the element,
    // "ns1" is tried, then "ns2", up to "ns999"; after that the result is null.
    if (xmlNsPtr ns = xmlNewNs(element, uri, prefix))
        return ns;
    for (int k = 1; k < 1000; ++k) {
        std::string generated = "ns" + std::to_string(k);
        if (xmlNsPtr ns = xmlNewNs(element, uri, xmlText(generated)))
            return ns;
    }
    return nullptr;
}

// The namespace fix-up of one node grafted at `graft`; declarations that
// repeat one in scope there are collected in `dropped`.
class NamespaceFixUp {
public:
    explicit NamespaceFixUp(xmlNodePtr graft)
        : m_graft(graft)
    {
    }
    ~NamespaceFixUp()
    {
        // Dropped declarations are freed only now, since nodes not yet visited may point at them
        // until run() reaches them.
        for (xmlNsPtr ns : m_dropped)
            xmlFreeNs(ns);
    }
    // A copy would free the same declarations a second time.
    NamespaceFixUp(const NamespaceFixUp&) = delete;
    NamespaceFixUp& operator=(const NamespaceFixUp&) = delete;

    void run(xmlNodePtr node)
    {
        if (node->type != XML_ELEMENT_NODE && node->type != XML_ATTRIBUTE_NODE)
            return;
        // The node itself comes before its children and attributes: the declarations it drops must
        // be in m_substitutions before the nodes that refer to them are reached. Text, comments
        // and the like were turned away above, as they have no namespace to fix.
        fixQualifiedName(node);
        fixDuplicateNamespaces(node);
        if (node->type != XML_ELEMENT_NODE)
            return;
        for (xmlNodePtr child = node->children; child; child = child->next)
            run(child);
        for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next)
            run(reinterpret_cast<xmlNodePtr>(attribute));
    }

private:
    // "prefix:local" or "{URI}:local" split at the last colon and resolved
    // against the declarations in scope at the graft point.
    void fixQualifiedName(xmlNodePtr node)
    {
        // A node that already has a namespace keeps its name, even if that contains a colon.
        if (node->ns)
            return;
        std::string_view name = bytesOf(node->name);
        size_t colon = name.rfind(':');
        // "a:" has no local part to resolve.
        if (colon != std::string_view::npos && colon + 1 == name.size())
            return;
        // An attribute named with an empty prefix (":term", as a reader's
        // recovery names it) is no provisional name: attributes never take
        // the default namespace, and resolving it would write it as "term",
        // which a reader then takes for another attribute.
        if (colon == 0 && node->type == XML_ATTRIBUTE_NODE)
            return;
        // "gd:x" gives "gd" and "x"; "{urn:a}:b" gives "{urn:a}" and "b"; a plain "x" gives an
        // empty prefix, which is looked up as the default namespace. Both parts are copies,
        // because `name` points into text that xmlNodeSetName replaces below.
        std::string prefix = colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon));
        std::string local(colon == std::string_view::npos ? name : name.substr(colon + 1));
        // A local part that is no name of its own (":2x" gives "2x") would
        // be written as text no reader takes: such a node keeps its name.
        if (xmlValidateNCName(xmlText(local), 0) != 0)
            return;
        xmlNsPtr ns = nullptr;
        // A prefix in braces is a URI and is looked up as such; three characters is the least that
        // leaves a URI between the braces.
        if (prefix.size() >= 3 && prefix.front() == '{' && prefix.back() == '}')
            ns = findNamespaceByURI(m_graft, xmlText(prefix.substr(1, prefix.size() - 2)));
        if (!ns)
            ns = findNamespaceByPrefix(m_graft, prefix.empty() ? nullptr : xmlText(prefix));
        // With nothing in scope the node keeps its unresolved name, so a later graft,
        // addNamespace() or declareProvisionalNamespaces() can still resolve it.
        if (!ns)
            return;
        xmlSetNs(node, ns);
        xmlNodeSetName(node, xmlText(local));
    }

    // A declaration is dropped when its prefix is bound to the same URI in
    // the scope it sits in: the nearest binding of the prefix above it,
    // through the grafted nodes, so that neither a second prefix for a URI
    // nor a prefix rebound in between is taken for the same declaration.
    void fixDuplicateNamespaces(xmlNodePtr node)
    {
        if (node->type == XML_ELEMENT_NODE) {
            // For the graft point the search starts at the node itself, so it finds the node's own
            // declaration and keeps it. For a grafted node it starts at the parent, where only
            // outer bindings are seen.
            xmlNodePtr scope = node == m_graft ? m_graft : node->parent;
            // `link` is the pointer that leads to the current declaration, so the first and later
            // ones are unlinked alike. After a removal it already leads to the next one, hence the
            // `continue` without a step forward.
            xmlNsPtr* link = &node->nsDef;
            while (xmlNsPtr ns = *link) {
                xmlNsPtr inScope = ns->href ? findNamespaceByPrefix(scope, ns->prefix) : nullptr;
                if (inScope && inScope != ns && inScope->href && xmlStrEqual(inScope->href, ns->href)) {
                    // If the parent binds gd to "urn:gd" and the node repeats that, the node's
                    // declaration goes and its users are redirected to the parent's.
                    m_substitutions[ns] = inScope;
                    *link = ns->next;
                    ns->next = nullptr;
                    m_dropped.push_back(ns);
                    continue;
                }
                link = &ns->next;
            }
        }
        // The pointer may refer to a declaration dropped here or on an ancestor. Ancestors are
        // finished before their descendants, so a replacement is never dropped later and one
        // lookup is enough.
        if (auto found = m_substitutions.find(node->ns); node->ns && found != m_substitutions.end())
            node->ns = found->second;
    }

    xmlNodePtr m_graft;
    std::map<xmlNsPtr, xmlNsPtr> m_substitutions;
    std::vector<xmlNsPtr> m_dropped;
};

}

// Gives each "{uri}:local" name in this subtree a real namespace. Missing declarations are all
// placed on this element, not on the node that needs them, so later nodes with the same URI find
// and share them. `preferredPrefix` is asked only when no declaration of the URI is in scope.
void SynXMLElement::declareProvisionalNamespaces(
    const std::function<std::string(std::string_view uri)>& preferredPrefix)
{
    if (!m_node || m_node->type != XML_ELEMENT_NODE)
        return;
    releaseCachedValues();
    auto resolve = [&](xmlNodePtr node) {
        auto parts = node->ns ? std::nullopt : splitProvisionalName(bytesOf(node->name));
        if (!parts)
            return;
        const auto& [uri, local] = *parts;
        // The search has to start at an element, so an attribute starts at its parent.
        xmlNsPtr ns = findNamespaceByURI(node->type == XML_ATTRIBUTE_NODE ? node->parent : node, xmlText(uri));
        if (!ns) {
            std::string prefix = preferredPrefix(uri);
            // An empty answer becomes "ns1", so a declaration made here always has a prefix;
            // attributes could not use a default one.
            ns = declareNamespace(m_node, xmlText(uri), prefix.empty() ? BAD_CAST "ns1" : xmlText(prefix));
        }
        if (!ns)
            return;
        xmlSetNs(node, ns);
        xmlNodeSetName(node, xmlText(local));
    };
    // A stack of its own replaces recursion, so deep documents do not use up the call stack. The
    // last child is taken first: with children a and b, b's subtree is resolved before a's, and
    // generated prefixes are numbered in that order.
    std::vector<xmlNodePtr> pending{m_node};
    while (!pending.empty()) {
        xmlNodePtr node = pending.back();
        pending.pop_back();
        resolve(node);
        for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next)
            resolve(reinterpret_cast<xmlNodePtr>(attribute));
        for (xmlNodePtr child = node->children; child; child = child->next) {
            if (child->type == XML_ELEMENT_NODE)
                pending.push_back(child);
        }
    }
}

void SynXMLElement::fixUpNamespacesForNode(xmlNodePtr node, xmlNodePtr graftPoint)
{
    if (!node || !graftPoint)
        return;
    // The fix-up frees the declarations it dropped at the end of this statement, so pointers to
    // declarations inside `node` must not be kept across the call.
    NamespaceFixUp(graftPoint).run(node);
}

std::shared_ptr<SynXMLElement> SynXMLElement::initWithXMLString(std::string_view text, os::Error* error)
{
    if (!checkXMLInputForParse(text, error))
        return nullptr;
    synXMLInitialize();
    xmlDocPtr document = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
        SynXMLParseOptions | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlNodePtr root = document ? xmlDocGetRootElement(document) : nullptr;
    // The root is copied out without a document, as freeing the document takes the parsed tree
    // with it. The returned element therefore stands alone, and text without a root element ends
    // in the same error as text that does not parse.
    xmlNodePtr copy = root ? xmlDocCopyNode(root, nullptr, 1) : nullptr;
    if (document)
        xmlFreeDoc(document);
    if (!copy) {
        os::setError(error, os::Error(std::string(SynXMLErrorDomain), -1));
        return nullptr;
    }
    return std::static_pointer_cast<SynXMLElement>(nodeConsumingXMLNode(copy));
}

const std::vector<std::shared_ptr<SynXMLNode>>& SynXMLElement::attributes() const
{
    if (m_cachedAttributes)
        return *m_cachedAttributes;
    // The cache is filled in before the type check, so a node that is no element gets an empty
    // list that is cached as well. Repeated calls hand out the same wrappers.
    m_cachedAttributes.emplace();
    if (!m_node || m_node->type != XML_ELEMENT_NODE)
        return *m_cachedAttributes;
    size_t count = 0;
    for (xmlAttrPtr attribute = m_node->properties; attribute; attribute = attribute->next)
        ++count;
    m_cachedAttributes->reserve(count);
    for (xmlAttrPtr attribute = m_node->properties; attribute; attribute = attribute->next)
        m_cachedAttributes->push_back(borrow(reinterpret_cast<xmlNodePtr>(attribute)));
    return *m_cachedAttributes;
}

std::shared_ptr<SynXMLNode> SynXMLElement::attributeForXMLNode(xmlNodePtr attribute) const
{
    if (!attribute)
        return nullptr;
    // Wrappers are matched by node identity, so a node that is not an attribute of this element
    // gives null.
    for (const auto& wrapper : attributes()) {
        if (wrapper->XMLNode() == attribute)
            return wrapper;
    }
    return nullptr;
}

xmlNodePtr SynXMLElement::attributeNodeForName(xmlNodePtr element, std::string_view name)
{
    if (!element || element->type != XML_ELEMENT_NODE)
        return nullptr;
    // The stored name is compared first, whatever the attribute's namespace; this finds plain
    // names and unresolved ones such as "gd:rel" directly.
    xmlAttrPtr found = findAttribute(element, [&](xmlAttrPtr a) { return bytesOf(a->name) == name; });
    if (found)
        return reinterpret_cast<xmlNodePtr>(found);
    std::string_view local = localPartOfName(name);
    auto prefix = prefixForName(name);
    auto uri = prefix ? uriOfPrefix(element, *prefix) : std::nullopt;
    if (uri) {
        // The prefix is turned into its URI, so "gd:rel" also finds an attribute bound to that URI
        // under another prefix.
        found = findAttribute(element, [&](xmlAttrPtr a) { return hasURI(a, *uri) && bytesOf(a->name) == local; });
    } else {
        // When the prefix is missing or undeclared, only attributes without a namespace qualify,
        // by the full name or by its local part.
        found = findAttribute(
            element, [&](xmlAttrPtr a) { return !a->ns && (bytesOf(a->name) == name || bytesOf(a->name) == local); });
    }
    return reinterpret_cast<xmlNodePtr>(found);
}

xmlNodePtr SynXMLElement::attributeNodeForLocalNameURI(std::string_view localName, std::string_view uri) const
{
    if (!m_node || m_node->type != XML_ELEMENT_NODE)
        return nullptr;
    // A resolved attribute is preferred; the provisional name is tried only when there is none.
    xmlAttrPtr found =
        findAttribute(m_node, [&](xmlAttrPtr a) { return hasURI(a, uri) && bytesOf(a->name) == localName; });
    if (!found)
        found =
            findAttribute(m_node, [&](xmlAttrPtr a) { return isProvisionalName(bytesOf(a->name), uri, localName); });
    return reinterpret_cast<xmlNodePtr>(found);
}

std::shared_ptr<SynXMLNode> SynXMLElement::attributeForName(std::string_view name) const
{
    return attributeForXMLNode(attributeNodeForName(name));
}

std::shared_ptr<SynXMLNode> SynXMLElement::attributeForLocalNameURI(
    std::string_view localName, std::string_view uri) const
{
    return attributeForXMLNode(attributeNodeForLocalNameURI(localName, uri));
}

void SynXMLElement::addAttribute(const SynXMLNode& attribute)
{
    xmlNodePtr source = attribute.XMLNode();
    if (!m_node || !source || source->type != XML_ATTRIBUTE_NODE)
        return;
    std::string name(bytesOf(source->name));
    std::optional<std::string> uri;
    if (source->ns && source->ns->href)
        uri = std::string(bytesOf(source->ns->href));
    // The "xml" prefix is never declared: its attributes are written under
    // their prefixed name.
    if (uri && *uri == bytesOf(XML_XML_NAMESPACE)) {
        name = "xml:" + name;
        uri.reset();
    }
    // The attribute counts as present under its resolved or its provisional
    // name alike, so that resolving later never makes a second one.
    xmlAttrPtr existing = findAttribute(m_node, [&](xmlAttrPtr a) {
        if (uri)
            return (hasURI(a, *uri) && bytesOf(a->name) == name) || isProvisionalName(bytesOf(a->name), *uri, name);
        // With "xml:lang" this matches both an attribute stored under that whole name and a "lang"
        // in the XML namespace; substr(4) cuts off "xml:".
        return bytesOf(a->name) == name ||
            (name.starts_with("xml:") && hasURI(a, bytesOf(XML_XML_NAMESPACE)) &&
                bytesOf(a->name) == std::string_view(name).substr(4));
    });
    // An attribute already present keeps its value: this method adds and never overwrites.
    if (existing)
        return;
    releaseCachedValues();
    xmlNsPtr ns = nullptr;
    if (uri) {
        ns = findNamespaceByURI(m_node, source->ns->href);
        if (!ns)
            ns = declareNamespace(m_node, source->ns->href, source->ns->prefix);
    }
    // An attribute without a value is added with an empty one.
    std::string value = attribute.stringValue().value_or("");
    xmlAttrPtr created = xmlNewNsProp(m_node, ns, xmlText(name), xmlText(value));
    // Once it sits on the element, an attribute copied with an unresolved name can be resolved
    // against the declarations in scope here.
    if (created)
        fixUpNamespacesForNode(reinterpret_cast<xmlNodePtr>(created), m_node);
}

// Takes ownership of `node`, which must be unlinked: it ends up in the tree or is freed.
// xmlAddChild may merge a text node into the text before it and free it, so afterwards `node` may
// be used only if it is what came back.
void SynXMLElement::graft(xmlNodePtr node)
{
    xmlNodePtr added = xmlAddChild(m_node, node);
    if (!added) {
        xmlFreeNode(node);
        return;
    }
    // A text node merged into the text before it leaves nothing to fix.
    if (added == node)
        fixUpNamespacesForNode(node, m_node);
}

void SynXMLElement::addChild(const SynXMLNode& child)
{
    if (!m_node || !child.XMLNode())
        return;
    // Attributes and namespace declarations are not in libxml2's child list, so they go to their
    // own methods; a document or an invalid node is ignored.
    switch (child.kind()) {
    case Kind::Attribute:
        addAttribute(child);
        return;
    case Kind::Namespace:
        addNamespace(child);
        return;
    case Kind::Document:
    case Kind::Invalid:
        return;
    default:
        break;
    }
    releaseCachedValues();
    // The child is copied deeply into this element's document. The caller's node stays where it
    // was and can be added again.
    if (xmlNodePtr copy = xmlDocCopyNode(child.XMLNode(), m_node->doc, 1))
        graft(copy);
}

void SynXMLElement::adoptChild(SynXMLNode& child)
{
    // Moving needs an element that is the root of its own tree and whose wrapper is the tree's
    // only holder. Otherwise the child is copied, and the caller's wrapper goes on referring to
    // its own node, not to the one added here.
    bool soleOwner = child.kind() == Kind::Element && child.m_tree && child.m_tree->root == child.m_node &&
        child.m_tree.use_count() == 1;
    if (!m_node || !soleOwner) {
        addChild(child);
        return;
    }
    releaseCachedValues();
    child.releaseCachedValues();
    // The old tree must let go of the node before the next line releases that tree.
    child.m_tree->root = nullptr;
    child.m_tree = m_tree;
    // The node and all below it must name the same document as their new parent before they are
    // linked in.
    if (child.m_node->doc != m_node->doc)
        xmlSetTreeDoc(child.m_node, m_node->doc);
    graft(child.m_node);
}

void SynXMLElement::removeChild(const SynXMLNode& child)
{
    xmlNodePtr node = child.XMLNode();
    if (!m_node || !node || child.isNamespaceNode() || child.shouldFreeXMLNode())
        return;
    releaseCachedValues();
    // Once unlinked, the node is no longer freed along with its parent. It is handed to the tree
    // the child's wrapper holds, or to this element's tree if the wrapper has none.
    xmlUnlinkNode(node);
    detachIntoTree(child.m_tree ? child.m_tree : m_tree, node);
}

// Lists only what this element declares itself, not what it inherits. Unlike attributes(), it
// makes new wrappers on each call.
std::vector<std::shared_ptr<SynXMLNode>> SynXMLElement::namespaces() const
{
    std::vector<std::shared_ptr<SynXMLNode>> declarations;
    if (!m_node || m_node->type != XML_ELEMENT_NODE)
        return declarations;
    for (xmlNsPtr ns = m_node->nsDef; ns; ns = ns->next) {
        if (ns->prefix && xmlStrEqual(ns->prefix, BAD_CAST "xml"))
            continue;
        // xmlNs has its type field at the same place as xmlNode, which is how a declaration can be
        // passed as a node pointer and still be told apart.
        declarations.push_back(borrow(reinterpret_cast<xmlNodePtr>(ns)));
    }
    return declarations;
}

void SynXMLElement::addNamespace(const SynXMLNode& declaration)
{
    xmlNsPtr ns = declaration.namespaceRecord();
    if (!m_node || !ns)
        return;
    releaseCachedValues();
    // xmlNewNs copies both strings, and it adds nothing when this element already declares the
    // prefix, so an existing binding stays.
    xmlNewNs(m_node, ns->href, ns->prefix);
    // Names that were waiting for this declaration can now be resolved: a child still called
    // "gd:x" becomes "x" in the namespace of gd. Repeats of the declaration further down are
    // dropped.
    fixUpNamespacesForNode(m_node, m_node);
}

void SynXMLElement::setNamespaces(const std::vector<std::shared_ptr<SynXMLNode>>& declarations)
{
    if (!m_node)
        return;
    releaseCachedValues();
    // Nodes may still point at the old declarations: they are kept until
    // the tree goes.
    for (xmlNsPtr ns = m_node->nsDef; ns;) {
        // The next pointer is saved before the link is cut; each old declaration is then kept or
        // freed on its own.
        xmlNsPtr next = ns->next;
        ns->next = nullptr;
        if (m_tree)
            m_tree->detachedDeclarations.push_back(ns);
        else
            xmlFreeNs(ns);
        ns = next;
    }
    // The list must be empty before the new ones are made, or xmlNewNs would still see the old
    // declarations and refuse their prefixes. Null entries and wrappers that are no declaration
    // are skipped.
    m_node->nsDef = nullptr;
    for (const auto& declaration : declarations) {
        if (xmlNsPtr ns = declaration ? declaration->namespaceRecord() : nullptr)
            xmlNewNs(m_node, ns->href, ns->prefix);
    }
    // Only names without a namespace are resolved against the new set; nodes already bound keep
    // pointing at the declarations set aside above.
    fixUpNamespacesForNode(m_node, m_node);
}

// Only declarations in the tree count here. The XML namespace gives nullopt unless an element
// declares it, although resolveNamespaceForPrefix() knows "xml" without one.
std::optional<std::string> SynXMLElement::resolvePrefixForNamespaceURI(std::string_view uri) const
{
    if (!m_node)
        return std::nullopt;
    std::string text(uri);
    xmlNsPtr ns = findNamespaceByURI(m_node, xmlText(text));
    if (!ns)
        return std::nullopt;
    return std::string(bytesOf(ns->prefix));
}

std::optional<std::string> SynXMLElement::resolveNamespaceForPrefix(std::string_view prefix) const
{
    auto uri = namespaceURIForPrefixInTree(prefix);
    // Returns a copy, which stays valid after the declaration is gone; the view it is made from
    // does not.
    return uri ? std::optional<std::string>(*uri) : std::nullopt;
}

std::optional<std::string_view> SynXMLElement::namespaceURIForPrefixInTree(std::string_view prefix) const
{
    return uriOfPrefix(m_node, prefix);
}

void SynXMLElement::elementNodesForName(std::string_view name, std::vector<xmlNodePtr>& found) const
{
    // Passing nullopt searches all children, where an empty span would search none.
    elementNodesForName(name, found, std::nullopt);
}

void SynXMLElement::elementNodesForLocalNameURI(
    std::string_view localName, std::string_view uri, std::vector<xmlNodePtr>& found) const
{
    elementNodesForLocalNameURI(localName, uri, found, std::nullopt);
}

void SynXMLElement::elementNodesForName(
    std::string_view name, std::vector<xmlNodePtr>& found, std::optional<std::span<const xmlNodePtr>> among) const
{
    // A declared prefix only serves to find the URI, so "gd:x" also matches a child that binds the
    // same URI to another prefix. With no prefix, or an undeclared one, children are compared by
    // their qualified name as it stands.
    if (auto prefix = prefixForName(name)) {
        if (auto uri = uriOfPrefix(m_node, *prefix)) {
            elementNodesForLocalNameURI(localPartOfName(name), *uri, found, among);
            return;
        }
    }
    found.clear();
    // An entity reference's children belong to the entity's declaration, and a namespace wrapper
    // points at no real node, so neither is searched.
    if (!m_node || isNamespaceNode() || m_node->type == XML_ENTITY_REF_NODE)
        return;
    forEachChild(m_node, among, [&](xmlNodePtr child) {
        if (child->type == XML_ELEMENT_NODE && hasQualifiedName(child, name))
            found.push_back(child);
    });
}

void SynXMLElement::elementNodesForLocalNameURI(std::string_view localName, std::string_view uri,
    std::vector<xmlNodePtr>& found, std::optional<std::span<const xmlNodePtr>> among) const
{
    // Cleared before any return, so results of an earlier search never remain in the caller's
    // vector.
    found.clear();
    if (!m_node || !m_node->children || isNamespaceNode() || m_node->type == XML_ENTITY_REF_NODE)
        return;
    if (among && among->empty())
        return;
    // A child in a namespace is found when that namespace is `uri`, under
    // whichever prefix binds it; the children share a few declarations, so
    // each one's URI is compared once. A child in no namespace is found by
    // a provisional name, where no declaration of `uri` is in its scope.
    xmlNsPtr lastNs = nullptr;
    bool lastNsMatches = false;
    // The outer optional records whether the lookup from this element was made at all; a null
    // inside it means it was made and found no declaration.
    std::optional<xmlNsPtr> declared;
    forEachChild(m_node, among, [&](xmlNodePtr node) {
        if (node->type != XML_ELEMENT_NODE)
            return;
        if (xmlNsPtr ns = node->ns) {
            if (ns != lastNs) {
                lastNs = ns;
                lastNsMatches = ns->href && bytesOf(ns->href) == uri;
            }
            if (lastNsMatches && bytesOf(node->name) == localName)
                found.push_back(node);
            // A child in a namespace is settled here, match or not; the provisional name is only
            // for children without one.
            return;
        }
        xmlNsPtr inScope = nullptr;
        // A child with declarations of its own needs its own search. The others see the same scope
        // as this element, so one lookup serves them all.
        if (node->nsDef) {
            inScope = findNamespaceByURI(node, uri);
        } else {
            if (!declared)
                declared = findNamespaceByURI(m_node, uri);
            inScope = *declared;
        }
        if (!inScope && isProvisionalName(bytesOf(node->name), uri, localPartOfName(localName)))
            found.push_back(node);
    });
}

// The cached wrappers of `nodes`, children of this element in document
// order: lookups hand out the same wrappers as children().
std::vector<std::shared_ptr<SynXMLElement>> SynXMLElement::childElementsForXMLNodes(
    const std::vector<xmlNodePtr>& nodes) const
{
    // Walks both lists once, side by side, so `nodes` must be in document order. With children a,
    // b, c and nodes a, c, `next` moves to 1 at a, stays at b and reaches 2 at c. A node listed
    // out of order would hold up those after it.
    std::vector<std::shared_ptr<SynXMLElement>> found;
    // Returns before children() is called, so a search without a result builds no wrappers.
    if (nodes.empty())
        return found;
    found.reserve(nodes.size());
    size_t next = 0;
    for (const auto& child : children()) {
        if (next < nodes.size() && child->XMLNode() == nodes[next]) {
            found.push_back(std::static_pointer_cast<SynXMLElement>(child));
            ++next;
        }
    }
    return found;
}

std::vector<std::shared_ptr<SynXMLElement>> SynXMLElement::elementsForName(std::string_view name) const
{
    std::vector<xmlNodePtr> found;
    elementNodesForName(name, found);
    return childElementsForXMLNodes(found);
}

std::vector<std::shared_ptr<SynXMLElement>> SynXMLElement::elementsForLocalNameURI(
    std::string_view localName, std::string_view uri) const
{
    std::vector<xmlNodePtr> found;
    elementNodesForLocalNameURI(localName, uri, found);
    return childElementsForXMLNodes(found);
}

void SynXMLElement::addStringValue(std::string_view text)
{
    if (!m_node)
        return;
    releaseCachedValues();
    // The text is appended after the existing children, not put in their place, and only after
    // filtering. It is taken literally: "&amp;" stays those five characters and is escaped again
    // when written.
    std::string filtered = SynUtilities::stringWithControlsFilteredForString(text);
    xmlNodePtr textNode = xmlNewDocTextLen(m_node->doc, xmlText(filtered), static_cast<int>(filtered.size()));
    // After success the text node belongs to the tree, or has been merged into the text before it
    // and freed. Only a null answer leaves it to be freed here.
    if (textNode && !xmlAddChild(m_node, textNode))
        xmlFreeNode(textNode);
}

std::shared_ptr<SynXMLElement> SynXMLElement::elementWithNameAttributeNameAttributeValue(
    std::string_view name, std::string_view attributeName, std::string_view value)
{
    auto element = elementWithName(name);
    if (!element)
        return nullptr;
    std::string attribute(attributeName);
    std::string filtered = SynUtilities::stringWithControlsFilteredForString(value);
    // xmlNewProp stores the name as given, so "gd:rel" stays unresolved until a later fix-up finds
    // its prefix. If the attribute cannot be made, the new element is released and the result is
    // null.
    if (!xmlNewProp(element->m_node, xmlText(attribute), xmlText(filtered)))
        return nullptr;
    return element;
}
