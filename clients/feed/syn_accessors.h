/*
 * Macros that write small member functions into the body of a class derived from SynObject. The
 * functions add no fields: a getter asks the object each time and a setter passes its value on, so
 * the data stays in one place, keyed by attribute name or by the child's staticClass(). For child
 * macros, Type must therefore be fully defined before the class that uses them, and the string,
 * number, date, flag and text forms also need the matching factory on Type. Each expansion ends
 * with a function body, so no semicolon is needed, and the functions take the access level in
 * force where the macro stands.
 */
#pragma once

// Typed accessors of feed classes, one line each in a class body: over the
// object's attribute dictionary, or over its extension store for child
// elements and attribute extensions. A nullopt or null argument removes.
#include "clients/feed/SynObject.h"

// SYN_STRING_ATTRIBUTE(rel, setRel, "rel"), for example, makes rel() and setRel(value), both using
// the key "rel", so reading and writing cannot drift apart. The argument `name` is pasted as an
// expression into both bodies and evaluated on each call; it must not use an identifier called
// `value`, which inside the setter would mean the setter's parameter. The getter returns a string
// by value, so changing the result does not change the object; call the setter for that. In the
// SynObject calls the name comes last when setting, after the value.
#define SYN_STRING_ATTRIBUTE(getter, setter, name)                                                                     \
    std::optional<std::string> getter() const                                                                          \
    {                                                                                                                  \
        return stringValueForAttribute(name);                                                                          \
    }                                                                                                                  \
    void setter(const std::optional<std::string>& value)                                                               \
    {                                                                                                                  \
        setStringValueForAttribute(value, name);                                                                       \
    }

// 32-bit integers: nullopt when absent, empty or beyond 32 bits.
#define SYN_INT_ATTRIBUTE(getter, setter, name)                                                                        \
    std::optional<int32_t> getter() const                                                                              \
    {                                                                                                                  \
        return intNumberForAttribute(name);                                                                            \
    }                                                                                                                  \
    void setter(std::optional<int64_t> value)                                                                          \
    {                                                                                                                  \
        setIntegerValueForAttribute(value, name);                                                                      \
    }

// 64-bit integers: nullopt when absent or beyond 64 bits.
#define SYN_LONG_ATTRIBUTE(getter, setter, name)                                                                       \
    std::optional<int64_t> getter() const                                                                              \
    {                                                                                                                  \
        return longLongNumberForAttribute(name);                                                                       \
    }                                                                                                                  \
    void setter(std::optional<int64_t> value)                                                                          \
    {                                                                                                                  \
        setIntegerValueForAttribute(value, name);                                                                      \
    }

#define SYN_DOUBLE_ATTRIBUTE(getter, setter, name)                                                                     \
    std::optional<double> getter() const                                                                               \
    {                                                                                                                  \
        return doubleNumberForAttribute(name);                                                                         \
    }                                                                                                                  \
    void setter(std::optional<double> value)                                                                           \
    {                                                                                                                  \
        setDoubleValueForAttribute(value, name);                                                                       \
    }

// The same pair for os::Decimal, without a step through double in these functions. The setter
// takes its argument by const reference, unlike the double form, which takes it by value; callers
// write both the same way. The getter gives a separate optional, so arithmetic on the result
// leaves the attribute alone until the setter is called with the new number.
#define SYN_DECIMAL_ATTRIBUTE(getter, setter, name)                                                                    \
    std::optional<os::Decimal> getter() const                                                                          \
    {                                                                                                                  \
        return decimalNumberForAttribute(name);                                                                        \
    }                                                                                                                  \
    void setter(const std::optional<os::Decimal>& value)                                                               \
    {                                                                                                                  \
        setDecimalNumberValue(value, name);                                                                            \
    }

// A date-time kept in an attribute of this element, handed over as a SynDateTime so that callers
// do not deal with its text; reading and writing the text is left to the two SynObject calls. For
// a date that is the text of a child element, use SYN_CHILD_DATE: that one looks up a child object
// first and builds a new child when setting, while this one works on the element's own attributes
// and creates no object. A getter result of nullopt must be checked before use.
#define SYN_DATE_ATTRIBUTE(getter, setter, name)                                                                       \
    std::optional<SynDateTime> getter() const                                                                          \
    {                                                                                                                  \
        return dateTimeForAttribute(name);                                                                             \
    }                                                                                                                  \
    void setter(const std::optional<SynDateTime>& value)                                                               \
    {                                                                                                                  \
        setDateTimeValue(value, name);                                                                                 \
    }

// A boolean with a default: the default is written as no attribute.
#define SYN_BOOL_ATTRIBUTE(getter, setter, name, defaultValue)                                                         \
    bool getter() const                                                                                                \
    {                                                                                                                  \
        return boolValueForAttribute(name, defaultValue);                                                              \
    }                                                                                                                  \
    void setter(bool value)                                                                                            \
    {                                                                                                                  \
        setBoolValue(value, defaultValue, name);                                                                       \
    }

