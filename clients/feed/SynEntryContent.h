/*
 * Declares entry content as one class whose body may be text, an embedded object or XML nodes,
 * plus a macro that gives derived classes typed factories. Text and XML nodes are reached through
 * the base class's storage, while the embedded object has a member here. The factories ending in
 * "Of" take a class descriptor and return the base type; the macro passes the derived class's own
 * descriptor to them and casts the result back.
 */
#pragma once

#include "clients/feed/syn_accessors.h"

#include "os/core/Url.h"

// Entry content: by its "type", plain or marked-up text (a missing type,
// "text", "text/...", "html", "xhtml"), an embedded entry or feed
// ("application/atom+xml;..."), raw XML (KML), or, for any other type, the
// children kept as unknown nodes.
class SynEntryContent : public SynObject {
    SYN_CLASS(SynEntryContent)
public:
    // The language is stored under its qualified name, prefix included. Further down, sourceURI
    // and sourceURL are two views of the one "src" attribute, as text and as a URL.
    SYN_STRING_ATTRIBUTE(lang, setLang, "xml:lang")
    SYN_STRING_ATTRIBUTE(type, setType, "type")
    SYN_STRING_ATTRIBUTE(sourceURI, setSourceURI, "src")
    SYN_URL_ATTRIBUTE(sourceURL, "src")

    // The text when text is declared (a text type, or set once); else none.
    std::optional<std::string> stringValue() const;
    // Declares the text when it is not declared yet.
    void setStringValue(const std::optional<std::string>& value);

    // Null unless parsing met an embedded entry or feed, or setChildObject supplied an object.
    const std::shared_ptr<SynObject>& childObject() const { return m_childObject; }
    // Keeps the given object itself, not a copy, and leaves its parent as it is. Null drops the
    // embedded object.
    void setChildObject(std::shared_ptr<SynObject> object) { m_childObject = std::move(object); }

    // These are the base class's child XML elements under another name; no second list is kept
    // here.
    const std::vector<std::shared_ptr<SynXMLNode>>& XMLValues() const { return childXMLElements(); }
    void setXMLValues(std::vector<std::shared_ptr<SynXMLNode>> values) { setChildXMLElements(std::move(values)); }
    // Takes a single node, and setXMLValues the whole list. contentWithXMLValueOf declares the XML
    // children before it calls this.
    void addXMLValue(std::shared_ptr<SynXMLNode> value) { addChildXMLElement(std::move(value)); }

    // The types that count as text for equality.
    static bool isTextType(std::optional<std::string_view> type);

    // Text is declared even when the argument is none, because the value goes through
    // setStringValue.
    static std::shared_ptr<SynEntryContent> contentOf(const SynClass& cls, const std::optional<std::string>& text);
    // For content held elsewhere: it sets the "src" and "type" attributes and declares no text.
    static std::shared_ptr<SynEntryContent> contentWithSourceURIOf(
        const SynClass& cls, const std::optional<std::string>& source, const std::optional<std::string>& type);
    // The type is stored as given and is not checked against the node.
    static std::shared_ptr<SynEntryContent> contentWithXMLValueOf(
        const SynClass& cls, std::shared_ptr<SynXMLNode> value, const std::optional<std::string>& type);

    // Has to run before the body is interpreted, since the declarations it makes settle what the
    // body is read as.
    void parseAttributesForElement(const SynXMLElement& element) override;
    std::shared_ptr<SynXMLElement> XMLElement() const override;
    // Two different text types compare as equal, but the embedded objects must match as well.
    bool isEqual(const SynExtensionObject& other) const override;
    std::shared_ptr<SynExtensionObject> copy() const override;

private:
    // Not one of the declared children, so a change to how it is held has to be carried through
    // XMLElement, isEqual and copy.
    std::shared_ptr<SynObject> m_childObject;
};

// Belongs in the body of a class derived from SynEntryContent that has staticClass(). The static
// casts hold because each base factory builds its object from that very descriptor.
// textConstructWithString gives the same result as contentWithString.
#define SYN_CONTENT_FACTORIES(Self)                                                                                    \
    static std::shared_ptr<Self> contentWithString(const std::optional<std::string>& text)                             \
    {                                                                                                                  \
        return std::static_pointer_cast<Self>(contentOf(staticClass(), text));                                         \
    }                                                                                                                  \
    static std::shared_ptr<Self> textConstructWithString(const std::optional<std::string>& text)                       \
    {                                                                                                                  \
        return contentWithString(text);                                                                                \
    }                                                                                                                  \
    static std::shared_ptr<Self> contentWithSourceURI(                                                                 \
        const std::optional<std::string>& source, const std::optional<std::string>& type)                              \
    {                                                                                                                  \
        return std::static_pointer_cast<Self>(contentWithSourceURIOf(staticClass(), source, type));                    \
    }                                                                                                                  \
    static std::shared_ptr<Self> contentWithXMLValue(                                                                  \
        std::shared_ptr<SynXMLNode> value, const std::optional<std::string>& type)                                     \
    {                                                                                                                  \
        return std::static_pointer_cast<Self>(contentWithXMLValueOf(staticClass(), std::move(value), type));           \
    }
