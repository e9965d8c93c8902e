#pragma once

#include "clients/feed/SynAttributes.h"
#include "clients/feed/SynDateTime.h"
#include "clients/feed/SynElementNames.h"
#include "clients/feed/SynExtensionObject.h"
#include "clients/feed/SynStoredText.h"
#include "clients/feed/SynStringDictionary.h"
#include "clients/feed/SynUnknownNodes.h"
#include "clients/feed/SynXMLDocument.h"

#include "os/core/Decimal.h"
#include "os/core/Url.h"

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace os {
class InputStream;
}

// "Objects of class parent may contain class child, as a child element or
// (isAttribute) as an attribute."
class SynExtensionDeclaration {
public:
    SynExtensionDeclaration(const SynClass& parentClass, const SynClass& childClass, bool isAttribute)
        : m_parentClass(&parentClass)
        , m_childClass(&childClass)
        , m_isAttribute(isAttribute)
    {
    }

    const SynClass& parentClass() const { return *m_parentClass; }
    const SynClass& childClass() const { return *m_childClass; }
    bool isAttribute() const { return m_isAttribute; }

    bool operator==(const SynExtensionDeclaration&) const = default;
    // "SynExtensionDeclaration: {SynEntryBase can contain SynAtomTitle}"
    std::string description() const;

private:
    const SynClass* m_parentClass;
    const SynClass* m_childClass;
    bool m_isAttribute;
};

// Declarations made while one tree is parsed: declaring class -> parent
// class -> declarations in the order made.
struct SynExtensionDeclarationsCache {
    std::unordered_map<const SynClass*, std::unordered_map<const SynClass*, std::vector<SynExtensionDeclaration>>>
        byDeclaringClass;
    // Every parent class a declaration was made for (kept when one is
    // removed): an object of a class outside it has nothing to look up.
    std::unordered_set<const SynClass*> parentClasses;
};

// Attribute names and markers declared per class in one tree.
struct SynAttributeDeclarationsCache {
    std::unordered_map<const SynClass*, std::shared_ptr<std::vector<std::string>>> byClass;
};

// Classes to make in place of others while parsing.
using SynSurrogates = std::map<const SynClass*, const SynClass*>;

// One extension class's entry: a single object or a list (possibly
// empty). A feed holds tens of thousands, so it keeps one or the other.
struct SynExtensionSlot {
    using Object = std::shared_ptr<SynExtensionObject>;
    using List = std::vector<Object>;

    const SynClass* extensionClass = nullptr;
    std::variant<Object, List> stored;

    bool isList() const { return std::holds_alternative<List>(stored); }
    // The single object; null for a list.
    const Object& object() const;
    // The list; empty for a single object.
    const List& objects() const;
};

// The base of every object of the feed protocol: element classes, entries,
// feeds and the service document. One object stands for one XML element: its
// attributes as strings, its known children as extension objects keyed by
// their class, optionally its text (content value) and raw copies of its
// child elements, and, unless told otherwise, everything nobody recognised,
// so that writing the object back reproduces the element.
//
// Objects are shared (std::shared_ptr) and made in two steps: the class's
// factory, then init() (built in code; see object()) or initWithXMLElement
// (parsed). Subclasses say what they hold through their SynClass descriptor
// (attributes, content, child XML, children) and add typed accessors; only
// formats the declarations cannot express override the virtual steps.
//
// An object tree is used by one thread at a time. Parses of different
// documents may run on different threads: the only process-wide state they
// share is the class descriptors (immutable) and the registry (read-only
// after start-up).
class SynObject : public SynExtensionObject, public std::enable_shared_from_this<SynObject> {
public:
    static const SynClass& staticClass();
    const SynClass& synClass() const override { return staticClass(); }
    SynObject* asObject() final { return this; }

    // The markers in the attribute declarations for a content value and for
    // kept child elements; no attribute name begins with a blank.
    static constexpr std::string_view ContentMarker = " __content";
    static constexpr std::string_view ChildXMLMarker = " __childXML";