// The element's text as the class's value.
#define SYN_CONTENT_VALUE(getter, setter)                                                                              \
    std::optional<std::string> getter() const                                                                          \
    {                                                                                                                  \
        return contentStringValue();                                                                                   \
    }                                                                                                                  \
    void setter(const std::optional<std::string>& value)                                                               \
    {                                                                                                                  \
        setContentStringValue(value);                                                                                  \
    }

// A URL read from an attribute; nullopt when it is missing, empty or no URL.
#define SYN_URL_ATTRIBUTE(getter, name)                                                                                \
    std::optional<os::Url> getter() const                                                                              \
    {                                                                                                                  \
        return URLForAttribute(name);                                                                                  \
    }

// An attribute extension (an attribute of this element in another
// namespace, gd:etag).
#define SYN_ATTRIBUTE_EXTENSION(Type, getter, setter)                                                                  \
    std::optional<std::string> getter() const                                                                          \
    {                                                                                                                  \
        return attributeValueForExtensionClass(Type::staticClass());                                                   \
    }                                                                                                                  \
    void setter(const std::optional<std::string>& value)                                                               \
    {                                                                                                                  \
        setAttributeValueForExtensionClass(value, Type::staticClass());                                                \
    }

// One child element.
#define SYN_CHILD(Type, getter, setter)                                                                                \
    std::shared_ptr<Type> getter() const                                                                               \
    {                                                                                                                  \
        return objectForExtension<Type>();                                                                             \
    }                                                                                                                  \
    void setter(std::shared_ptr<Type> value)                                                                           \
    {                                                                                                                  \
        setObjectForExtensionClass(std::move(value), Type::staticClass());                                             \
    }

// A list of child elements (empty when none; an empty list removes them).
#define SYN_CHILD_LIST(Type, getter, setter, adder)                                                                    \
    std::vector<std::shared_ptr<Type>> getter() const                                                                  \
    {                                                                                                                  \
        return objectsForExtension<Type>();                                                                            \
    }                                                                                                                  \
    void setter(const std::vector<std::shared_ptr<Type>>& values)                                                      \
    {                                                                                                                  \
        setObjectsForExtension<Type>(values);                                                                          \
    }                                                                                                                  \
    void adder(std::shared_ptr<Type> value)                                                                            \
    {                                                                                                                  \
        addObjectForExtensionClass(std::move(value), Type::staticClass());                                             \
    }

// A child value element read and written as a string.
#define SYN_CHILD_STRING(Type, getter, setter)                                                                         \
    std::optional<std::string> getter() const                                                                          \
    {                                                                                                                  \
        auto child = objectForExtension<Type>();                                                                       \
        return child ? child->stringValue() : std::nullopt;                                                            \
    }                                                                                                                  \
    void setter(const std::optional<std::string>& value)                                                               \
    {                                                                                                                  \
        setObjectForExtensionClass(Type::valueWithString(value), Type::staticClass());                                 \
    }

// A child value element read and written as an integer.
#define SYN_CHILD_NUMBER(Type, getter, setter)                                                                         \
    std::optional<int32_t> getter() const                                                                              \
    {                                                                                                                  \
        auto child = objectForExtension<Type>();                                                                       \
        return child ? std::optional(child->intValue()) : std::nullopt;                                                \
    }                                                                                                                  \
    void setter(std::optional<int64_t> value)                                                                          \
    {                                                                                                                  \
        setObjectForExtensionClass(Type::valueWithNumber(value), Type::staticClass());                                 \
    }

// A child value element read and written as a date-time.
#define SYN_CHILD_DATE(Type, getter, setter)                                                                           \
    std::optional<SynDateTime> getter() const                                                                          \
    {                                                                                                                  \
        auto child = objectForExtension<Type>();                                                                       \
        return child ? child->dateTimeValue() : std::nullopt;                                                          \
    }                                                                                                                  \
    void setter(const std::optional<SynDateTime>& value)                                                               \
    {                                                                                                                  \
        setObjectForExtensionClass(Type::valueWithDateTime(value), Type::staticClass());                               \
    }

// A flag: an empty child element present (YES) or absent (NO).
#define SYN_CHILD_FLAG(Type, getter, setter)                                                                           \
    bool getter() const                                                                                                \
    {                                                                                                                  \
        return objectForExtension<Type>() != nullptr;                                                                  \
    }                                                                                                                  \
    void setter(bool value)                                                                                            \
    {                                                                                                                  \
        setObjectForExtensionClass(value ? Type::implicitValue() : nullptr, Type::staticClass());                      \
    }

// A text-construct child with a setter from a plain string (nullopt: an
// element without text).
#define SYN_CHILD_TEXT(Type, getter, setter, stringSetter)                                                             \
    SYN_CHILD(Type, getter, setter)                                                                                    \
    void stringSetter(const std::optional<std::string>& value)                                                         \
    {                                                                                                                  \
        setObjectForExtensionClass(Type::textConstructWithString(value), Type::staticClass());                         \
    }
