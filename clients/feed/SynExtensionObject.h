#pragma once

#include "clients/feed/SynClass.h"

#include <memory>
#include <string>

// What a feed object stores as an extension: an element object (SynObject)
// or an attribute extension (SynAttribute). Objects are shared
// (std::shared_ptr); the class they belong to is their SynClass descriptor.
class SynExtensionObject {
public:
    virtual ~SynExtensionObject() = default;

    virtual const SynClass& synClass() const = 0;
    bool isKindOfClass(const SynClass& cls) const { return synClass().isSubclassOf(cls); }
    // The element object this is; null for an attribute extension. A parse
    // asks this of every object it makes, where a dynamic_cast would walk
    // the class hierarchy comparing type names.
    virtual SynObject* asObject() { return nullptr; }

    virtual bool isEqual(const SynExtensionObject& other) const = 0;
    // A new object of the same class holding copies of everything the
    // object holds (no parent, no user data).
    virtual std::shared_ptr<SynExtensionObject> copy() const = 0;
    virtual std::string description() const = 0;
};

// An extension written as one attribute of its parent element instead of a
// child element (gd:etag on an entry). The class names the attribute.
class SynAttribute : public SynExtensionObject {
public:
    static const SynClass& staticClass();
    const SynClass& synClass() const override { return staticClass(); }

    // A new attribute object of class `cls` with the value, made in `arena`
    // when given.
    static std::shared_ptr<SynAttribute> attributeWithValue(const SynClass& cls,
        const std::optional<std::string>& value, const std::shared_ptr<SynObjectArena>& arena = nullptr);

    const std::optional<std::string>& stringValue() const { return m_value; }
    void setStringValue(const std::optional<std::string>& value) { m_value = value; }

    // Both attributes with equal values (both absent counts as equal).
    bool isEqual(const SynExtensionObject& other) const override;
    std::shared_ptr<SynExtensionObject> copy() const override;
    // "SynETagAttribute 0x...: {gd:etag=W/1}"
    std::string description() const override;

private:
    std::optional<std::string> m_value;
};

// In the body of an attribute extension class.
#define SYN_ATTRIBUTE_CLASS(Self) SYN_DESCRIPTOR()