    SynObject() = default;
    ~SynObject() override;
    SynObject(const SynObject&) = delete;
    SynObject& operator=(const SynObject&) = delete;

    // --- Creation ---

    // A new object of `cls` built in code (init() run).
    static std::shared_ptr<SynObject> objectOfClass(const SynClass& cls);
    template<class T>
    static std::shared_ptr<T> makeObject()
    {
        return std::static_pointer_cast<T>(objectOfClass(T::staticClass()));
    }
    // Fresh declaration caches and the class's parse declarations.
    virtual void init();
    void initWithServiceVersion(const std::optional<std::string>& serviceVersion);

    // A new object of `cls` parsed from `element` under `parent`. The
    // element's cached child and attribute wrappers are dropped once the
    // object is made (those it keeps as unknown nodes live on in it): they
    // would otherwise hold a wrapper for every node of the tree.
    static std::shared_ptr<SynObject> objectWithXMLElement(
        const SynClass& cls, const std::shared_ptr<SynXMLElement>& element, SynObject* parent);
    // The root of a parse: version, surrogates and the ignore flag set first.
    static std::shared_ptr<SynObject> objectWithXMLElement(const SynClass& cls,
        const std::shared_ptr<SynXMLElement>& element, const std::optional<std::string>& serviceVersion,
        std::shared_ptr<const SynSurrogates> surrogates, bool shouldIgnoreUnknowns);
    // Parses the element (see the steps in SynObject.cpp). Subclasses that
    // read more call this first, then read through the helpers below so that
    // what they read is marked parsed.
    virtual void initWithXMLElement(const std::shared_ptr<SynXMLElement>& element, SynObject* parent);
    void initWithXMLElementParentServiceVersionSurrogatesShouldIgnoreUnknowns(
        const std::shared_ptr<SynXMLElement>& element, SynObject* parent,
        const std::optional<std::string>& serviceVersion, std::shared_ptr<const SynSurrogates> surrogates,
        bool shouldIgnoreUnknowns);

    // --- Extensions, keyed by class ---

    // Null removes the entry; otherwise the object replaces what was stored.
    void setObjectForExtensionClass(std::shared_ptr<SynExtensionObject> object, const SynClass& cls);
    // nullopt removes the entry; a list (possibly empty) replaces it.
    void setObjectsForExtensionClass(
        std::optional<std::vector<std::shared_ptr<SynExtensionObject>>> objects, const SynClass& cls);
    // A second object turns a single entry into a list.
    void addObjectForExtensionClass(std::shared_ptr<SynExtensionObject> object, const SynClass& cls);
    // Removes every stored object equal to `object`.
    void removeObjectForExtensionClass(const SynExtensionObject& object, const SynClass& cls);
    // The single object, or a list's first; null when absent or empty.
    std::shared_ptr<SynExtensionObject> objectForExtensionClass(const SynClass& cls) const;
    // The stored list, or a single object as a list; nullopt when absent.
    std::optional<std::vector<std::shared_ptr<SynExtensionObject>>> objectsForExtensionClass(const SynClass& cls) const;
    void setAttributeValueForExtensionClass(const std::optional<std::string>& value, const SynClass& attributeClass);
    std::optional<std::string> attributeValueForExtensionClass(const SynClass& attributeClass) const;
    // Gives an object without element name the class's qualified name.
    void ensureObjectHasXMLNameForExtensionClass(SynExtensionObject& object, const SynClass& cls);
    const std::vector<SynExtensionSlot>& extensions() const { return m_extensions; }
    void setExtensions(std::vector<SynExtensionSlot> extensions) { m_extensions = std::move(extensions); }

