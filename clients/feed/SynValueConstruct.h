#pragma once

#include "clients/feed/syn_accessors.h"

// The typed factories of a value class, in its body.
#define SYN_VALUE_FACTORIES(Self)                                                                                      \
    static std::shared_ptr<Self> valueWithString(const std::optional<std::string>& value)                              \
    {                                                                                                                  \
        return std::static_pointer_cast<Self>(makeWithString(staticClass(), value));                                   \
    }                                                                                                                  \
    static std::shared_ptr<Self> valueWithNumber(std::optional<int64_t> value)                                         \
    {                                                                                                                  \
        return std::static_pointer_cast<Self>(makeWithNumber(staticClass(), value));                                   \
    }                                                                                                                  \
    static std::shared_ptr<Self> valueWithInt(int32_t value)                                                           \
    {                                                                                                                  \
        return valueWithNumber(value);                                                                                 \
    }                                                                                                                  \
    static std::shared_ptr<Self> valueWithLongLong(int64_t value)                                                      \
    {                                                                                                                  \
        return valueWithNumber(value);                                                                                 \
    }                                                                                                                  \
    static std::shared_ptr<Self> valueWithDouble(double value)                                                         \
    {                                                                                                                  \
        return std::static_pointer_cast<Self>(makeWithDouble(staticClass(), value));                                   \
    }                                                                                                                  \
    static std::shared_ptr<Self> valueWithBool(bool value)                                                             \
    {                                                                                                                  \
        return std::static_pointer_cast<Self>(makeWithBool(staticClass(), value));                                     \
    }                                                                                                                  \
    static std::shared_ptr<Self> valueWithDateTime(const std::optional<SynDateTime>& value)                            \
    {                                                                                                                  \
        return std::static_pointer_cast<Self>(makeWithDateTime(staticClass(), value));                                 \
    }

// The value constructs: elements whose one value sits in an attribute
// ("value", or what attributeName() names) or, for the element forms, in
// the element's text. Most element classes of the feed are one of these with
// nothing but their own name.
class SynValueConstruct : public SynObject {
    SYN_CLASS(SynValueConstruct)
    SYN_VALUE_FACTORIES(SynValueConstruct)
public:
    // The attribute that holds the value; nullopt: the element text.
    virtual std::optional<std::string> attributeName() const { return "value"; }

    std::optional<std::string> stringValue() const;
    void setStringValue(const std::optional<std::string>& value);

    // The value scanned as a decimal integer (white space, sign, digits;
    // text after it ignored); 0 without value or digits, or beyond range.
    int32_t intValue() const;
    int64_t longLongValue() const;
    void setIntValue(int32_t value) { setLongLongValue(value); }
    void setLongLongValue(int64_t value);
    // The value as a number ("INF" and "-INF" too); 0 without one.
    double doubleValue() const;
    void setDoubleValue(double value);
    // YES only for "true" in any letter case.
    bool boolValue() const;
    void setBoolValue(bool value);
    // nullopt without text.
    std::optional<SynDateTime> dateTimeValue() const;
    // nullopt removes the value.
    void setDateTimeValue(const std::optional<SynDateTime>& value);

    // New objects of class `cls` holding the value; the forms that take an
    // optional answer null for nullopt.
    static std::shared_ptr<SynValueConstruct> makeWithString(
        const SynClass& cls, const std::optional<std::string>& value);
    static std::shared_ptr<SynValueConstruct> makeWithNumber(const SynClass& cls, std::optional<int64_t> value);
    static std::shared_ptr<SynValueConstruct> makeWithDouble(const SynClass& cls, double value);
    static std::shared_ptr<SynValueConstruct> makeWithBool(const SynClass& cls, bool value);
    static std::shared_ptr<SynValueConstruct> makeWithDateTime(
        const SynClass& cls, const std::optional<SynDateTime>& value);

    using SynObject::setBoolValue;
    using SynObject::setDateTimeValue;
};

// The value is the element's text.
class SynValueElementConstruct : public SynValueConstruct {
    SYN_CLASS(SynValueElementConstruct)
    SYN_VALUE_FACTORIES(SynValueElementConstruct)
public:
    std::optional<std::string> attributeName() const override { return std::nullopt; }
};

// No value: the element's presence is the information. It is written empty,
// also after parsing an element that carried text.
class SynImplicitValueConstruct : public SynValueElementConstruct {
    SYN_CLASS(SynImplicitValueConstruct)
public:
    static std::shared_ptr<SynImplicitValueConstruct> implicitValueOf(const SynClass& cls);
    std::optional<std::string> stringValue() const { return std::nullopt; }
    bool keepsContentValue() const override { return false; }
};

#define SYN_IMPLICIT_FACTORY(Self)                                                                                     \
    static std::shared_ptr<Self> implicitValue()                                                                       \
    {                                                                                                                  \
        return std::static_pointer_cast<Self>(implicitValueOf(staticClass()));                                         \
    }

// The value attribute plus a name attribute.
class SynNameValueConstruct : public SynValueConstruct {
    SYN_CLASS(SynNameValueConstruct)
    SYN_VALUE_FACTORIES(SynNameValueConstruct)
public:
    virtual std::optional<std::string> nameAttributeName() const { return "name"; }
    std::optional<std::string> name() const;
    void setName(const std::optional<std::string>& name);
    // Null when both are nullopt; else the value first, then the name.
    static std::shared_ptr<SynNameValueConstruct> valueWithNameOf(
        const SynClass& cls, const std::optional<std::string>& name, const std::optional<std::string>& value);
};

// The value attribute holding "true" or "false".
class SynBoolValueConstruct : public SynValueConstruct {
    SYN_CLASS(SynBoolValueConstruct)
    SYN_VALUE_FACTORIES(SynBoolValueConstruct)
public:
    static std::shared_ptr<SynBoolValueConstruct> boolValueWithBool(bool value) { return valueWithBool(value); }
};

// Thin element classes: a name and nothing else.
#define SYN_VALUE_ELEMENT_CLASS(Name)                                                                                  \
    class Name : public SynValueElementConstruct {                                                                     \
        SYN_CLASS(Name)                                                                                                \
        SYN_VALUE_FACTORIES(Name)                                                                                      \
    };

#define SYN_VALUE_ATTRIBUTE_CLASS(Name)                                                                                \
    class Name : public SynValueConstruct {                                                                            \
        SYN_CLASS(Name)                                                                                                \
        SYN_VALUE_FACTORIES(Name)                                                                                      \
    };

#define SYN_IMPLICIT_CLASS(Name)                                                                                       \
    class Name : public SynImplicitValueConstruct {                                                                    \
        SYN_CLASS(Name)                                                                                                \
        SYN_IMPLICIT_FACTORY(Name)                                                                                     \
    };

#define SYN_ATTRIBUTE_EXTENSION_CLASS(Name)                                                                            \
    class Name : public SynAttribute {                                                                                 \
        SYN_ATTRIBUTE_CLASS(Name)                                                                                      \
    };
