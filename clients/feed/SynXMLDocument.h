#pragma once

#include "clients/feed/SynXMLElement.h"

#include "os/core/Value.h"

// A whole XML document: parsed from bytes, or built around a copy of a root
// element. Wrappers reached from it keep its tree alive (see SynXMLNode).
class SynXMLDocument {
public:
    ~SynXMLDocument();
    SynXMLDocument(const SynXMLDocument&) = delete;
    SynXMLDocument& operator=(const SynXMLDocument&) = delete;

    // Parses the bytes (libxml2's in-memory reader, SynXMLParseOptions).
    // Returns null for bytes that are not XML, with the wrapper's error
    // (code -1, no user information) in `*error`.
    static std::shared_ptr<SynXMLDocument> initWithData(std::string_view bytes, os::Error* error = nullptr);
    static std::shared_ptr<SynXMLDocument> initWithData(const os::Bytes& bytes, os::Error* error = nullptr);
    // A new document (version "1.0") whose root is a copy of `element`.
    static std::shared_ptr<SynXMLDocument> initWithRootElement(const SynXMLElement& element);
    // The same taking `element`'s node itself when nobody else holds the
    // element (see SynXMLElement::adoptChild).
    static std::shared_ptr<SynXMLDocument> initAdoptingRootElement(SynXMLElement& element);

    std::shared_ptr<SynXMLElement> rootElement() const;
    // The document serialised with its XML declaration, not indented.
    std::string XMLData() const;
    // nullopt removes the text.
    void setVersion(const std::optional<std::string>& version);
    void setCharacterEncoding(const std::optional<std::string>& encoding);

    std::optional<std::vector<std::shared_ptr<SynXMLNode>>> nodesForXPath(
        std::string_view expression, os::Error* error = nullptr) const;
    std::optional<std::vector<std::shared_ptr<SynXMLNode>>> nodesForXPath(
        std::string_view expression, const SynXPathNamespaces* namespaces, os::Error* error = nullptr) const;

    // Whether every prefix the parsed bytes used was declared (libxml2 reads
    // an undeclared prefix as part of the name and goes on).
    bool isNamespaceWellFormed() const { return m_isNamespaceWellFormed; }

    xmlDocPtr XMLDocument() const;
    std::string description() const;

private:
    explicit SynXMLDocument(std::shared_ptr<SynXMLTree> tree);

    std::shared_ptr<SynXMLTree> m_tree;
    bool m_isNamespaceWellFormed = true;
};