    template<class T>
    std::shared_ptr<T> objectForExtension() const
    {
        return std::dynamic_pointer_cast<T>(objectForExtensionClass(T::staticClass()));
    }
    // The objects of class T (empty when none).
    template<class T>
    std::vector<std::shared_ptr<T>> objectsForExtension() const
    {
        std::vector<std::shared_ptr<T>> typed;
        if (auto all = objectsForExtensionClass(T::staticClass())) {
            for (const auto& object : *all) {
                if (auto item = std::dynamic_pointer_cast<T>(object))
                    typed.push_back(std::move(item));
            }
        }
        return typed;
    }
    // An empty list removes the entry.
    template<class T>
    void setObjectsForExtension(const std::vector<std::shared_ptr<T>>& objects)
    {
        if (objects.empty()) {
            setObjectsForExtensionClass(std::nullopt, T::staticClass());
            return;
        }
        setObjectsForExtensionClass(
            std::vector<std::shared_ptr<SynExtensionObject>>(objects.begin(), objects.end()), T::staticClass());
    }

    // --- Declarations ---

    virtual void addExtensionDeclarations();
    virtual void addParseDeclarations();
    void addExtensionDeclarationForParentClass(const SynClass& parent, const SynClass& child, bool isAttribute = false);
    void addExtensionDeclarationForParentClass(const SynClass& parent, const std::vector<const SynClass*>& children);
    void addAttributeExtensionDeclarationForParentClass(const SynClass& parent, const SynClass& child);
    void removeExtensionDeclarationForParentClass(const SynClass& parent, const SynClass& child);
    void removeAttributeExtensionDeclarationForParentClass(const SynClass& parent, const SynClass& child);
    // The declarations this object's class made for `parent`; null when none.
    const std::vector<SynExtensionDeclaration>* extensionDeclarationsForParentClass(const SynClass& parent) const;
    void addLocalAttributeDeclarations(const std::vector<std::string_view>& names);
    void addAttributeDeclarationMarker(std::string_view marker);
    void addContentValueDeclaration() { addAttributeDeclarationMarker(ContentMarker); }
    void addChildXMLElementsDeclaration() { addAttributeDeclarationMarker(ChildXMLMarker); }
    const std::vector<std::string>& attributeDeclarations() const;
    void setAttributeDeclarations(std::vector<std::string> names);
    // The caches in use: this object's, else its parent's (up the chain).
    SynExtensionDeclarationsCache* extensionDeclarationsCache() const;
    SynAttributeDeclarationsCache* attributeDeclarationsCache() const;
    void setExtensionDeclarationsCache(std::shared_ptr<SynExtensionDeclarationsCache> cache);
    void setAttributeDeclarationsCache(std::shared_ptr<SynAttributeDeclarationsCache> cache);
    void clearExtensionDeclarationsCache();

    // --- Attributes (qualified name -> string) ---

    // nullopt removes the attribute.
    void setStringValueForAttribute(const std::optional<std::string>& value, std::string_view name);
    std::optional<std::string> stringValueForAttribute(std::string_view name) const;
    // The integer at the start of the value; nullopt when absent, empty, or
    // beyond 32 bits.
    std::optional<int32_t> intNumberForAttribute(std::string_view name) const;
    // nullopt when absent or beyond 64 bits; 0 for an empty value.
    std::optional<int64_t> longLongNumberForAttribute(std::string_view name) const;
    std::optional<double> doubleNumberForAttribute(std::string_view name) const;
    // Read with "." as the decimal point whatever the locale; nullopt when
    // absent, empty or not a number.
    std::optional<os::Decimal> decimalNumberForAttribute(std::string_view name) const;
    std::optional<SynDateTime> dateTimeForAttribute(std::string_view name) const;
    // nullopt when missing, empty or no URL.
    std::optional<os::Url> URLForAttribute(std::string_view name) const;
    // Default YES: YES unless the value equals "false" (any case). Default
    // NO: YES only when the value equals "true" (any case).
    bool boolValueForAttribute(std::string_view name, bool defaultValue) const;
    // Removes the attribute when `value` equals the default, else writes
    // "true" or "false".
    void setBoolValue(bool value, bool defaultValue, std::string_view name);
    void setExplicitBoolValue(bool value, std::string_view name);
    void setIntegerValueForAttribute(std::optional<int64_t> value, std::string_view name);
    void setDoubleValueForAttribute(std::optional<double> value, std::string_view name);
    void setDecimalNumberValue(const std::optional<os::Decimal>& value, std::string_view name);
    void setDateTimeValue(const std::optional<SynDateTime>& value, std::string_view name);
    const SynAttributes& attributes() const { return m_attributes; }
    void setAttributes(SynAttributes attributes) { m_attributes = std::move(attributes); }

