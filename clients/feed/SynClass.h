#pragma once

#include "clients/feed/SynObjectArena.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class SynClass;
class SynExtensionObject;
class SynObject;

// A namespace with its customary prefix.
struct SynNamespace {
    std::string_view prefix;
    std::string_view uri;
};

// A child declaration as a class writes it: the child class (looked up when
// used, so classes may name each other in any order), whether it is an
// attribute extension, and the parent class it applies to (none: the class
// of the object that declares, which for a subclass is the subclass).
struct SynChildDeclaration {
    const SynClass& (*childClass)();
    bool isAttribute = false;
    const SynClass& (*parentClass)() = nullptr;
};

template<class Child>
SynChildDeclaration synChild()
{
    return {&Child::staticClass, false, nullptr};
}

template<class Child>
SynChildDeclaration synAttributeChild()
{
    return {&Child::staticClass, true, nullptr};
}

// Declares `Child` for objects of class `Parent` below the declaring one.
template<class Child, class Parent>
SynChildDeclaration synChildOf()
{
    return {&Child::staticClass, false, &Parent::staticClass};
}

// What one class says of itself, written with designated initialisers in
// the class's .cpp file. Everything a class declares applies after what its
// superclass declares.
struct SynClassSpec {
    // The element (or attribute) the class stands for: its namespace and
    // local name. Classes without a local name are not extensions: they are
    // bases, or roots written under their class name.
    SynNamespace ns{};
    std::string_view localName{};
    // Local attributes in declaration order; whether the element's text is
    // the value; whether child elements are kept as raw XML.
    std::vector<std::string_view> attributes{};
    bool content = false;
    bool childXML = false;
    // Declared attributes that equality skips.
    std::vector<std::string_view> ignoredForEquality{};
    // Children, in declaration order.
    std::vector<SynChildDeclaration> children{};
    // For declarations the lists cannot say: run after this class's
    // attributes (parse) or children (extensions).
    void (*parseDeclarations)(SynObject&) = nullptr;
    void (*extensionDeclarations)(SynObject&) = nullptr;
    // The kind term of an entry or feed class, and its kind attribute value.
    std::optional<std::string> standardKind{};
    std::optional<std::string> standardKindAttributeValue{};
    // Whether the class enters the kind maps at start-up (concrete entry
    // and feed classes; their bases and upload entries do not).
    bool registersKind = false;
    // The version assumed when none is set; inherited when not given.
    std::optional<std::string> defaultServiceVersion{};
    // For feed classes: the class of entries the registry cannot place.
    const SynClass& (*defaultClassForEntries)() = nullptr;
    // A base only its subclasses stand for in XML (made from XML itself,
    // it reports a programming error).
    bool abstractClass = false;
};

// The runtime descriptor of a feed class: its name, superclass, element
// name, declarations, kind terms and factory. One per class, made once
// (function-local static, so safe from any thread) and never changed.
class SynClass {
public:
    using Factory = std::shared_ptr<SynExtensionObject> (*)(const std::shared_ptr<SynObjectArena>& arena);

    SynClass(std::string_view name, const SynClass* superclass, Factory factory, SynClassSpec spec);
    SynClass(const SynClass&) = delete;
    SynClass& operator=(const SynClass&) = delete;

    const std::string& name() const { return m_name; }
    const SynClass* superclass() const { return m_superclass; }
    // The same class or one derived from it.
    bool isSubclassOf(const SynClass& other) const;

    // A new, uninitialised object of the class (see SynObject::object),
    // made in `arena` when given, else on the heap.
    std::shared_ptr<SynExtensionObject> make(const std::shared_ptr<SynObjectArena>& arena = nullptr) const
    {
        return m_factory(arena);
    }

    // Whether the class stands for an element or attribute of its own.
    bool isExtension() const { return !m_spec.localName.empty(); }
    // nullopt when the class names no namespace.
    const std::optional<std::string>& extensionElementURI() const { return m_uri; }
    std::string extensionElementPrefix() const { return std::string(m_spec.ns.prefix); }
    std::string extensionElementLocalName() const { return std::string(m_spec.localName); }
    // "prefix:local", or the local name alone for Atom or no namespace.
    const std::string& qualifiedName() const { return m_qualifiedName; }

    const SynClassSpec& spec() const { return m_spec; }
    // The chain from the root class down to this one.
    std::vector<const SynClass*> lineage() const;

    std::optional<std::string> standardKind() const { return m_spec.standardKind; }
    std::optional<std::string> standardKindAttributeValue() const { return m_spec.standardKindAttributeValue; }
    std::optional<std::string> defaultServiceVersion() const;
    // The nearest class's answer up the chain; null when none answers.
    const SynClass* defaultClassForEntries() const;
    // The union of the chain's equality exceptions.
    bool ignoresForEquality(std::string_view attribute) const;

private:
    std::string m_name;
    const SynClass* m_superclass;
    Factory m_factory;
    SynClassSpec m_spec;
    std::string m_qualifiedName;
    std::optional<std::string> m_uri;
};

// The descriptor of class `Self`, derived from `Base`, with its spec.
#define SYN_DEFINE_CLASS(Self, Base, ...)                                                                              \
    const SynClass& Self::staticClass()                                                                                \
    {                                                                                                                  \
        static const SynClass descriptor(                                                                              \
            #Self, &Base::staticClass(),                                                                               \
            [](const std::shared_ptr<SynObjectArena>& arena) {                                                         \
                return std::static_pointer_cast<SynExtensionObject>(makeSharedInArena<Self>(arena));                   \
            },                                                                                                         \
            SynClassSpec __VA_ARGS__);                                                                                 \
        return descriptor;                                                                                             \
    }

// The descriptor of a root class (SynObject, SynAttribute).
#define SYN_DEFINE_ROOT_CLASS(Self, ...)                                                                               \
    const SynClass& Self::staticClass()                                                                                \
    {                                                                                                                  \
        static const SynClass descriptor(                                                                              \
            #Self, nullptr,                                                                                            \
            [](const std::shared_ptr<SynObjectArena>& arena) {                                                         \
                return std::static_pointer_cast<SynExtensionObject>(makeSharedInArena<Self>(arena));                   \
            },                                                                                                         \
            SynClassSpec __VA_ARGS__);                                                                                 \
        return descriptor;                                                                                             \
    }

// In the body of every class with a descriptor: the descriptor of the class
// and of an object's dynamic class.
#define SYN_DESCRIPTOR()                                                                                               \
public:                                                                                                                \
    static const SynClass& staticClass();                                                                              \
    const SynClass& synClass() const override                                                                          \
    {                                                                                                                  \
        return staticClass();                                                                                          \
    }

// In the body of every feed element class: its descriptor and the typed
// factory.
#define SYN_CLASS(Self)                                                                                                \
    SYN_DESCRIPTOR()                                                                                                   \
    static std::shared_ptr<Self> object()                                                                              \
    {                                                                                                                  \
        return SynObject::makeObject<Self>();                                                                          \
    }
