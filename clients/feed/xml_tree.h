#pragma once

#include "os/core/Error.h"

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// What keeps a libxml2 tree alive for the wrappers that point into it: a
// document, or a standalone node (with its subtree) or namespace record,
// plus the nodes unlinked from the tree, which are freed with it. Internal
// to the XML wrapper.
struct SynXMLTree {
    xmlDocPtr document = nullptr;
    xmlNodePtr root = nullptr;
    xmlNsPtr declaration = nullptr;
    std::vector<xmlNodePtr> detachedNodes;
    std::vector<xmlNsPtr> detachedDeclarations;

    SynXMLTree() = default;
    ~SynXMLTree();
    SynXMLTree(const SynXMLTree&) = delete;
    SynXMLTree& operator=(const SynXMLTree&) = delete;

    // Owns `document` and gives it a string cache.
    static std::shared_ptr<SynXMLTree> owningDocument(xmlDocPtr document);
    static std::shared_ptr<SynXMLTree> owningNode(xmlNodePtr node);
};

// Whether `bytes` may go to libxml2 (os::checkXMLInput, and a length
// libxml2 takes); otherwise false with a parse error of the XML wrapper's
// domain that says which bound was passed.
bool checkXMLInputForParse(std::string_view bytes, os::Error* error);

// libxml2's text as bytes (empty for none), and text as libxml2's.
inline std::string_view bytesOf(const xmlChar* text)
{
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

inline const xmlChar* xmlText(const std::string& text)
{
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

// Keeps an unlinked node until `tree` goes; frees it at once without a tree.
void detachIntoTree(const std::shared_ptr<SynXMLTree>& tree, xmlNodePtr node);

// djb2 over the bytes taken as signed 8-bit values, 32-bit wrap-around.
struct SynXMLStringHash {
    using is_transparent = void;
    size_t operator()(std::string_view bytes) const;
};

// The per-document string cache: every repeated name, URI or text of one
// document is held once. Stored in the document record's private pointer.
struct SynXMLStringCache {
    std::unordered_set<std::string, SynXMLStringHash, std::equal_to<>> strings;
};

// The cache of `node`'s document, or null (no document, or a document the
// wrapper did not make).
SynXMLStringCache* stringCacheOf(xmlNodePtr node);

// libxml2 writes a namespace declaration's URI between quotes as it is, so
// a URI holding "&" or "<" (read from "&amp;" or "&lt;") would be written
// into a document that no longer parses. While one of these lives, such
// URIs under `top` (itself and every element below it) hold their escaped
// form; the tree's own values come back when it goes.
class SynXMLEscapedNamespaceURIs {
public:
    explicit SynXMLEscapedNamespaceURIs(xmlNodePtr top);
    ~SynXMLEscapedNamespaceURIs();
    SynXMLEscapedNamespaceURIs(const SynXMLEscapedNamespaceURIs&) = delete;
    SynXMLEscapedNamespaceURIs& operator=(const SynXMLEscapedNamespaceURIs&) = delete;

private:
    struct Swapped {
        xmlNsPtr declaration;
        const xmlChar* original;
    };
    std::vector<Swapped> m_swapped;
};