    // --- Content value and child XML (for classes that declare them) ---

    bool hasDeclaredContentValue() const;
    // Reported through the assertion handler when not declared.
    std::optional<std::string> contentStringValue() const;
    void setContentStringValue(const std::optional<std::string>& value);
    // NO for classes that read their text (so it is no unknown node) but
    // keep none: their element is always written empty.
    virtual bool keepsContentValue() const { return true; }
    bool hasDeclaredChildXMLElements() const;
    const std::vector<std::shared_ptr<SynXMLNode>>& childXMLElements() const { return rare().childXMLElements; }
    void setChildXMLElements(std::vector<std::shared_ptr<SynXMLNode>> elements);
    void addChildXMLElement(std::shared_ptr<SynXMLNode> element);

    // --- Unknown nodes ---

    const std::vector<std::shared_ptr<SynXMLNode>>& unknownChildren() const
    {
        return m_unknownNodes.children(m_sourceElement.tree);
    }
    void setUnknownChildren(std::vector<std::shared_ptr<SynXMLNode>> nodes)
    {
        m_unknownNodes.setChildren(std::move(nodes));
    }
    const std::vector<std::shared_ptr<SynXMLNode>>& unknownAttributes() const
    {
        return m_unknownNodes.attributes(m_sourceElement.tree);
    }
    void setUnknownAttributes(std::vector<std::shared_ptr<SynXMLNode>> nodes)
    {
        m_unknownNodes.setAttributes(std::move(nodes));
    }
    bool shouldIgnoreUnknowns() const { return m_shouldIgnoreUnknowns; }
    void setShouldIgnoreUnknowns(bool ignore) { m_shouldIgnoreUnknowns = ignore; }

    // --- Namespaces (prefix -> URI; "" is the default namespace) ---

    const std::optional<SynStringDictionary>& namespaces() const { return rare().namespaces; }
    void setNamespaces(std::optional<SynStringDictionary> namespaces);
    void addNamespaces(const SynStringDictionary& namespaces);
    // The parent's complete namespaces with this object's laid over them.
    std::optional<SynStringDictionary> completeNamespaces() const;
    void pruneInheritedNamespaces();
    static std::optional<SynStringDictionary> dictionaryForElementNamespaces(const SynXMLElement& element);

    // --- Name, parent ---

    std::optional<std::string> elementName() const;
    void setElementName(const std::optional<std::string>& name);
    // Not owned; null once the parent is gone.
    SynObject* parent() const { return m_parent.expired() ? nullptr : m_parentPointer; }
    void setParent(SynObject* parent);

    // --- Versions ---

    std::optional<std::string> serviceVersion() const;
    void setServiceVersion(const std::optional<std::string>& version);
    std::optional<std::string> coreProtocolVersion() const;
    bool isCoreProtocolVersion1() const;
    bool isServiceVersionAtLeast(std::string_view version) const;
    bool isServiceVersionAtMost(std::string_view version) const;

    // --- User data and properties ---

    const std::any& userData() const { return rare().userData; }
    void setUserData(std::any data);
    // "_XMLElement" holds the element the object was parsed from
    // (std::shared_ptr<SynXMLElement>, a new wrapper of it on each call:
    // the object keeps the node, not a wrapper), "_XMLDocument" the parsed
    // document a root keeps (std::shared_ptr<SynXMLDocument>).
    std::any propertyForKey(std::string_view key) const;
    // An empty value removes the key.
    void setPropertyForKey(std::any value, std::string_view key);
    std::map<std::string, std::any> properties() const;
    void setProperties(std::map<std::string, std::any> properties);

    // --- Equality, copy, description ---

    // The other object is of this class or a subclass, with equal
    // extensions, attributes (but those the class ignores), content and
    // child XML. Names, namespaces, unknown nodes and the rest do not count.
    bool isEqual(const SynExtensionObject& other) const override;
    std::shared_ptr<SynExtensionObject> copy() const override;
    std::string description() const override;
    virtual std::vector<std::string> itemsForDescription() const;
    std::string descriptionWithItems(const std::vector<std::string>& items) const;
    bool hasAttributesEqualToAttributesOf(const SynObject& other) const;
    bool hasContentValueEqualToContentValueOf(const SynObject& other) const;
    bool hasChildXMLElementsEqualToChildXMLElementsOf(const SynObject& other) const;

    // --- Parse steps and helpers ---

    // `nearestCache` is the declarations cache this object reads (the nearest
    // up the chain).
    void parseExtensionsForElement(const SynXMLElement& element, SynExtensionDeclarationsCache& nearestCache);
    virtual void parseAttributesForElement(const SynXMLElement& element);
    void parseContentValueForElement(const SynXMLElement& element);
    void keepChildXMLElementsForElement(const SynXMLElement& element);
    void addUnknownChildNodesForElement(const SynXMLElement& element);
    // The objects made of the children named `qualifiedName` (local name
    // "*": every child element with the name's prefix), in document order;
    // `cls` null lets the registry choose per element. Every child found is
    // marked parsed.
    std::vector<std::shared_ptr<SynObject>> objectOrArrayForChildrenOfElement(const SynXMLElement& element,
        std::string_view qualifiedName, const std::optional<std::string>& uri, const SynClass* cls);
    // The one child found by childWithQualifiedName made into an object.
    std::shared_ptr<SynObject> objectForChildOfElement(const SynXMLElement& element, std::string_view qualifiedName,
        const std::optional<std::string>& uri, const SynClass* cls);
    // The one child of that name (name and URI "*": any child node), marked
    // parsed; null when there is none, and also when there are several:
    // outside data may repeat what a class expects once, so that is logged,
    // not asserted.
    std::shared_ptr<SynXMLNode> childWithQualifiedName(
        std::string_view qualifiedName, const std::optional<std::string>& uri, const SynXMLElement& element);
    // The child elements by local name in `uri`, else by qualified name
    // (unless its prefix is declared there for another namespace), into
    // `found` (emptied first).
    // `among`, when given, holds every child of the name's local part (see
    // SynXMLElement::elementNodesForName).
    static void elementsForName(std::string_view qualifiedName, const std::optional<std::string>& uri,
        const SynXMLElement& element, std::vector<xmlNodePtr>& found,
        std::optional<std::span<const xmlNodePtr>> among = std::nullopt);
    // The child elements whose namespace has `prefix`, into `found`.
    static void childrenOfElement(
        const SynXMLElement& element, std::string_view prefix, std::vector<xmlNodePtr>& found);
    // The element's text children joined, each marked parsed; "" when it
    // has none.
    std::string stringValueFromElement(const SynXMLElement& element);
    // The same as a view of the one text node (nearly always), else of the
    // texts joined into `joined`.
    std::string_view textFromElement(const SynXMLElement& element, std::string& joined);
    std::optional<int32_t> intNumberValueFromElement(const SynXMLElement& element);
    std::optional<double> doubleNumberValueFromElement(const SynXMLElement& element);
    std::optional<SynDateTime> dateTimeFromElement(const SynXMLElement& element);
    std::shared_ptr<SynXMLNode> attributeForName(std::string_view name, const SynXMLElement& element);
    std::shared_ptr<SynXMLNode> attributeForLocalNameURI(
        std::string_view localName, std::string_view uri, const SynXMLElement& element);
    std::optional<std::string> stringForAttributeName(std::string_view name, const SynXMLElement& element);
    std::optional<std::string> stringForAttributeLocalNameURI(
        std::string_view localName, std::string_view uri, const SynXMLElement& element);
    // The value of the attribute extension of class `cls`: by local name in
    // the class's namespace, else by its qualified name unless that name's
    // prefix is declared for another namespace. Marked parsed.
    std::optional<std::string> stringForExtensionAttribute(const SynClass& cls, const SynXMLElement& element);
    std::optional<int32_t> intNumberForAttributeName(std::string_view name, const SynXMLElement& element);
    std::optional<double> doubleNumberForAttributeName(std::string_view name, const SynXMLElement& element);
    bool boolForAttributeName(std::string_view name, const SynXMLElement& element);
    std::optional<SynDateTime> dateTimeForAttributeName(std::string_view name, const SynXMLElement& element);
    void handleParsedElement(const SynXMLNode& node);
    void handleParsedAttribute(const SynXMLNode& node);
    static const std::string& qualifiedNameForExtensionClass(const SynClass& cls);

    // --- Generation ---

    virtual std::shared_ptr<SynXMLElement> XMLElement() const;
    std::shared_ptr<SynXMLElement> XMLElementWithExtensionsAndDefaultName(
        std::optional<std::string_view> defaultName) const;
    // Version "1.0", encoding "UTF-8".
    std::shared_ptr<SynXMLDocument> XMLDocument() const;
    // An upload body other than the object's XML document (an entry with
    // media): fills the outputs given and answers true. Plain objects have
    // none: false, outputs untouched.
    virtual bool generateContentInputStream(
        std::shared_ptr<os::InputStream>* stream, uint64_t* length, SynStringDictionary* headers) const;
    void addNamespacesToElement(SynXMLElement& element) const;
    void addAttributesToElement(SynXMLElement& element) const;
    void addContentValueToElement(SynXMLElement& element) const;
    void addChildXMLElementsToElement(SynXMLElement& element) const;
    void addExtensionsToElement(SynXMLElement& element) const;
    void addUnknownChildNodesToElement(SynXMLElement& element) const;
    static void addToElementXMLElementsForArray(
        SynXMLElement& element, const std::vector<std::shared_ptr<SynExtensionObject>>& objects);
    static void addToElementXMLElementForObject(SynXMLElement& element, const SynExtensionObject& object);
    // A child element holding the text, when the text is not empty.
    static std::shared_ptr<SynXMLElement> addToElementChildWithStringValueIfNonEmpty(
        SynXMLElement& element, const std::optional<std::string>& text, std::string_view name);
    static void addToElementAttributeValueWithInteger(SynXMLElement& element, int64_t value, std::string_view name);
    // Control characters removed; nothing for nullopt.
    static void addToElementAttributeValueIfNonNil(
        SynXMLElement& element, const std::optional<std::string>& value, std::string_view name);
    // With a URI the attribute gets the provisional name for it, which the
    // namespace fix-up resolves.
    static void addToElementAttributeValueIfNonNil(SynXMLElement& element, const std::optional<std::string>& value,
        std::string_view qualifiedName, const std::optional<std::string>& uri);

    // --- Class registry ---

    // The class for a "feed", "entry" or "service" element, asked by
    // `receiver` (a feed class gets its default entry class for entries
    // of no known kind); null for any other element.
    static const SynClass* objectClassForXMLElement(const SynClass& receiver, const SynXMLElement& element);
    const std::shared_ptr<const SynSurrogates>& surrogates() const { return rare().surrogates; }
    void setSurrogates(std::shared_ptr<const SynSurrogates> surrogates);
    // The first surrogate for `cls` up the parent chain, else `cls`.
    const SynClass& classOrSurrogateForClass(const SynClass& cls) const;

protected:
    // What a subclass copy() adds its own fields to.
    std::shared_ptr<SynObject> copyObject() const;

private:
    void parseElement(const SynXMLElement& element, SynExtensionDeclarationsCache& extensionCache,
        SynAttributeDeclarationsCache& attributeCache);
    void endParse(SynXMLElement& element);
    static void childrenNamed(const SynXMLElement& element, std::string_view qualifiedName,
        const std::optional<std::string>& uri, std::vector<xmlNodePtr>& found,
        std::optional<std::span<const xmlNodePtr>> among = std::nullopt);
    void parseExtensionChildren(const SynXMLElement& element, std::string_view qualifiedName, const SynClass& cls,
        std::optional<std::span<const xmlNodePtr>> among);
    std::shared_ptr<SynObject> makeChild(const SynClass* cls, const std::shared_ptr<SynXMLElement>& child);
    std::shared_ptr<SynObject> makeChild(const SynClass* cls, const SynXMLElement& parent, xmlNodePtr child);
    // The arena of the parse this object belongs to (its root's); null for
    // objects built in code.
    const std::shared_ptr<SynObjectArena>& objectArena() const;
    // The name table of the parse this object belongs to; null for objects
    // built in code.
    SynElementNames* elementNames() const;
    SynExtensionSlot* slotFor(const SynClass& cls);
    const SynExtensionSlot* slotFor(const SynClass& cls) const;
    void removeSlot(const SynClass& cls);
    std::vector<std::string>& mutableAttributeDeclarations();
    std::vector<const SynExtensionSlot*> slotsInOutputOrder() const;
    void wrapUnknownNodes() const;
    std::shared_ptr<SynXMLElement> sourceElement() const;

    // What few objects hold, made when first set: a feed of thousands of
    // objects keeps one pointer in each instead. Namespace declarations
    // (most elements make none), kept child XML, the surrogates and the
    // declaration caches of a parse's root (or of an object built in code),
    // the arena and name table of a parse's root, user data, properties.
    struct Rare {
        std::optional<SynStringDictionary> namespaces;
        std::vector<std::shared_ptr<SynXMLNode>> childXMLElements;
        std::shared_ptr<const SynSurrogates> surrogates;
        std::shared_ptr<SynExtensionDeclarationsCache> extensionDeclarationsCache;
        std::shared_ptr<SynAttributeDeclarationsCache> attributeDeclarationsCache;
        std::shared_ptr<SynObjectArena> objectArena;
        std::shared_ptr<SynElementNames> elementNames;
        std::any userData;
        std::map<std::string, std::any, std::less<>> properties;
    };
    // An empty one when none was made.
    const Rare& rare() const;
    Rare& mutableRare();
    // The field of the nearest object up the chain (this one first) whose
    // rare part sets it; null when none does. What a parse's root holds is
    // asked for by every object of the parse.
    template<typename Field>
    const Field* nearestRareField(Field Rare::*field) const
    {
        for (const SynObject* object = this; object; object = object->parent()) {
            if (object->m_rare && object->m_rare.get()->*field)
                return &(object->m_rare.get()->*field);
        }
        return nullptr;
    }

    // Shared with the parse's other objects of the name (see
    // SynElementNames); null when the object has none.
    std::shared_ptr<const std::string> m_elementName;
    std::weak_ptr<SynObject> m_parent;
    SynObject* m_parentPointer = nullptr;
    std::shared_ptr<std::vector<std::string>> m_attributeDeclarations;
    bool m_sharesAttributeDeclarations = false;
    bool m_shouldIgnoreUnknowns = false;
    // Made in its parse's arena, which can then hold its attributes too.
    bool m_madeInParseArena = false;
    std::vector<SynExtensionSlot> m_extensions;
    SynAttributes m_attributes;
    SynStoredText m_contentValue;
    SynUnknownNodes m_unknownNodes;
    // Null when not set (see internedVersion in the .cpp file).
    const std::string* m_serviceVersion = nullptr;
    std::unique_ptr<Rare> m_rare;
    SynXMLNode::Reference m_sourceElement;
};
